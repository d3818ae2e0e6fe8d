// Shared pieces of the stored-record tests: records built field by field, files written and
// read as raw bytes, and a fixture with the program state, a scripted user interface and a
// temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DateTexts.h"
#include "PrjConst.h"
#include "Records.h"
#include "ScriptedUserInterface.h"
#include "TempFolder.h"

namespace records_test {

using Bytes = std::vector<std::uint8_t>;

inline void WriteBytes(const std::string& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << file;
}

inline Bytes ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename R>
Bytes BytesOf(const R& record) {
  auto a = RecordBytes(record);
  return Bytes(a.begin(), a.end());
}

// A test record on the heap (49 KB): ID, name, group, deleted byte, a date, and every other
// byte a pattern of its record number, so that moved records can be told apart byte for byte.
inline std::unique_ptr<TTestRecord> MakeTest(const std::string& name, int group, std::uint8_t deleted = 0,
                                             TDateTime date = 36000, int fill = 0) {
  auto r = std::make_unique<TTestRecord>();
  if (fill != 0) {
    auto* p = reinterpret_cast<std::uint8_t*>(r.get());
    for (std::size_t i = 0; i < sizeof(TTestRecord); ++i) p[i] = static_cast<std::uint8_t>(fill + i * 7);
  }
  r->FileID.assign(kTestFileID);
  r->Deleted = deleted;
  r->TestName.assign(name);
  r->Group = static_cast<std::int16_t>(group);
  r->TestDate = date;
  r->Measured[18] = false;
  return r;
}

inline std::unique_ptr<TGunRecord> MakeGun(const std::string& name, std::uint8_t deleted = 0, int fill = 0) {
  auto r = std::make_unique<TGunRecord>();
  if (fill != 0) {
    auto* p = reinterpret_cast<std::uint8_t*>(r.get());
    for (std::size_t i = 0; i < sizeof(TGunRecord); ++i) p[i] = static_cast<std::uint8_t>(fill + i * 7);
  }
  r->FileID.assign(kGunFileID);
  r->Deleted = deleted;
  r->GunName.assign(name);
  return r;
}

inline std::unique_ptr<TLoadRecord> MakeLoad(const std::string& name, std::uint8_t deleted = 0,
                                             int fill = 0) {
  auto r = std::make_unique<TLoadRecord>();
  if (fill != 0) {
    auto* p = reinterpret_cast<std::uint8_t*>(r.get());
    for (std::size_t i = 0; i < sizeof(TLoadRecord); ++i) p[i] = static_cast<std::uint8_t>(fill + i * 7);
  }
  r->FileID.assign(kLoadFileID);
  r->Deleted = deleted;
  r->LoadName.assign(name);
  return r;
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

// Program state as the main window sets it up, a scripted user interface, a temporary folder.
class RecordsTest : public ::testing::Test {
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

}  // namespace records_test
