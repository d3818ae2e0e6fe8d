// Record writes against a killed writer and a power cut: the shot rewrite of the temporary test
// file, an append, a replay write-back, a deletion with compaction (the multi-record rewrite and
// cut of FileBatch, and the record deletion's own journal of the plan) and a rename. After each kill or cut
// the file must be exactly as it was before the interrupted operation or exactly as after it, with every
// operation that reported success in it, once any record routine has opened it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>

#include "DurableWrites.h"
#include "RecordCompaction.h"
#include "RecordFiles.h"
#include "RecordFixtures.h"

namespace {

using namespace record_fixtures;

constexpr std::int64_t kSize = static_cast<std::int64_t>(kTestRecordSize);

// A sanitizer build forks and ends its large processes slowly: it kills fewer writers (it looks
// for memory faults, the plain build for crash safety).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kKillsPerScenario = 15;
#else
constexpr int kKillsPerScenario = 40;
#endif

// A test record whose every byte after the header depends on its id and version, so that two
// versions differ in every sector.
const Bytes& Pattern(const std::string& name, int id, int version, std::uint8_t deleted = 0) {
  static std::map<std::tuple<std::string, int, int, int>, Bytes> made;  // built once each
  Bytes& b = made[{name, id, version, deleted}];
  if (b.empty()) {
    b = BytesOf(*MakeTest(name, id, deleted));
    for (std::size_t p = kTestHeaderSize; p < b.size(); ++p)
      b[p] = static_cast<std::uint8_t>(id * 37 + version * 11 + static_cast<int>(p >> 3));
  }
  return b;
}

// The file's bytes, read in one go (the tests read files after every kill).
Bytes FileBytes(const std::string& file) {
  return ReadBytes(file);
}

using Model = std::vector<Bytes>;  // the records of a file

Bytes Join(const Model& m) {
  Bytes out;
  for (const Bytes& r : m) out.insert(out.end(), r.begin(), r.end());
  return out;
}

// The records of a file seen through an interface, so that one deletion routine runs on the
// model and on the file (through a FileBatch).
class RecordStore {
 public:
  virtual ~RecordStore() = default;
  virtual int Count() = 0;
  virtual Bytes Read(int n) = 0;
  virtual void Write(int n, const Bytes& record) = 0;
  virtual void Cut(int count) = 0;
};

class ModelStore : public RecordStore {
 public:
  explicit ModelStore(Model& m) : m_(m) {}
  int Count() override { return static_cast<int>(m_.size()); }
  Bytes Read(int n) override { return m_[static_cast<std::size_t>(n - 1)]; }
  void Write(int n, const Bytes& record) override {
    if (n > Count()) m_.resize(static_cast<std::size_t>(n), Bytes(kTestRecordSize, 0));
    m_[static_cast<std::size_t>(n - 1)] = record;
  }
  void Cut(int count) override { m_.resize(static_cast<std::size_t>(count)); }

 private:
  Model& m_;
};

// A file open for writing, changed through a batch that is committed at the end.
class BatchStore : public RecordStore {
 public:
  BatchStore(int fd, FileBatch& batch) : fd_(fd), batch_(batch) {}
  int Count() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw std::runtime_error("fstat");
    return static_cast<int>(batch_.FinalLength(st.st_size) / kSize);
  }
  Bytes Read(int n) override {
    Bytes b(kTestRecordSize);
    if (batch_.Read(fd_, (n - 1) * kSize, b.data(), b.size()) != kSize) throw std::runtime_error("read");
    return b;
  }
  void Write(int n, const Bytes& record) override {
    batch_.Write((n - 1) * kSize, record.data(), record.size());
  }
  void Cut(int count) override { batch_.SetLength(count * kSize); }

 private:
  int fd_;
  FileBatch& batch_;
};

int LastLive(RecordStore& s) {
  for (int n = s.Count(); n >= 1; --n)
    if (s.Read(n)[11] == 0) return n;
  return 0;
}

// The record browser's deletion: mark the selected records, move the last live records into the
// holes, cut the file after the last live record.
void DeleteAndCompact(RecordStore& s, const std::vector<int>& selection) {
  const int n = LastLive(s);
  if (n < 1) return;
  for (int r : selection) {
    Bytes b = s.Read(r);
    b[11] = kDeletedMark;
    s.Write(r, b);
  }
  int last = n;
  for (int i = 1; i <= n; ++i) {
    if (i <= last) {
      for (int j = last; j >= i; --j) {
        if (s.Read(j)[11] == 0) {
          last = j;
          break;
        }
      }
    }
    if (last <= i) break;
    if (s.Read(i)[11] == kDeletedMark) {
      Bytes moved = s.Read(last);
      s.Write(i, moved);
      moved[11] = kDeletedMark;
      s.Write(last, moved);
      --last;
    }
  }
  s.Cut(LastLive(s));
}

// One kind of operation: the file's start state, operation v (1, 2, ...) that takes state v - 1
// to state v, and state v itself.
struct Scenario {
  std::string name;
  std::string file;
  std::function<Model()> start;
  std::function<bool(int v)> operation;
  std::function<Bytes(int v)> state;
};

// Selections of the deletion scenario: one or two places, by the version.
std::vector<int> Selection(int v, int count) {
  std::set<int> s = {1 + (v * 7) % count};
  if (count > 3) s.insert(1 + (v * 3 + 1) % count);
  return std::vector<int>(s.begin(), s.end());
}

// Operation v of the deletion scenario on a store: odd versions delete and compact, even ones
// append two records (so the file never runs empty).
void CompactionStep(RecordStore& s, int v) {
  if (v % 2 == 1) {
    DeleteAndCompact(s, Selection(v, s.Count()));
  } else {
    int c = s.Count();
    s.Write(c + 1, Pattern("R", 100 + v, v));
    s.Write(c + 2, Pattern("R", 101 + v, v));
  }
}

int FileRecords(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<int>(st.st_size / kSize) : 0;
}

