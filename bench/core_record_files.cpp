// Header scans of a test file of 5000 records: the search of the last name, the last live
// record, the next group number, against a plain sequential read of the same 45-byte headers.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "PrjConst.h"
#include "RecordFiles.h"
#include "Records.h"

namespace {

constexpr int kRecords = 5000;

// Two sparse test files in a private folder: in "scan.qln" every record is live with its own
// name; in "deleted.qln" only record 1 is live, so the last live record is found at the far end.
class BenchFiles {
 public:
  BenchFiles() {
    folder_ = std::filesystem::temp_directory_path() / ("quellon_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    scan = (folder_ / "scan.qln").string();
    deleted = (folder_ / "deleted.qln").string();
    Build(scan, false);
    Build(deleted, true);
  }
  ~BenchFiles() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  std::string scan;
  std::string deleted;

 private:
  static void Build(const std::string& file, bool deleteAllButFirst) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(kRecords) * static_cast<off_t>(kTestRecordSize)) != 0) {
      std::perror("bench file");
      std::exit(1);
    }
    for (int n = 1; n <= kRecords; ++n) {
      TTestHeader h{};
      h.FileID.assign(kTestFileID);
      h.Deleted = (deleteAllButFirst && n > 1) ? kDeletedMark : 0;
      h.TestName.assign("LOAD DEVELOPMENT " + std::to_string(n));
      h.Group = static_cast<std::int16_t>(n % 7);
      if (::pwrite(fd, &h, sizeof h, static_cast<off_t>(n - 1) * static_cast<off_t>(kTestRecordSize)) !=
          static_cast<ssize_t>(sizeof h)) {
        std::perror("bench header");
        std::exit(1);
      }
    }
    ::close(fd);
  }

  std::filesystem::path folder_;
};

BenchFiles& Files() {
  static BenchFiles files;
  return files;
}

void Prepare() {
  ReadOpenMode = kReadOpenMode;
  WriteOpenMode = kWriteOpenMode;
  FileErrorState = 0;
}

void PerRecord(benchmark::State& state) {
  state.counters["per_record"] = benchmark::Counter(
      kRecords, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FindTestRecordLastName(benchmark::State& state) {
  Prepare();
  const std::string name = "load development " + std::to_string(kRecords);
  for (auto _ : state) {
    bool found = FindTestRecord(Files().scan, name, -1);
    if (!found || FoundRecord != kRecords) state.SkipWithError("not found");
    benchmark::DoNotOptimize(found);
  }
  PerRecord(state);
}
BENCHMARK(BM_FindTestRecordLastName)->Unit(benchmark::kMicrosecond);

void BM_LastTestRecordAllDeleted(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    int last = LastTestRecord(Files().deleted);
    if (last != 1) state.SkipWithError("wrong last record");
    benchmark::DoNotOptimize(last);
  }
  PerRecord(state);
}
BENCHMARK(BM_LastTestRecordAllDeleted)->Unit(benchmark::kMicrosecond);

void BM_NextGroupNumber(benchmark::State& state) {
  Prepare();
  Settings.TestFile = Files().scan;
  CurrentTest.TestName.assign("LOAD DEVELOPMENT 17");
  for (auto _ : state) {
    int next = NextGroupNumber();
    if (next != 17 % 7 + 1) state.SkipWithError("wrong group");
    benchmark::DoNotOptimize(next);
  }
  PerRecord(state);
}
BENCHMARK(BM_NextGroupNumber)->Unit(benchmark::kMicrosecond);

// The floor: open once, read the 45-byte header of every record, close.
void BM_PlainHeaderRead(benchmark::State& state) {
  const std::string& file = Files().scan;
  for (auto _ : state) {
    int fd = ::open(file.c_str(), O_RDONLY);
    TTestHeader h;
    long live = 0;
    for (int n = 1; n <= kRecords; ++n) {
      if (::pread(fd, &h, sizeof h, static_cast<off_t>(n - 1) * static_cast<off_t>(kTestRecordSize)) ==
          static_cast<ssize_t>(sizeof h))
        live += h.Deleted == 0;
    }
    ::close(fd);
    benchmark::DoNotOptimize(live);
  }
  PerRecord(state);
}
BENCHMARK(BM_PlainHeaderRead)->Unit(benchmark::kMicrosecond);

}  // namespace
