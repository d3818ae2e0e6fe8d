// The copy of 5000 groups (247 MB) into another test file, as the Tools menu's copy makes it,
// against a plain read and write of the same bytes with one flush at the end. The counter
// x_plain is the copy's time over the plain copy's. Three targets: a new file (every group
// appended), one that holds other versions of every group (every group replaced in place through
// the journal), and one that holds these very records (the copy run again). The files live in
// the temporary folder (TMPDIR): point it at the disk the data files live on.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "DurableWrites.h"
#include "PrjConst.h"
#include "RecordCopy.h"
#include "RecordFiles.h"
#include "Records.h"

namespace {

constexpr int kGroups = 5000;

void Fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

class CopyFiles {
 public:
  CopyFiles() {
    folder_ = std::filesystem::temp_directory_path() / ("quellon_bench_copy_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    source = (folder_ / "TestData.qln").string();
    target = (folder_ / "TestCopy.qln").string();
    older = (folder_ / "Older.qln").string();
    Build(source, 0);
    Build(older, 1);
    for (int n = 1; n <= kGroups; ++n) selection.push_back(n);
  }
  ~CopyFiles() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  void RemoveTarget() const { ForceDeleteFile(target); }

  std::string source;
  std::string older;  // the same groups, each record's bytes after its header other ones
  std::string target;
  std::vector<int> selection;

 private:
  // Whole records with every byte set, so that nothing of them is sparse.
  static void Build(const std::string& file, int version) {
    std::vector<std::uint8_t> record(kTestRecordSize);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fail("bench source");
    for (int n = 1; n <= kGroups; ++n) {
      for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<std::uint8_t>(i * 7 + n + version);
      TTestHeader h{};
      h.FileID.assign(kTestFileID);
      h.Deleted = 0;
      h.TestName.assign("LOAD DEVELOPMENT " + std::to_string(n / 10));
      h.Group = static_cast<std::int16_t>(n % 10 + 1);
      std::memcpy(record.data(), &h, sizeof h);
      if (::write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size()))
        Fail("bench write");
    }
    ::close(fd);
  }

  std::filesystem::path folder_;
};

CopyFiles& Files() {
  static CopyFiles files;
  return files;
}

// Read the source in 1 MiB pieces, write them to a new file, flush once.
void PlainCopy(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) Fail("plain copy");
  std::vector<char> buf(1 << 20);
  for (;;) {
    const ssize_t r = ::read(in, buf.data(), buf.size());
    if (r < 0) Fail("plain read");
    if (r == 0) break;
    if (::write(out, buf.data(), static_cast<std::size_t>(r)) != r) Fail("plain write");
  }
  if (::fsync(out) != 0) Fail("plain flush");
  ::close(in);
  ::close(out);
}

// The plain copy's time in seconds, the best of three.
double PlainCopySeconds() {
  static const double seconds = [] {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
      Files().RemoveTarget();
      const auto t0 = std::chrono::steady_clock::now();
      PlainCopy(Files().source, Files().target);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    Files().RemoveTarget();
    return best;
  }();
  return seconds;
}

// Adds the seconds of its scope to a sum.
class Timed {
 public:
  explicit Timed(double& sum) : sum_(sum), start_(std::chrono::steady_clock::now()) {}
  ~Timed() { sum_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

 private:
  double& sum_;
  std::chrono::steady_clock::time_point start_;
};

void Prepare() {
  ReadOpenMode = kReadOpenMode;
  WriteOpenMode = kWriteOpenMode;
  FileErrorState = 0;
}

void BM_PlainCopyOneFlush(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Files().RemoveTarget();
    state.ResumeTiming();
    PlainCopy(Files().source, Files().target);
  }
  Files().RemoveTarget();
  state.SetBytesProcessed(state.iterations() * kGroups * static_cast<std::int64_t>(kTestRecordSize));
}
BENCHMARK(BM_PlainCopyOneFlush)->Unit(benchmark::kMillisecond)->UseRealTime();

// The copy of the Tools menu. arg: the target is new (0), holds other versions of the groups (1)
// or these records (2).
void BM_CopyGroups(benchmark::State& state) {
  Prepare();
  const CopyFiles& f = Files();
  const double plain = PlainCopySeconds();
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.RemoveTarget();
    const std::string& fill = state.range(0) == 1 ? f.older : f.source;
    if (state.range(0) > 0 && CopyTestRecordsInto(fill, f.selection, f.target) != kGroups)
      state.SkipWithError("fill");
    state.ResumeTiming();
    Timed copy(seconds);
    if (CopyTestRecordsInto(f.source, f.selection, f.target) != kGroups || FileErrorState != 0)
      state.SkipWithError("copy failed");
  }
  f.RemoveTarget();
  state.counters["x_plain"] = seconds / static_cast<double>(state.iterations()) / plain;
}
BENCHMARK(BM_CopyGroups)
    ->ArgName("target")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 1000 records written one after the other into a batch, against one write of all of them: the
// batch adds each to the run before it without copying the run again. x_one: the time over the
// time of the one write.
void AddAdjacentRecords(FileBatch& batch, const std::vector<std::uint8_t>& records, int count) {
  for (int n = 0; n < count; ++n)
    batch.Write(static_cast<std::int64_t>(n) * static_cast<std::int64_t>(kTestRecordSize),
                records.data() + static_cast<std::size_t>(n) * kTestRecordSize, kTestRecordSize);
}

void BM_FileBatchOf1000AdjacentRecordWrites(benchmark::State& state) {
  constexpr int kCount = 1000;
  const std::vector<std::uint8_t> records(kCount * kTestRecordSize, 0x5A);
  double one = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    FileBatch batch;
    batch.Write(0, records.data(), records.size());
    benchmark::DoNotOptimize(batch.Writes().size());
    one = std::min(one, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  double seconds = 0;
  for (auto _ : state) {
    Timed t(seconds);
    FileBatch batch;
    AddAdjacentRecords(batch, records, kCount);
    if (batch.Writes().size() != 1) state.SkipWithError("not one run");
  }
  state.counters["x_one"] = seconds / static_cast<double>(state.iterations()) / one;
}
BENCHMARK(BM_FileBatchOf1000AdjacentRecordWrites)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
