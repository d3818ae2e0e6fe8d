// Header scans of a test file of 5000 records: the search of the last name, the last live
// record, the next group number, against a plain sequential read of the same 45-byte headers.
// Record writes as the test loop makes them: one shot's rewrite of the temporary test file, one
// append of a group and one replay write-back, each with its flushes to the disk and with the
// flushes skipped, beside the single unflushed positioned write of the record that the writes
// once were. The files live in the temporary folder (TMPDIR): point it at the disk the data
// files live on, as a tmpfs makes every flush free.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "DurableWrites.h"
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

// ---------------------------------------------------------------------------------------------
// Record writes

// Skips every flush of the write layer while it lives.
class NoFlushes : public WriteLayerHook {
 public:
  NoFlushes() { SetWriteLayerHook(this); }
  ~NoFlushes() override { SetWriteLayerHook(nullptr); }
  StepAction Before(WriteStep step, int, std::int64_t, std::size_t&) override {
    return step == WriteStep::Flush || step == WriteStep::FlushFolder ? StepAction::Skip : StepAction::Do;
  }
};

// A private folder with a test file of two records and a temporary test file of one.
class WriteFiles {
 public:
  WriteFiles() {
    folder_ = std::filesystem::temp_directory_path() / ("quellon_bench_w_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    temp = (folder_ / "_tstdat_.tmp").string();
    tests = (folder_ / "tests.qln").string();
    CurrentTest = TTestRecord{};
    CurrentTest.FileID.assign(kTestFileID);
    CurrentTest.TestName.assign("LOAD DEVELOPMENT");
    CurrentTest.Group = 1;
    Prepare();
    if (!WriteTestRecord(temp, 1) || !WriteTestRecord(tests, 1) || !WriteTestRecord(tests, 2)) {
      std::perror("bench write files");
      std::exit(1);
    }
  }
  ~WriteFiles() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  // Cuts the test file back to its two records.
  void Reset() const {
    if (TruncateFile(tests, 2 * static_cast<std::int64_t>(kTestRecordSize)) != 0) std::exit(1);
  }

  std::string temp;
  std::string tests;

 private:
  std::filesystem::path folder_;
};

WriteFiles& Writes() {
  static WriteFiles files;
  return files;
}

void CheckWrite(benchmark::State& state, bool ok) {
  if (!ok) state.SkipWithError(("write failed, state " + std::to_string(FileErrorState)).c_str());
}

// arg 1: with the flushes, 0: without.
void BM_ShotTempFileWrite(benchmark::State& state) {
  Prepare();
  const std::string& temp = Writes().temp;
  std::optional<NoFlushes> skip;
  if (state.range(0) == 0) skip.emplace();
  for (auto _ : state) {
    CurrentTest.ShotCount = static_cast<std::int16_t>(state.iterations() % 20);
    CheckWrite(state, WriteTestRecord(temp, 1));
  }
}
BENCHMARK(BM_ShotTempFileWrite)->ArgName("flushed")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_AppendGroup(benchmark::State& state) {
  Prepare();
  const WriteFiles& files = Writes();
  std::optional<NoFlushes> skip;
  if (state.range(0) == 0) skip.emplace();
  for (auto _ : state) {
    state.PauseTiming();
    files.Reset();
    state.ResumeTiming();
    CheckWrite(state, WriteTestRecord(files.tests, 0) && FoundRecord == 3);
  }
}
BENCHMARK(BM_AppendGroup)->ArgName("flushed")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_ReplayWriteBack(benchmark::State& state) {
  Prepare();
  const WriteFiles& files = Writes();
  std::optional<NoFlushes> skip;
  if (state.range(0) == 0) skip.emplace();
  for (auto _ : state) CheckWrite(state, WriteTestRecord(files.tests, 2));
}
BENCHMARK(BM_ReplayWriteBack)->ArgName("flushed")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The write as it once was: open, lock, one positioned write of the record in place, close.
void BM_PlainRecordWrite(benchmark::State& state) {
  const std::string& temp = Writes().temp;
  for (auto _ : state) {
    int fd = ::open(temp.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::pwrite(fd, &CurrentTest, sizeof CurrentTest, 0) != static_cast<ssize_t>(sizeof CurrentTest))
      state.SkipWithError("plain write failed");
    ::close(fd);
  }
}
BENCHMARK(BM_PlainRecordWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