// The record browser's deletion on the file open as fd: the plan worked out on the records'
// deleted bytes, committed by CommitRecordMoves.
bool DeleteByPlan(int fd, const std::string& file, const std::vector<int>& selection) {
  const int count = FileRecords(fd);
  std::vector<std::uint8_t> deleted(static_cast<std::size_t>(count) + 1, 0);
  for (int j = 1; j <= count; ++j)
    if (::pread(fd, &deleted[static_cast<std::size_t>(j)], 1, (j - 1) * kSize + 11) != 1) return false;
  const TCompactionPlan plan = PlanCompaction(deleted, selection);
  return CommitRecordMoves(fd, file, kSize, RecordMovesOf(plan), plan.last * kSize) == CommitResult::Done;
}

std::vector<Scenario> Scenarios(const std::string& folder) {
  std::vector<Scenario> out;

  // The temporary test file's record 1, rewritten after every shot.
  const std::string temp = folder + "_tstdat_.tmp";
  out.push_back({"shot rewrite", temp, [] { return Model{Pattern("SHOT", 1, 0)}; },
                 [temp](int v) {
                   RecordFromBytes(CurrentTest, Pattern("SHOT", 1, v).data());
                   return WriteTestRecord(temp, 1);
                 },
                 [](int v) { return Pattern("SHOT", 1, v); }});

  // Appends of groups past the end of the test file.
  const std::string tests = folder + "tests.qln";
  auto endStart = [] { return Model{Pattern("R", 1, 0), Pattern("R", 2, 0)}; };
  out.push_back({"append", tests, endStart,
                 [tests](int v) {
                   RecordFromBytes(CurrentTest, Pattern("R", 2 + v, v).data());
                   return WriteTestRecord(tests, 0) && FoundRecord == 2 + v;
                 },
                 [endStart](int v) {
                   Model m = endStart();
                   for (int i = 1; i <= v; ++i) m.push_back(Pattern("R", 2 + i, i));
                   return Join(m);
                 }});

  // Appends over the deleted records at the end, then past the end.
  auto appendStart = [] {
    return Model{Pattern("R", 1, 0), Pattern("R", 2, 0), Pattern("R", 3, 0, kDeletedMark),
                 Pattern("R", 4, 0, kDeletedMark)};
  };
  out.push_back({"append over deleted records", tests, appendStart,
                 [tests](int v) {
                   RecordFromBytes(CurrentTest, Pattern("R", 2 + v, v).data());
                   return WriteTestRecord(tests, 0) && FoundRecord == 2 + v;
                 },
                 [appendStart](int v) {
                   Model m = appendStart();
                   for (int i = 1; i <= v; ++i) ModelStore(m).Write(2 + i, Pattern("R", 2 + i, i));
                   return Join(m);
                 }});

  // A replayed group written back over its record, record after record.
  auto replayStart = [] {
    Model m;
    for (int i = 1; i <= 5; ++i) m.push_back(Pattern("R", i, 0));
    return m;
  };
  out.push_back({"replay write-back", tests, replayStart,
                 [tests](int v) {
                   const int r = (v - 1) % 5 + 1;
                   RecordFromBytes(CurrentTest, Pattern("R", r, v).data());
                   return WriteTestRecord(tests, r);
                 },
                 [replayStart](int v) {
                   Model m = replayStart();
                   for (int i = 1; i <= v; ++i)
                     m[static_cast<std::size_t>((i - 1) % 5)] = Pattern("R", (i - 1) % 5 + 1, i);
                   return Join(m);
                 }});

  // Deletion with compaction: records moved into the holes and the file cut, all in one batch.
  auto compactStart = [] {
    Model m;
    for (int i = 1; i <= 6; ++i) m.push_back(Pattern("R", i, 0, i == 2 || i == 4 ? kDeletedMark : 0));
    return m;
  };
  auto compactState = [compactStart](int v) {
    Model m = compactStart();
    ModelStore store(m);
    for (int i = 1; i <= v; ++i) CompactionStep(store, i);
    return Join(m);
  };
  // byPlan: the deletions go through the compaction's own journal, which keeps the plan only and
  // finishes an interrupted deletion forward; the appends between them go through a batch.
  auto compaction = [tests](bool byPlan) {
    return [tests, byPlan](int v) {
      FileHandle h = OpenFileRetry(tests, WriteOpenMode);
      if (!h) return false;
      if (byPlan && v % 2 == 1)
        return DeleteByPlan(h.fd(), tests, Selection(v, FileRecords(h.fd()))) && h.close();
      FileBatch batch;
      BatchStore store(h.fd(), batch);
      CompactionStep(store, v);
      return CommitFileBatch(h.fd(), tests, batch) == CommitResult::Done && h.close();
    };
  };
  out.push_back({"compaction", tests, compactStart, compaction(false), compactState});
  out.push_back({"compaction by plan", tests, compactStart, compaction(true), compactState});

  // A rename of every group of a name: the headers change together.
  auto name = [](int v) { return "NAME " + std::to_string(v); };
  auto renameStart = [name] {
    Model m;
    for (int i = 1; i <= 4; ++i) m.push_back(Pattern(name(0), i, 0));
    return m;
  };
  out.push_back({"rename", tests, renameStart,
                 [tests, name](int v) { return RenameTestRecords(tests, name(v - 1), name(v), 0, 2); },
                 [name](int v) {
                   Model m;
                   for (int i = 1; i <= 4; ++i) {
                     Bytes r = Pattern(name(0), i, 0);
                     Bytes h = BytesOf(*MakeTest(name(v), i));
                     std::copy(h.begin(), h.begin() + kTestHeaderSize, r.begin());
                     m.push_back(r);
                   }
                   return Join(m);
                 }});
  // Each state is built once.
  for (Scenario& s : out) {
    auto cache = std::make_shared<std::map<int, Bytes>>();
    s.state = [cache, build = s.state](int v) -> Bytes {
      auto it = cache->find(v);
      if (it == cache->end()) it = cache->emplace(v, build(v)).first;
      return it->second;
    };
  }
  return out;
}

