// Shared pieces of the record and record-file tests: raw file bytes written and read without the
// record-file routines, records built field by field, and a fixture with the program state as the
// main window sets it up, a scripted user interface and a temporary folder.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "PrjConst.h"
#include "Records.h"
#include "ScriptedUserInterface.h"
#include "TempFolder.h"

namespace record_fixtures {

using Bytes = std::vector<std::uint8_t>;

inline void WriteBytes(const std::string& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << file;
}

// The file's bytes in one read (empty when it cannot be read).
inline Bytes ReadBytes(const std::string& file) {
  Bytes out;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    out.resize(static_cast<std::size_t>(st.st_size));
    if (::pread(fd, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size())) out.clear();
  }
  ::close(fd);
  return out;
}

// The name of test record n in a test file's bytes.
inline std::string NameInFile(const Bytes& file, int n) {
  const std::uint8_t* h = file.data() + (n - 1) * kTestRecordSize;
  return std::string(reinterpret_cast<const char*>(h + 13), h[12]);
}

template <typename R>
Bytes BytesOf(const R& record) {
  auto a = RecordBytes(record);
  return Bytes(a.begin(), a.end());
}

// The concatenated bytes of the records, as a data file holds them.
template <typename R>
Bytes FileOf(const std::vector<std::unique_ptr<R>>& records) {
  Bytes out;
  for (const auto& r : records) {
    Bytes b = BytesOf(*r);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}
template <typename R>
Bytes FileOf(std::initializer_list<const R*> records) {
  Bytes out;
  for (const R* r : records) {
    Bytes b = BytesOf(*r);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// A record on the heap (a test record is 49 KB): all bytes zero, or with a fill every byte a
// pattern of it, so that moved records can be told apart byte for byte.
template <typename R>
std::unique_ptr<R> PatternedRecord(int fill) {
  auto r = std::make_unique<R>();
  if (fill != 0) {
    auto* p = reinterpret_cast<std::uint8_t*>(r.get());
    for (std::size_t i = 0; i < sizeof(R); ++i) p[i] = static_cast<std::uint8_t>(fill + i * 7);
  }
  return r;
}

// Records with ID, name, deleted byte (and group) set over the fill's bytes; a test record is a
// normal test whatever its pattern.
inline std::unique_ptr<TTestRecord> MakeTest(const std::string& name, int group, std::uint8_t deleted = 0,
                                             int fill = 0) {
  auto r = PatternedRecord<TTestRecord>(fill);
  r->FileID.assign(kTestFileID);
  r->Deleted = deleted;
  r->TestName.assign(name);
  r->Group = static_cast<std::int16_t>(group);
  r->Measured[18] = false;
  return r;
}

inline std::unique_ptr<TGunRecord> MakeGun(const std::string& name, std::uint8_t deleted = 0, int fill = 0) {
  auto r = PatternedRecord<TGunRecord>(fill);
  r->FileID.assign(kGunFileID);
  r->Deleted = deleted;
  r->GunName.assign(name);
  return r;
}

inline std::unique_ptr<TLoadRecord> MakeLoad(const std::string& name, std::uint8_t deleted = 0,
                                             int fill = 0) {
  auto r = PatternedRecord<TLoadRecord>(fill);
  r->FileID.assign(kLoadFileID);
  r->Deleted = deleted;
  r->LoadName.assign(name);
  return r;
}

// The header record a new test file starts with: the ID, deleted, a blank name.
inline std::unique_ptr<TTestRecord> MakeTestFileHeader() {
  auto r = MakeTest("", 0, kDeletedMark);
  r->TestName.fillBlanks();
  return r;
}

// Program state as the main window sets it up, a scripted user interface, a temporary folder.
class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    ReadOpenMode = kReadOpenMode;
    WriteOpenMode = kWriteOpenMode;
  }
  void TearDown() override { ResetProgramState(); }

  ScriptedUserInterface ui;
  TempFolder folder;
};

}  // namespace record_fixtures
