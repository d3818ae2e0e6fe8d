// Stored records on a test file of 5000 groups (full 49358-byte records, about 247 MB): the
// browser's listing against plain reads of the same bytes of every record, the grid filled from
// it, and deleting 10 groups and half of the groups with the compaction (time and peak memory).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFontMetrics>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DataDir.h"
#include "DateTexts.h"
#include "PrjConst.h"
#include "RecordDeletion.h"
#include "RecordFiles.h"
#include "RecordListing.h"
#include "Records.h"

namespace {

constexpr int kRecords = 5000;

std::unique_ptr<TTestRecord> Record(int n) {
  auto r = std::make_unique<TTestRecord>();
  auto* p = reinterpret_cast<std::uint8_t*>(r.get());
  for (std::size_t i = 0; i < sizeof(TTestRecord); ++i) p[i] = static_cast<std::uint8_t>(n + i * 7);
  r->FileID.assign(kTestFileID);
  r->Deleted = 0;
  r->TestName.assign("LOAD DEVELOPMENT " + std::to_string(n % 300));
  r->Group = static_cast<std::int16_t>(n / 300 + 1);
  r->TestDate = EncodeDateTime(2020, 1, 1) + n * 0.37;
  r->ShotCount = 10;
  for (auto& b : r->Equipment) b = false;
  for (auto& b : r->Measured) b = false;
  r->Equipment[2] = true;
  r->Operator.assign("Operator");
  r->TestBay.assign("Bay 1");
  r->Gun.GunName.assign(n % 2 ? "Rifle" : "Carbine");
  r->Load.LoadName.assign("Load " + std::to_string(n % 17));
  return r;
}

void WriteRecord(int fd, int n) {
  auto r = Record(n);
  if (::pwrite(fd, r.get(), kTestRecordSize,
               static_cast<off_t>(n - 1) * static_cast<off_t>(kTestRecordSize)) !=
      static_cast<ssize_t>(kTestRecordSize)) {
    std::perror("bench record");
    std::exit(1);
  }
}

class BenchFile {
 public:
  BenchFile() {
    ReadOpenMode = kReadOpenMode;
    WriteOpenMode = kWriteOpenMode;
    folder_ =
        std::filesystem::temp_directory_path() / ("quellon_records_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    file = (folder_ / "Tests.qln").string();
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    for (int n = 1; n <= kRecords; ++n) WriteRecord(fd, n);
    ::close(fd);
  }
  ~BenchFile() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::string file;

 private:
  std::filesystem::path folder_;
};

BenchFile& File() {
  static BenchFile f;
  return f;
}

TTestListOptions AllColumns() {
  TTestListOptions o;
  o.shots = o.measured = o.date = o.operatorName = o.testBay = o.gunName = o.loadName = true;
  o.dateFormat = "mm/dd/yyyy";
  o.sort = TestSort::Name;
  for (int i = 1; i <= 17; ++i) o.widths[static_cast<std::size_t>(i)] = 100;
  return o;
}

TTestListOptions NamesOnly() {
  TTestListOptions o;
  o.dateFormat = "mm/dd/yyyy";
  return o;
}

void Listing(benchmark::State& state, const TTestListOptions& o) {
  const std::string& file = File().file;
  for (auto _ : state) {
    TRecordListing l =
        ListTestRecords(file, o, [](const std::string& s) { return static_cast<int>(s.size()) * 7; });
    if (l.rowCount() != kRecords + 1) state.SkipWithError("listing incomplete");
    benchmark::DoNotOptimize(l);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// The same bytes of every record read with nothing done with them: the speed of the disk (here
// of the page cache).
void PlainReads(benchmark::State& state, std::size_t span) {
  const std::string& file = File().file;
  std::uint8_t buf[1024];
  for (auto _ : state) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    for (int n = 0; n < kRecords; ++n)
      if (::pread(fd, buf, span, static_cast<off_t>(n) * static_cast<off_t>(kTestRecordSize)) !=
          static_cast<ssize_t>(span))
        state.SkipWithError("read");
    ::close(fd);
    benchmark::DoNotOptimize(buf);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_ListTestsAllColumnsSorted(benchmark::State& state) {
  Listing(state, AllColumns());
}
void BM_ListTestsAllColumnsFileOrder(benchmark::State& state) {
  TTestListOptions o = AllColumns();
  o.sort = TestSort::Off;
  Listing(state, o);
}
void BM_PlainReadsOfTheSame982Bytes(benchmark::State& state) {
  PlainReads(state, 982);
}
void BM_ListTestsNamesOnly(benchmark::State& state) {
  Listing(state, NamesOnly());
}
void BM_PlainReadsOfTheSame45Bytes(benchmark::State& state) {
  PlainReads(state, 45);
}

// Deleting 10 groups spread over the file; before each run the file is brought back to 5000
// live groups by appending 10 records (not timed).
// The browser's grid filled from the listing (the form not shown: its view boxes off, names only).
void BM_BrowserGridOf5000TestsNamesOnly(benchmark::State& state) {
  Settings.TestFile = File().file;
  Settings.DateFormat = "mm/dd/yyyy";
  Settings.DataDirShots = Settings.DataDirEquip = Settings.DataDirDate = true;
  for (int i = 1; i <= 17; ++i) Settings.GridSetting[i] = 100;
  DataDirMode = 1;
  TDataDirForm form;
  for (auto _ : state) form.ListTests(Settings.TestFile);
  if (!form.ListingOk()) state.SkipWithError("listing failed");
}

// From the disk: the file's pages dropped from the cache before every run (not timed).
void DropCache() {
  int fd = ::open(File().file.c_str(), O_RDONLY | O_CLOEXEC);
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}
void BM_ColdListTestsAllColumnsSorted(benchmark::State& state) {
  const std::string& file = File().file;
  const TTestListOptions o = AllColumns();
  for (auto _ : state) {
    state.PauseTiming();
    DropCache();
    state.ResumeTiming();
    TRecordListing l = ListTestRecords(file, o, nullptr);
    benchmark::DoNotOptimize(l);
  }
}
void BM_ColdPlainReadsOfTheSame982Bytes(benchmark::State& state) {
  const std::string& file = File().file;
  std::uint8_t buf[1024];
  for (auto _ : state) {
    state.PauseTiming();
    DropCache();
    state.ResumeTiming();
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    for (int n = 0; n < kRecords; ++n)
      benchmark::DoNotOptimize(
          ::pread(fd, buf, 982, static_cast<off_t>(n) * static_cast<off_t>(kTestRecordSize)));
    ::close(fd);
  }
}

void BM_Delete10Groups(benchmark::State& state) {
  const std::string& file = File().file;
  TSelectionList selection;
  for (int i = 0; i < 10; ++i) selection.push_back({"", 1 + i * 499});
  for (auto _ : state) {
    state.PauseTiming();
    int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    for (int n = kRecords - 9; n <= kRecords; ++n) WriteRecord(fd, n);
    ::close(fd);
    state.ResumeTiming();
    DeleteStoredRecords(file, StoredKind::Tests, selection);
    if (FileSizeOf(file) != static_cast<std::int64_t>(kRecords - 10) * kTestRecordSize)
      state.SkipWithError("deletion failed");
  }
}

// The process's resident memory in MB: now (VmRSS) or at its peak (VmHWM).
double MemoryMB(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  double kb = 0;
  const std::size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, n) == 0) kb = std::atof(line + n);
  std::fclose(f);
  return kb / 1024;
}

// Starts a new peak of the resident memory (Linux: "5" to clear_refs resets VmHWM).
void ResetPeakMemory() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

void WriteHalfFile(const std::string& file) {
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  for (int n = 1; n <= kRecords; ++n) WriteRecord(fd, n);
  ::fdatasync(fd);
  ::close(fd);
}

// The bytes that a deletion of half of the groups keeps, rewritten once: every kept record read
// and written back in its place, one flush. Seconds, the best of three.
double RewriteKeptSeconds(const std::string& file) {
  static const double seconds = [&] {
    double best = 1e9;
    std::vector<std::uint8_t> record(kTestRecordSize);
    for (int i = 0; i < 3; ++i) {
      WriteHalfFile(file);
      const auto t0 = std::chrono::steady_clock::now();
      int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
      for (int n = 1; n <= kRecords / 2; ++n) {
        const off_t at = static_cast<off_t>(n - 1) * static_cast<off_t>(kTestRecordSize);
        if (::pread(fd, record.data(), record.size(), at) != static_cast<ssize_t>(record.size()) ||
            ::pwrite(fd, record.data(), record.size(), at) != static_cast<ssize_t>(record.size()))
          std::exit(1);
      }
      ::fdatasync(fd);
      ::close(fd);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
  }();
  return seconds;
}

// Half of 5000 groups deleted, every other one: 1250 records moved into the holes and the file
// cut to half. Reports the peak resident memory during the deletion and what it adds to the
// memory before it, and x_rewrite: the deletion's time over rewriting the kept bytes once.
void BM_DeleteHalfOf5000Groups(benchmark::State& state) {
  const std::string file = File().file + ".half";
  TSelectionList selection;
  for (int n = 1; n <= kRecords; n += 2) selection.push_back({"", n});
  const double rewrite = RewriteKeptSeconds(file);
  double peak = 0, added = 0, seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WriteHalfFile(file);
    const double before = MemoryMB("VmRSS:");
    ResetPeakMemory();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    DeleteStoredRecords(file, StoredKind::Tests, selection);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    peak = std::max(peak, MemoryMB("VmHWM:"));
    added = std::max(added, MemoryMB("VmHWM:") - before);
    if (FileSizeOf(file) != static_cast<std::int64_t>(kRecords / 2) * kTestRecordSize)
      state.SkipWithError("deletion failed");
    state.ResumeTiming();
  }
  ::unlink(file.c_str());
  state.counters["peak_MB"] = peak;
  state.counters["added_MB"] = added;
  state.counters["x_rewrite"] = seconds / static_cast<double>(state.iterations()) / rewrite;
}

}  // namespace

BENCHMARK(BM_ListTestsAllColumnsSorted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListTestsAllColumnsFileOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadsOfTheSame982Bytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListTestsNamesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadsOfTheSame45Bytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowserGridOf5000TestsNamesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdListTestsAllColumnsSorted)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ColdPlainReadsOfTheSame982Bytes)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Delete10Groups)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DeleteHalfOf5000Groups)->Unit(benchmark::kMillisecond)->Iterations(3);