// Puts the start state in place: the file written directly, no journal or side file.
void Prepare(const Scenario& s) {
  DiscardSideFiles(s.file);
  RemoveSaveLeftovers(s.file);
  WriteBytes(s.file, Join(s.start()));
}

// The routines that open a file after a crash, each of which must settle an interrupted write
// first: used in turn.
void OpenAfterCrash(const std::string& file, int which) {
  switch (which % 4) {
    case 0:
      ReadTestRecord(file, 1);
      break;
    case 1:
      FindTestRecord(file, "nobody", -1);
      break;
    case 2:
      LastTestRecord(file);
      break;
    default:
      FileSizeOf(file);
      break;
  }
}

// Which state (v or v + 1) the file holds; -1 for neither. A tail shorter than a record after
// them (an append cut short) is no record: every count ignores it and the next append covers it.
int StateFound(const Scenario& s, int v) {
  const Bytes now = FileBytes(s.file);
  for (int state : {v, v + 1}) {
    const Bytes expected = s.state(state);
    if (now.size() >= expected.size() && now.size() - expected.size() < kTestRecordSize &&
        now.size() / kTestRecordSize == expected.size() / kTestRecordSize &&
        std::equal(expected.begin(), expected.end(), now.begin()))
      return state;
  }
  return -1;
}

// Counts the steps of the write layer, noting those that write into the file itself.
class StepCounter : public WriteLayerHook {
 public:
  explicit StepCounter(const std::string& file) : file_(file) { SetWriteLayerHook(this); }
  ~StepCounter() override { SetWriteLayerHook(nullptr); }
  StepAction Before(WriteStep step, int fd, std::int64_t, std::size_t&) override {
    ++steps;
    struct stat a {
    }, b{};
    if (step == WriteStep::Write && ::fstat(fd, &a) == 0 && ::stat(file_.c_str(), &b) == 0 &&
        a.st_ino == b.st_ino)
      writesIntoTheFile.push_back(steps);
    return StepAction::Do;
  }
  int steps = 0;
  std::vector<int> writesIntoTheFile;

 private:
  std::string file_;
};

// The killed child's side: announces every step of the write layer on a pipe ('o'; a write 'w'
// with the file's inode and the write's offset) and before a write waits for the parent's go, so
// that a kill can be aimed into the write itself. Flushes are skipped.
class StepAnnouncer : public WriteLayerHook {
 public:
  StepAnnouncer(int announce, int go) : announce_(announce), go_(go) { SetWriteLayerHook(this); }
  StepAction Before(WriteStep step, int fd, std::int64_t offset, std::size_t&) override {
    if (step != WriteStep::Write) {
      if (::write(announce_, "o", 1) != 1) ::_exit(3);
      // A kill leaves the page cache to the system: flushes matter for power cuts only (the
      // model below), and waiting for the disk would only slow the kills down.
      return step == WriteStep::Flush || step == WriteStep::FlushFolder ? StepAction::Skip : StepAction::Do;
    }
    struct stat st {};
    ::fstat(fd, &st);
    char msg[17] = {'w'};
    const std::uint64_t inode = st.st_ino;
    std::memcpy(msg + 1, &inode, 8);
    std::memcpy(msg + 9, &offset, 8);
    char go;
    if (::write(announce_, msg, sizeof msg) != sizeof msg || ::read(go_, &go, 1) != 1) ::_exit(3);
    return StepAction::Do;
  }

 private:
  int announce_, go_;
};

// Reads exactly n bytes from a pipe.
bool ReadPipe(int fd, void* dest, std::size_t n) {
  auto* p = static_cast<char*>(dest);
  while (n > 0) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 5000) != 1) return false;
    ssize_t r = ::read(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// Watches a sector of a file: Changed() reads it until it differs from what it held when the
// watch began (a bounded number of reads).
class SectorWatch {
 public:
  SectorWatch(const std::string& file, std::int64_t offset)
      : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)), offset_(offset), before_(512), now_(512) {
    if (fd_ >= 0) before_.resize(Read(before_));
  }
  ~SectorWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  SectorWatch(const SectorWatch&) = delete;
  SectorWatch& operator=(const SectorWatch&) = delete;
  void AwaitChange() {
    if (fd_ < 0) return;
    now_.resize(before_.size());
    for (int i = 0; i < 200000; ++i)
      if (Read(now_) == before_.size() && now_ != before_) return;
  }

 private:
  std::size_t Read(Bytes& b) {
    ssize_t got = ::pread(fd_, b.data(), b.size(), static_cast<off_t>(offset_));
    return got < 0 ? 0 : static_cast<std::size_t>(got);
  }
  int fd_;
  std::int64_t offset_;
  Bytes before_, now_;
};

class CrashSafety : public RecordFileTest {
 protected:
  void SetUp() override {
    RecordFileTest::SetUp();
    scenarios = Scenarios(folder.path());
  }
  std::vector<Scenario> scenarios;
};

// ---------------------------------------------------------------------------------------------
// kill -9

TEST_F(CrashSafety, AWriterKilledAtRandomMomentsLeavesWholeRecordsAndEveryFinishedWrite) {
  std::mt19937 random(20240518);
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    // The steps of one operation, to aim the kills over the first two.
    Prepare(s);
    int stepsPerOperation;
    std::vector<int> writesIntoTheFile;
    {
      StepCounter counter(s.file);
      ASSERT_TRUE(s.operation(1));
      stepsPerOperation = counter.steps;
      writesIntoTheFile = counter.writesIntoTheFile;
    }
    int insideAnOperation = 0, intoAWrite = 0, tornOnDisk = 0, atOld = 0, atNew = 0;
    for (int kill = 0; kill < kKillsPerScenario; ++kill) {
      Prepare(s);
      int up[2], down[2];
      ASSERT_EQ(::pipe(up), 0);
      ASSERT_EQ(::pipe(down), 0);
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(up[0]);
        ::close(down[1]);
        StepAnnouncer announce(up[1], down[0]);
        for (int v = 1;; ++v) {
          char c = s.operation(v) ? 'D' : 'F';
          if (::write(up[1], &c, 1) != 1) ::_exit(3);
        }
      }
      ::close(up[1]);
      ::close(down[0]);
      // Kill at a random step of the first two operations, a few microseconds into it; a write
      // into the file itself is watched and killed as soon as its first sector changed.
      // Half of the kills go for a step that writes into the file.
      int target = std::uniform_int_distribution<int>(1, 2 * stepsPerOperation)(random);
      if (kill % 2 == 1 && !writesIntoTheFile.empty())
        target = writesIntoTheFile[random() % writesIntoTheFile.size()] +
                 stepsPerOperation * static_cast<int>(random() % 2);
      const auto spin = std::chrono::nanoseconds(std::uniform_int_distribution<int>(0, 20000)(random));
      bool watched = false;
      int steps = 0, done = 0, failed = 0;
      char last = 0;
      for (;;) {
        char c;
        ASSERT_TRUE(ReadPipe(up[0], &c, 1)) << "the writer stopped announcing its steps";
        last = c;
        done += c == 'D';
        failed += c == 'F';
        if (c == 'D' || c == 'F') continue;
        const bool isTarget = ++steps == target;
        if (c == 'w') {
          std::uint64_t inode;
          std::int64_t offset;
          ASSERT_TRUE(ReadPipe(up[0], &inode, 8) && ReadPipe(up[0], &offset, 8));
          struct stat st {};
          watched = isTarget && ::stat(s.file.c_str(), &st) == 0 && st.st_ino == inode;
          std::optional<SectorWatch> watch;
          if (watched) watch.emplace(s.file, offset);
          ASSERT_EQ(::write(down[1], "g", 1), 1);
          if (watch) watch->AwaitChange();
        }
        if (isTarget) break;
      }
      const auto until = std::chrono::steady_clock::now() + (watched ? std::chrono::nanoseconds(0) : spin);
      while (std::chrono::steady_clock::now() < until) {
      }
      ::kill(child, SIGKILL);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";
      // The rest of what the writer announced before it died.
      char c;
      while (::read(up[0], &c, 1) == 1) {
        done += c == 'D';
        failed += c == 'F';
        last = c;
        char payload[16];
        if (c == 'w' && !ReadPipe(up[0], payload, sizeof payload)) break;
      }
      ::close(up[0]);
      ::close(down[1]);
      ASSERT_EQ(failed, 0);
      insideAnOperation += last == 'o' || last == 'w';
      intoAWrite += watched;

      // What the disk holds before any routine opened the file: possibly a torn record that only
      // the journal can mend.
      if (StateFound(s, done) < 0) ++tornOnDisk;
      OpenAfterCrash(s.file, kill);
      const int found = StateFound(s, done);
      ASSERT_GE(found, 0) << "kill " << kill << ": neither the state after " << done
                          << " finished operations nor the next one";
      (found == done ? atOld : atNew)++;
      EXPECT_FALSE(JournalPending(s.file));
      // The program goes on: the next operation works on the recovered file.
      FileErrorState = 0;
      ASSERT_TRUE(s.operation(found + 1)) << FileErrorState;
      ASSERT_EQ(StateFound(s, found + 1), found + 1);
    }
    std::cout << "  " << s.name << ": " << kKillsPerScenario << " kills, " << insideAnOperation
              << " inside an operation (" << intoAWrite << " aimed into a write of the file), " << tornOnDisk
              << " left a torn file that recovery mended, " << atOld << " back at the old state, " << atNew
              << " at the new one\n";
  }
  // Nothing is left beside the files once they are deleted, as the program does with the
  // temporary test file.
  for (const Scenario& s : scenarios) ForceDeleteFile(s.file);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// The rounds of a sweep: `plain`, or `sanitized` in a sanitizer build; QUELLON_CRASH_ROUNDS
// gives another number (a long run for evidence).
int Rounds(int plain, int sanitized) {
  if (const char* env = std::getenv("QUELLON_CRASH_ROUNDS")) return std::max(1, std::atoi(env));
#if defined(__SANITIZE_ADDRESS__)
  static_cast<void>(plain);
  return sanitized;
#else
  static_cast<void>(sanitized);
  return plain;
#endif
}

// ---------------------------------------------------------------------------------------------
// Power cut

// A power cut after a number of steps: each sector written is a step, and so is every flush,
// cut, rename and removal. The write that reaches the cut is cut short at a sector boundary,
// and every later step fails. Then the sectors written since their file's last flush are each
// lost or kept at random, as a disk cache would lose them: a sector past the file's flushed end
// that is lost reads as zeros (a disk that keeps the new length before the data), and at random
// what was written past the flushed end is lost from a random sector on. Creating, renaming and
// removing names count as lasting at once.
class PowerCut : public WriteLayerHook {
 public:
  explicit PowerCut(std::int64_t budget) : budget_(budget), start_(budget) { SetWriteLayerHook(this); }
  ~PowerCut() override {
    SetWriteLayerHook(nullptr);
    for (auto& [key, f] : files_) ::close(f.fd);
  }

  StepAction Before(WriteStep step, int fd, std::int64_t offset, std::size_t& size) override {
    if (cut) return StepAction::Stop;
    if (step != WriteStep::Write) {
      otherSteps.push_back(Used());
      if (budget_ == 0) {
        cut = true;
        return StepAction::Stop;
      }
      --budget_;
      if (step == WriteStep::Flush) Flushed(fd);
      if (step == WriteStep::Cut) Truncated(fd, offset);
      // The model keeps what is lasting itself; the real flushes would only cost time.
      return step == WriteStep::Flush || step == WriteStep::FlushFolder ? StepAction::Skip : StepAction::Do;
    }
    const std::int64_t first = offset / 512, end = (offset + static_cast<std::int64_t>(size) + 511) / 512;
    std::int64_t writeEnd = offset + static_cast<std::int64_t>(size);
    if (end - first > budget_) {
      writeEnd = std::max(offset, (first + budget_) * 512);
      size = static_cast<std::size_t>(writeEnd - offset);
      cut = true;
    } else {
      budget_ -= end - first;
    }
    Keep(fd, offset, writeEnd);
    return size == 0 ? StepAction::Stop : StepAction::Do;
  }

  // The steps taken so far.
  std::int64_t Used() const { return start_ - budget_; }

  // Which of the sectors written since their file's last flush the disk keeps.
  enum class Loss {
    Random,     // each at random
    FirstOnly,  // the first one only
    Prefix,     // those before a random one
    Suffix,     // those from a random one on
  };

  // The disk after the cut: unflushed sectors lost or kept as `loss` says. With `tears`, that
  // many sectors of those kept keep only a piece of their new bytes: sectors torn while later
  // ones lasted.
  void LoseUnflushed(std::mt19937& random, Loss loss = Loss::Random, int tears = 0) {
    std::vector<std::pair<int, std::int64_t>> kept;  // file's descriptor, sector
    for (auto& [key, f] : files_) {
      const std::int64_t n = static_cast<std::int64_t>(f.old.size());
      const std::int64_t from = std::uniform_int_distribution<std::int64_t>(0, n)(random);
      std::int64_t i = 0;
      for (auto& [sector, old] : f.old) {
        bool keep = random() % 2 == 0;
        if (loss == Loss::FirstOnly) keep = i == 0;
        if (loss == Loss::Prefix) keep = i < from;
        if (loss == Loss::Suffix) keep = i >= from;
        ++i;
        if (keep) {
          kept.emplace_back(f.fd, sector);
          continue;
        }
        PutBack(f.fd, sector, old, 0);
      }
      struct stat st;
      if (::fstat(f.fd, &st) != 0 || st.st_size <= f.flushedSize || random() % 2 != 0) continue;
      // What was written past the flushed end is lost from a random sector on.
      const std::int64_t first = (f.flushedSize + 511) / 512, last = (st.st_size + 511) / 512;
      const std::int64_t at = std::clamp<std::int64_t>(
          512 * std::uniform_int_distribution<std::int64_t>(first, last)(random), f.flushedSize, st.st_size);
      if (::ftruncate(f.fd, static_cast<off_t>(at)) != 0) ADD_FAILURE() << "ftruncate";
    }
    std::shuffle(kept.begin(), kept.end(), random);
    for (int t = 0; t < tears && t < std::ssize(kept); ++t) {
      const auto [fd, sector] = kept[static_cast<std::size_t>(t)];
      for (auto& [key, f] : files_) {
        if (f.fd != fd) continue;
        const Bytes& old = f.old.at(sector);
        if (old.size() < 2) break;
        PutBack(fd, sector, old, 1 + random() % (old.size() - 1));
      }
    }
  }

  bool cut = false;
  std::vector<std::int64_t> otherSteps;  // the steps used before each step that writes no sector

 private:
  struct Unflushed {
    int fd;  // a duplicate, still open after the layer closed the file
    std::int64_t flushedSize;
    std::map<std::int64_t, Bytes> old;  // sector -> its flushed bytes
  };
  using Key = std::pair<dev_t, ino_t>;

  static Key KeyOf(int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    return {st.st_dev, st.st_ino};
  }
  Unflushed& Tracked(int fd) {
    Key key = KeyOf(fd);
    auto it = files_.find(key);
    if (it != files_.end()) return it->second;
    struct stat st {};
    ::fstat(fd, &st);
    return files_.emplace(key, Unflushed{::dup(fd), static_cast<std::int64_t>(st.st_size), {}}).first->second;
  }
  // Keeps the flushed bytes of the sectors of [begin, end): the file's below its flushed end,
  // zeros past it.
  void Keep(int fd, std::int64_t begin, std::int64_t end) {
    if (begin >= end) return;
    Unflushed& f = Tracked(fd);
    for (std::int64_t sector = begin / 512; sector * 512 < end; ++sector) {
      if (f.old.count(sector)) continue;
      Bytes old(512, 0);
      const std::int64_t flushed = std::clamp<std::int64_t>(f.flushedSize - sector * 512, 0, 512);
      if (flushed > 0 &&
          ::pread(f.fd, old.data(), static_cast<std::size_t>(flushed), static_cast<off_t>(sector * 512)) < 0)
        old.assign(old.size(), 0);
      f.old.emplace(sector, std::move(old));
    }
  }
  // Puts the flushed bytes of a sector back from byte `from` of it on, within the file's length.
  static void PutBack(int fd, std::int64_t sector, const Bytes& old, std::size_t from) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    const std::int64_t end = std::min<std::int64_t>(sector * 512 + std::ssize(old), st.st_size);
    const std::int64_t at = sector * 512 + static_cast<std::int64_t>(from);
    if (at < end &&
        ::pwrite(fd, old.data() + from, static_cast<std::size_t>(end - at), static_cast<off_t>(at)) < 0)
      ADD_FAILURE() << "pwrite";
  }
  void Flushed(int fd) {
    auto it = files_.find(KeyOf(fd));
    if (it == files_.end()) return;
    ::close(it->second.fd);
    files_.erase(it);
  }
  // A cut counts as lasting: nothing beyond it comes back.
  void Truncated(int fd, std::int64_t length) {
    auto it = files_.find(KeyOf(fd));
    if (it == files_.end()) return;
    Unflushed& f = it->second;
    for (auto s = f.old.begin(); s != f.old.end();) {
      if (s->first * 512 >= length) {
        s = f.old.erase(s);
        continue;
      }
      if (s->first * 512 + static_cast<std::int64_t>(s->second.size()) > length)
        s->second.resize(static_cast<std::size_t>(length - s->first * 512));
      ++s;
    }
    f.flushedSize = std::min(f.flushedSize, length);
  }

  std::int64_t budget_;
  std::int64_t start_;
  std::map<Key, Unflushed> files_;
};

// The steps of the scenario's operation run through once (with that many it finishes, with one
// fewer it is cut), and those of them that write no sector.
void CountSteps(const Scenario& s, std::int64_t& total, std::vector<std::int64_t>& others) {
  PowerCut count(INT64_MAX);
  ASSERT_TRUE(s.operation(1));
  total = count.Used();
  others = count.otherSteps;
}

TEST_F(CrashSafety, APowerCutAtAnySectorLeavesTheOldOrTheNewFile) {
  const int cutsPerScenario = Rounds(120, 120);
  std::mt19937 random(77);
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    // The steps of the operation: with that many it finishes, with one fewer it is cut.
    Prepare(s);
    std::int64_t total;
    std::vector<std::int64_t> others;  // the cut points at a step that writes no sector
    ASSERT_NO_FATAL_FAILURE(CountSteps(s, total, others));
    int old = 0, fresh = 0;
    for (int i = 0; i < cutsPerScenario; ++i) {
      // Every cut point of a short operation, else the first and last ones; then random ones,
      // every other one at a flush, cut, rename or removal, where the most is unflushed.
      const std::int64_t ends[] = {0, 1, total - 1, total};
      const std::int64_t at = total < cutsPerScenario && i <= total ? i
                              : i < 4                               ? ends[i]
                              : i % 2 == 0 && !others.empty()
                                  ? others[random() % others.size()]
                                  : std::uniform_int_distribution<std::int64_t>(0, total)(random);
      Prepare(s);
      // The disk keeps of the unflushed sectors any, the first only, a prefix or a suffix, and
      // on every third cut one or two of them torn.
      const auto loss = static_cast<PowerCut::Loss>(i % 4);
      const int tear = i % 3 == 2 ? 1 + (i / 3) % 2 : 0;
      bool ok;
      {
        PowerCut power(at);
        ok = s.operation(1);
        power.LoseUnflushed(random, loss, tear);
      }
      // Half of the time the power goes again while the next start undoes the change.
      if (i % 2 == 1 && JournalPending(s.file)) {
        PowerCut again(std::uniform_int_distribution<std::int64_t>(0, 2 * total)(random));
        RecoverFileIfInterrupted(s.file);
        again.LoseUnflushed(random, loss, tear);
      }
      FileErrorState = 0;
      OpenAfterCrash(s.file, i);
      const int found = StateFound(s, 0);
      ASSERT_GE(found, 0) << "cut after " << at << " of " << total << " steps: a mixed file";
      if (ok) {
        EXPECT_EQ(found, 1) << "cut after " << at << ": a write reported done is lost";
      }
      if (at >= total) {
        EXPECT_TRUE(ok);
      }
      EXPECT_FALSE(JournalPending(s.file));
      (found == 0 ? old : fresh)++;
    }
    std::cout << "  " << s.name << ": " << total << " steps, " << cutsPerScenario << " cuts, " << old
              << " left the old file, " << fresh << " the new one\n";
  }
}

// The power cut of the sweep, where the journal's name also lasts only once its folder is
// flushed: at the cut, a journal name made since the folder's last flush is lost, and the name
// names again what it named then.
class PowerCutLosingTheJournalsName : public PowerCut {
 public:
  PowerCutLosingTheJournalsName(std::int64_t budget, const std::string& journal, const std::string& flushed)
      : PowerCut(budget), journal_(journal), flushed_(flushed), flushedIno_(InodeOf(flushed)) {}
  StepAction Before(WriteStep step, int fd, std::int64_t offset, std::size_t& size) override {
    const StepAction action = PowerCut::Before(step, fd, offset, size);
    if (!cut && step == WriteStep::FlushFolder) flushedIno_ = InodeOf(journal_);
    return action;
  }
  // The folder's name of the journal as its last flush left it.
  void LoseTheUnflushedName() {
    if (!cut || InodeOf(journal_) == flushedIno_) return;
    std::filesystem::remove(journal_);
    if (flushedIno_ == InodeOf(flushed_) && ::link(flushed_.c_str(), journal_.c_str()) != 0)
      ADD_FAILURE() << "link";
  }

 private:
  static ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  std::string journal_, flushed_;
  ino_t flushedIno_;
};

// The sweep beside a journal with a second name: the emptied journal kept beside the file is
// also named in the folder's hard-link backup. A write takes the journal's name anew, and a power
// cut loses that name unless the folder was flushed after it: never a mixed file, and the backup's
// file stays empty.
TEST_F(CrashSafety, APowerCutBesideAJournalWithASecondNameLeavesTheOldOrTheNewFile) {
  const int cutsPerScenario = Rounds(120, 120);
  std::mt19937 random(4949);
  const std::string backup = folder / "backup";
  std::filesystem::create_directory(backup);
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    const std::string journal = JournalPathOf(s.file);
    const std::string other = backup + "/" + std::filesystem::path(journal).filename().string();
    auto prepare = [&] {
      Prepare(s);
      std::filesystem::remove(other);
      WriteBytes(journal, {});
      ASSERT_EQ(::link(journal.c_str(), other.c_str()), 0);
    };
    prepare();
    std::int64_t total;
    std::vector<std::int64_t> others;  // the cut points at a step that writes no sector
    ASSERT_NO_FATAL_FAILURE(CountSteps(s, total, others));
    // Every flush, cut, rename and removal (where the most is unflushed) and random steps, each
    // with every way of the disk to lose unflushed sectors.
    std::vector<std::int64_t> points(others.begin(), others.end());
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    while (std::ssize(points) < cutsPerScenario / 4)
      points.push_back(std::uniform_int_distribution<std::int64_t>(0, total)(random));
    int old = 0, fresh = 0, mixed = 0;
    for (int i = 0; i < 4 * std::ssize(points); ++i) {
      const std::int64_t at = points[static_cast<std::size_t>(i / 4)];
      prepare();
      const auto loss = static_cast<PowerCut::Loss>(i % 4);
      bool ok;
      {
        PowerCutLosingTheJournalsName power(at, journal, other);
        ok = s.operation(1);
        power.LoseUnflushed(random, loss, i % 3 == 2 ? 1 : 0);
        power.LoseTheUnflushedName();
      }
      FileErrorState = 0;
      OpenAfterCrash(s.file, i);
      const int found = StateFound(s, 0);
      EXPECT_GE(found, 0) << "cut after " << at << " of " << total << " steps: a mixed file";
      if (ok && found >= 0) {
        EXPECT_EQ(found, 1) << "cut after " << at << ": a write reported done is lost";
      }
      EXPECT_FALSE(JournalPending(s.file));
      EXPECT_EQ(std::filesystem::file_size(other), 0u);
      (found == 0 ? old : found == 1 ? fresh : mixed)++;
    }
    std::cout << "  " << s.name << ": " << total << " steps, " << 4 * points.size() << " cuts, " << old
              << " left the old file, " << fresh << " the new one, " << mixed << " a mixed file\n";
  }
}

// A series of commits that keeps one journal (the pieces of a copy): records 1, 2 and 3 rewritten
// one commit each. A power cut anywhere leaves the file after the commits reported done, or after
// the next one, and never a journal that undoes a commit reported done.
TEST_F(CrashSafety, APowerCutInASeriesOfCommitsLosesNoCommitReportedDone) {
  const std::string file = folder.path() + "tests.qln";
  auto state = [](int done) {
    Model m;
    for (int i = 1; i <= 4; ++i) m.push_back(Pattern("R", i, i <= done ? i : 0));
    return Join(m);
  };
  // The three commits; the number reported done.
  auto commits = [&] {
    FileHandle h = OpenFileRetry(file, WriteOpenMode);
    if (!h) return 0;
    JournalSeries series;
    int done = 0;
    for (int k = 1; k <= 3; ++k) {
      FileBatch batch;
      batch.Write((k - 1) * kSize, Pattern("R", k, k).data(), kTestRecordSize);
      if (CommitFileBatch(h.fd(), file, batch, &series) != CommitResult::Done) break;
      ++done;
    }
    series.End();
    return done;
  };
  std::int64_t total;
  {
    DiscardSideFiles(file);
    WriteBytes(file, state(0));
    PowerCut count(INT64_MAX);
    ASSERT_EQ(commits(), 3);
    total = count.Used();
  }
  std::mt19937 random(91);
  for (std::int64_t at = 0; at <= total; ++at) {
    DiscardSideFiles(file);
    WriteBytes(file, state(0));
    const auto loss = static_cast<PowerCut::Loss>(at % 4);
    const int tear = at % 3 == 2 ? static_cast<int>(1 + (at / 3) % 2) : 0;
    int done;
    {
      PowerCut power(at);
      done = commits();
      power.LoseUnflushed(random, loss, tear);
    }
    if (at % 2 == 1 && JournalPending(file)) {
      PowerCut again(std::uniform_int_distribution<std::int64_t>(0, total)(random));
      RecoverFileIfInterrupted(file);
      again.LoseUnflushed(random, loss, tear);
    }
    OpenAfterCrash(file, static_cast<int>(at));
    const Bytes now = FileBytes(file);
    EXPECT_TRUE(now == state(done) || (done < 3 && now == state(done + 1)))
        << "cut after " << at << " of " << total << " steps, " << done << " commits done";
    EXPECT_FALSE(JournalPending(file));
  }
}

// A series of commits over the same places (the pieces of a copy that replace the same records
// again), of records that keep their first bytes from one version to the next: the first sector of
// each journal then holds the same lengths, ranges and old bytes as the one before it. The power
// goes at every step of the series, and the disk keeps of the unflushed sectors the first one
// only, a prefix, a suffix or any, with none, one or two of them torn; on every other cut the power
// goes again during the recovery. The file always holds the commits reported done, or one more.
TEST_F(CrashSafety, APowerCutInASeriesOverTheSamePlacesNeverRevivesTheJournalBefore) {
  const std::string file = folder.path() + "records.bin";
  constexpr std::size_t kRecord = 1300;
  constexpr int kCommits = 4;
  // Records 1-3 as commit `done` leaves them: the first 900 bytes of each the same in every version.
  auto state = [](int done) {
    Bytes out;
    for (int n = 1; n <= 3; ++n)
      for (std::size_t p = 0; p < kRecord; ++p)
        out.push_back(static_cast<std::uint8_t>(n * 29 + p + (p < 900 ? 0 : 71 * done)));
    return out;
  };
  auto commits = [&] {
    FileHandle h = OpenFileRetry(file, WriteOpenMode);
    if (!h) return 0;
    JournalSeries series;
    int done = 0;
    for (int k = 1; k <= kCommits; ++k) {
      const Bytes b = state(k);
      FileBatch batch;
      batch.Write(0, b.data(), b.size());
      if (CommitFileBatch(h.fd(), file, batch, &series) != CommitResult::Done) break;
      ++done;
    }
    series.End();
    return done;
  };
  auto start = [&] {
    DiscardSideFiles(file);
    WriteBytes(file, state(0));
  };
  std::int64_t total;
  {
    start();
    PowerCut count(INT64_MAX);
    ASSERT_EQ(commits(), kCommits);
    total = count.Used();
  }
  using Loss = PowerCut::Loss;
  std::mt19937 random(112);
  int rounds = 0, lost = 0, mixed = 0;
  for (std::int64_t at = 0; at <= total; ++at) {
    for (Loss loss : {Loss::FirstOnly, Loss::Prefix, Loss::Suffix, Loss::Random}) {
      for (int tear : {0, 1, 2}) {
        start();
        int done;
        {
          PowerCut power(at);
          done = commits();
          power.LoseUnflushed(random, loss, tear);
        }
        if (rounds % 2 == 1 && JournalPending(file)) {
          PowerCut again(std::uniform_int_distribution<std::int64_t>(0, total)(random));
          RecoverFileIfInterrupted(file);
          again.LoseUnflushed(random, loss, tear);
        }
        ++rounds;
        EXPECT_TRUE(RecoverFileIfInterrupted(file));
        EXPECT_FALSE(JournalPending(file));
        const Bytes now = ReadBytes(file);
        bool found = false;
        for (int k = 0; k <= kCommits && !found; ++k) found = now == state(k);
        const bool kept = now == state(done) || (done < kCommits && now == state(done + 1));
        mixed += !found;
        lost += found && !kept;
        EXPECT_TRUE(kept) << "cut after " << at << " of " << total << " steps (loss "
                          << static_cast<int>(loss) << ", " << tear << " torn), " << done << " commits done";
      }
    }
  }
  std::cout << "  " << total << " steps, " << rounds << " cuts: " << lost << " lost a commit reported done, "
            << mixed << " left a mixed file\n";
}

// A kill as the write layer sees it: the writer ends at a step, a write there cut after any
// number of its bytes (not only on page boundaries), and every later step fails, doing nothing.
// Counted over every step, or over the writes into one file only. With `failFirst`, the step
// found is a write that fails after its bytes (an I/O error), and the kill comes that many steps
// later, in what the writer does about it. Flushes count done: a kill leaves the page cache.
class KillAt : public WriteLayerHook {
 public:
  KillAt(int at, std::mt19937& random, std::string intoFile = "", int failFirst = 0)
      : at_(at), random_(random), intoFile_(std::move(intoFile)), later_(failFirst) {
    SetWriteLayerHook(this);
  }
  ~KillAt() override { SetWriteLayerHook(nullptr); }
  StepAction Before(WriteStep step, int fd, std::int64_t, std::size_t& size) override {
    if (killed) return StepAction::Stop;
    const bool skip = step == WriteStep::Flush || step == WriteStep::FlushFolder;
    if (failed_) {
      if (--later_ > 0) return skip ? StepAction::Skip : StepAction::Do;
      return Cut(step, size);
    }
    struct stat a {
    }, b{};
    const bool counts = intoFile_.empty() || (step == WriteStep::Write && ::fstat(fd, &a) == 0 &&
                                              ::stat(intoFile_.c_str(), &b) == 0 && a.st_ino == b.st_ino);
    if (!counts || ++steps_ < at_) return skip ? StepAction::Skip : StepAction::Do;
    if (later_ > 0 && step == WriteStep::Write) {
      failed_ = true;
      size = std::uniform_int_distribution<std::size_t>(0, size)(random_);
      return size == 0 ? StepAction::Stop : StepAction::Do;
    }
    return Cut(step, size);
  }
  bool killed = false;

 private:
  StepAction Cut(WriteStep step, std::size_t& size) {
    killed = true;
    if (step != WriteStep::Write || size == 0) return StepAction::Stop;
    size = std::uniform_int_distribution<std::size_t>(0, size - 1)(random_);
    return size == 0 ? StepAction::Stop : StepAction::Do;
  }
  int at_, steps_ = 0;
  std::mt19937& random_;
  std::string intoFile_;
  int later_;
  bool failed_ = false;
};

// Kills at any byte of any write of an operation, the recoveries that follow killed too: the
// operation killed at any step, in a write into the file, or in its own rollback after a write
// into the file failed; then up to three opens, each killed at any step or in a write into the
// file. The next open finds the file as before the operation or, once it reported done, after it.
TEST_F(CrashSafety, AKillAtAnyByteWithItsRecoveriesKilledTooLeavesTheOldOrTheNewFile) {
  const int rounds = Rounds(160, 40);
  std::mt19937 random(36);
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    Prepare(s);
    int steps, writes;
    {
      StepCounter counter(s.file);
      ASSERT_TRUE(s.operation(1));
      steps = counter.steps;
      writes = static_cast<int>(counter.writesIntoTheFile.size());
    }
    auto any = [&](int n) { return std::uniform_int_distribution<int>(1, std::max(1, n))(random); };
    int torn = 0, recoveriesKilled = 0, mixed = 0, lost = 0, atOld = 0, atNew = 0;
    for (int round = 0; round < rounds; ++round) {
      Prepare(s);
      bool ok;
      {
        std::optional<KillAt> kill;
        switch (round % 3) {
          case 0:
            kill.emplace(any(steps), random);
            break;
          case 1:
            kill.emplace(any(writes), random, s.file);
            break;
          default:
            kill.emplace(any(writes), random, s.file, any(12));
            break;
        }
        ok = s.operation(1);
      }
      for (int r = std::uniform_int_distribution<int>(0, 3)(random); r > 0 && JournalPending(s.file); --r) {
        std::optional<KillAt> kill;
        if (r % 2 == 0)
          kill.emplace(any(12), random);
        else
          kill.emplace(any(3), random, s.file);
        RecoverFileIfInterrupted(s.file);
        recoveriesKilled += kill->killed;
      }
      torn += StateFound(s, 0) < 0;
      OpenAfterCrash(s.file, round);
      const int found = StateFound(s, 0);
      mixed += found < 0;
      lost += ok && found == 0;
      (found == 1 ? atNew : atOld) += found >= 0;
      EXPECT_GE(found, 0) << "round " << round << ": a mixed file";
      EXPECT_TRUE(!ok || found == 1) << "round " << round << ": an operation reported done is lost";
      EXPECT_FALSE(JournalPending(s.file));
    }
    std::cout << "  " << s.name << ": " << rounds << " kills, " << recoveriesKilled << " recoveries killed, "
              << torn << " left a torn file for the open, " << mixed << " mixed after it, " << lost
              << " lost a write reported done, " << atOld << " at the old state, " << atNew
              << " at the new one\n";
  }
  for (const Scenario& s : scenarios) ForceDeleteFile(s.file);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
