// The journal, the side file and the batch under the record files: what a batch reads and
// writes, which journals an open trusts, how a replaced file keeps what it is, and the writes that
// fail for a full disk or a folder that takes no journal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xxhash.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "DurableWrites.h"
#include "PowerCutHook.h"
#include "RecordFiles.h"
#include "RecordFixtures.h"

namespace {

using namespace record_fixtures;

constexpr std::int64_t kSize = static_cast<std::int64_t>(kTestRecordSize);

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// A test record whose body is filled with one byte.
Bytes Record(const std::string& name, int group, std::uint8_t fill) {
  Bytes b = BytesOf(*MakeTest(name, group));
  std::fill(b.begin() + kTestHeaderSize, b.end(), fill);
  return b;
}

Bytes Join(const std::vector<Bytes>& records) {
  Bytes out;
  for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

// The names in the folder, but for emptied journals (which keep their room for the next change).
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".jnl") && e.is_regular_file() && e.file_size() == 0) continue;
    out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Stops the write layer at a step: from then on every step fails, as after a power cut.
class StopAt : public WriteLayerHook {
 public:
  // The step (1-based) at which to stop; a write there is cut after `keep` bytes.
  StopAt(int step, std::size_t keep = 0) : step_(step), keep_(keep) { SetWriteLayerHook(this); }
  ~StopAt() override { SetWriteLayerHook(nullptr); }
  StepAction Before(WriteStep step, int, std::int64_t, std::size_t& size) override {
    if (++seen_ < step_) return StepAction::Do;
    if (seen_ > step_ || step != WriteStep::Write) return StepAction::Stop;
    size = std::min(size, keep_);
    return size == 0 ? StepAction::Stop : StepAction::Do;
  }

 private:
  int step_, seen_ = 0;
  std::size_t keep_;
};

// Record 2 of a three-record file rewritten in place, cut 1000 bytes into the record's write:
// the journal has been written and flushed (steps 1-3), the file holds a torn record 2.
void TornReplay(const std::string& file, const std::vector<Bytes>& old, const Bytes& fresh) {
  WriteBytes(file, Join(old));
  RecordFromBytes(CurrentTest, fresh.data());
  StopAt stop(4, 1000);
  EXPECT_FALSE(WriteTestRecord(file, 2));
}

class DurableWrites : public RecordFileTest {};

// ---------------------------------------------------------------------------------------------
// FileBatch

TEST_F(DurableWrites, ABatchReadsAsTheFileWillBeAfterItsCommit) {
  const std::string file = folder / "data.bin";
  WriteBytes(file, Text("0123456789"));
  FileHandle h = OpenFileRetry(file, kWriteOpenMode);
  ASSERT_TRUE(h);

  FileBatch batch;
  batch.Write(2, "ab", 2);
  batch.Write(3, "XYZ", 3);  // overlaps: the later write wins
  batch.Write(12, "!", 1);   // past the end, with a gap of zeros
  ASSERT_EQ(batch.Writes().size(), 2u);
  EXPECT_EQ(batch.FinalLength(10), 13);
  char buf[16] = {};
  EXPECT_EQ(batch.Read(h.fd(), 0, buf, sizeof buf), 13);
  EXPECT_EQ(std::string(buf, 13), std::string("01aXYZ6789\0\0!", 13));
  EXPECT_EQ(batch.Read(h.fd(), 13, buf, 4), 0);

  batch.SetLength(5);  // cuts after the writes
  EXPECT_EQ(batch.FinalLength(10), 5);
  EXPECT_EQ(batch.Read(h.fd(), 3, buf, 8), 2);
  EXPECT_EQ(std::string(buf, 2), "XY");

  ASSERT_EQ(CommitFileBatch(h.fd(), file, batch), CommitResult::Done);
  ASSERT_TRUE(h.close());
  EXPECT_EQ(ReadBytes(file), Text("01aXY"));
  EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"data.bin"});
}

// ---------------------------------------------------------------------------------------------
// Which journals an open trusts

TEST_F(DurableWrites, EveryOpenRollsATornWriteBackFirst) {
  const std::string file = folder / "tests.qln";
  const std::vector<Bytes> old = {Record("A", 1, 0x11), Record("B", 2, 0x22), Record("C", 3, 0x33)};
  struct Case {
    const char* routine;
    std::function<void()> open;
  };
  const Case cases[] = {
      {"ReadTestRecord", [&] { EXPECT_TRUE(ReadTestRecord(file, 3)); }},
      {"FindTestRecord", [&] { EXPECT_TRUE(FindTestRecord(file, "B", 2)); }},
      {"LastTestRecord", [&] { EXPECT_EQ(LastTestRecord(file), 3); }},
      {"NextGroupNumber", [&] { EXPECT_EQ(NextGroupNumber(), 4); }},  // after "C" group 3
      {"ReadFileID", [&] { EXPECT_EQ(ReadFileID(file), "TestQLNP11"); }},
      {"FileSizeOf", [&] { EXPECT_EQ(FileSizeOf(file), 3 * kSize); }},
      {"WriteTestRecord (another record)", [&] { EXPECT_TRUE(WriteTestRecord(file, 3)); }},
      {"OpenFileRetry for reading",
       [&] {
         FileHandle h = OpenFileRetry(file, kReadOpenMode);
         ASSERT_TRUE(h);
         Bytes record(kTestRecordSize);
         ASSERT_EQ(::pread(h.fd(), record.data(), record.size(), kSize), kSize);
         EXPECT_EQ(record, old[1]);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routine);
    TornReplay(file, old, Record("B", 2, 0x99));
    ASSERT_TRUE(JournalPending(file));
    Bytes torn = ReadBytes(file);
    ASSERT_NE(torn, Join(old));
    Settings.TestFile = file;
    RecordFromBytes(CurrentTest, old[2].data());
    FileErrorState = 0;
    c.open();
    EXPECT_EQ(FileErrorState, 0);
    EXPECT_EQ(ReadBytes(file), Join(old));
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"tests.qln"});
  }
}

// The sectors of the file (512 bytes at multiples of 512) that hold record 2, numbered from 0:
// the first and the last lie partly in the records beside it.
constexpr int kSectorsOfRecord2 = static_cast<int>((2 * kSize - 1) / 512 - kSize / 512 + 1);
// Its 64-byte units, which the journal keeps a checksum of each of.
constexpr int kUnitsOfRecord2 = static_cast<int>((2 * kSize - 1) / 64 - kSize / 64 + 1);
std::int64_t SectorOfRecord2(int k) {
  return (kSize / 512 + k) * 512;
}
// Puts the new record 2's bytes into the sectors [from, to) of it, as far as they lie in it.
void PutSectors(const std::string& file, const Bytes& record2, std::vector<std::pair<int, int>> spans) {
  Bytes f = ReadBytes(file);
  for (auto [from, to] : spans)
    for (std::int64_t at = std::max(kSize, SectorOfRecord2(from));
         at < std::min(2 * kSize, SectorOfRecord2(to)); ++at)
      f[static_cast<std::size_t>(at)] = record2[static_cast<std::size_t>(at - kSize)];
  WriteBytes(file, f);
}
// Tears sector k of record 2 at byte `at` of it, as a power cut leaves a sector whose write it cut
// short: the old record's bytes from the tear to the sector's end (oldToItsEnd), or from its start
// up to the tear (a rollback's write, which puts old bytes over new ones).
void TearSector(const std::string& file, const Bytes& old2, int k, std::int64_t at, bool oldToItsEnd) {
  Bytes f = ReadBytes(file);
  const std::int64_t from = oldToItsEnd ? SectorOfRecord2(k) + at : SectorOfRecord2(k);
  const std::int64_t to = oldToItsEnd ? SectorOfRecord2(k + 1) : SectorOfRecord2(k) + at;
  for (std::int64_t p = std::max(from, kSize); p < std::min(to, 2 * kSize); ++p)
    f[static_cast<std::size_t>(p)] = old2[static_cast<std::size_t>(p - kSize)];
  WriteBytes(file, f);
}

TEST_F(DurableWrites, AJournalThatDescribesNoChangeOfTheFileIsDropped) {
  const std::string file = folder / "tests.qln";
  const std::vector<Bytes> old = {Record("A", 1, 0x11), Record("B", 2, 0x22), Record("C", 3, 0x33)};
  const Bytes fresh = Record("B", 2, 0x99);  // cut 1000 bytes in: inside sector 2 of the record
  struct Case {
    const char* what;
    std::function<void()> damage;  // after the torn write
    bool fileKeepsItsBytes;        // the open leaves the file as the damage left it
    bool setAside = false;         // with a journal that describes it no more: kept beside it, and told
  };
  const Case cases[] = {
      {"a journal cut short while it was written",
       [&] { ASSERT_EQ(::truncate(JournalPathOf(file).c_str(), 5000), 0); }, true},
      {"a journal with a changed byte",
       [&] {
         Bytes j = ReadBytes(JournalPathOf(file));
         j[100] ^= 1;
         WriteBytes(JournalPathOf(file), j);
       },
       true},
      {"a file changed by other means after the crash",
       [&] {
         Bytes f = ReadBytes(file);
         f[kSize + 2000] ^= 0xFF;  // a piece of record 2 that is neither old nor new
         WriteBytes(file, f);
       },
       true, true},
      {"an emptied journal", [&] { ASSERT_EQ(::truncate(JournalPathOf(file).c_str(), 0), 0); }, true},
      {"the record written whole but for two sectors that are neither old nor new",
       [&] {
         PutSectors(file, fresh, {{0, kSectorsOfRecord2}});
         Bytes f = ReadBytes(file);
         f[static_cast<std::size_t>(SectorOfRecord2(20) + 100)] ^= 0xFF;
         f[static_cast<std::size_t>(SectorOfRecord2(40) + 100)] ^= 0xFF;
         WriteBytes(file, f);
       },
       true, true},
      {"a sector after the torn one holding its new bytes, as a power cut keeps it: put back",
       [&] {
         PutSectors(file, fresh, {{6, 7}});
       },
       false},
      {"the record written whole but for one torn sector amid it: put back",
       [&] {
         PutSectors(file, fresh, {{0, kSectorsOfRecord2}});
         Bytes f = ReadBytes(file);
         f[static_cast<std::size_t>(SectorOfRecord2(20) + 100)] ^= 0xFF;
         WriteBytes(file, f);
       },
       false},
      {"the record written whole but for two sectors torn, new bytes up to the tear: put back",
       [&] {
         PutSectors(file, fresh, {{0, kSectorsOfRecord2}});
         TearSector(file, old[1], 20, 300, true);
         TearSector(file, old[1], 40, 7, true);
       },
       false},
      {"torn sectors of both kinds, a sector's old bytes from its start or to its end: put back",
       [&] {
         PutSectors(file, fresh, {{0, kSectorsOfRecord2}});
         TearSector(file, old[1], 0, 300, true);  // the record's first sector: its header as before
         TearSector(file, old[1], 30, 200, false);
         TearSector(file, old[1], 31, 511, false);
         TearSector(file, old[1], 60, 1, true);
       },
       false},
      {"two torn sectors beside one that is neither old nor new",
       [&] {
         PutSectors(file, fresh, {{0, kSectorsOfRecord2}});
         TearSector(file, old[1], 20, 300, true);
         TearSector(file, old[1], 40, 7, true);
         Bytes f = ReadBytes(file);
         f[static_cast<std::size_t>(SectorOfRecord2(50) + 100)] ^= 0xFF;
         WriteBytes(file, f);
       },
       true, true},
      {"nothing: the journal puts the old record back", [] {}, false},
      {"the record written whole, the journal not yet emptied: put back",
       [&] {
         PutSectors(file, fresh, {{0, kSectorsOfRecord2}});
       },
       false},
      {"every sector of it old or new at random, as a power cut leaves them: put back",
       [&] {
         // Sectors 0-2 (the torn one among them) new, then every third.
         PutSectors(file, fresh, {{0, 3}});
         for (int k = 3; k < kSectorsOfRecord2; k += 3) PutSectors(file, fresh, {{k, k + 1}});
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TornReplay(file, old, fresh);
    c.damage();
    const Bytes before = ReadBytes(file);
    const Bytes journal = ReadBytes(JournalPathOf(file));
    if (c.setAside) ui.answers = {MsgResult::Ok};
    ui.shown.clear();
    FileErrorState = 0;
    EXPECT_EQ(LastTestRecord(file), 3);
    EXPECT_EQ(FileErrorState, 0);
    EXPECT_EQ(ReadBytes(file), c.fileKeepsItsBytes ? before : Join(old));
    EXPECT_FALSE(JournalPending(file));
    if (c.setAside) {
      const std::string aside = JournalPathOf(file) + ".damaged";
      EXPECT_EQ(ReadBytes(aside), journal);
      EXPECT_EQ(ui.shown.size(), 1u);
      for (const auto& box : ui.shown) {
        EXPECT_NE(box.text.find(file), std::string::npos);
        EXPECT_NE(box.text.find(aside), std::string::npos);
      }
      ui.answers.clear();
      std::filesystem::remove(aside);
    } else {
      EXPECT_TRUE(ui.shown.empty());
    }
    // The next write works and leaves no journal behind.
    RecordFromBytes(CurrentTest, old[1].data());
    ASSERT_TRUE(WriteTestRecord(file, 2));
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"tests.qln"});
  }
}

TEST_F(DurableWrites, AJournalLeftBesideAFileThatIsEmptiedOrDeletedGoesWithIt) {
  const std::string file = folder / "tests.qln";
  const std::vector<Bytes> old = {Record("A", 1, 0x11), Record("B", 2, 0x22)};
  TornReplay(file, old, Record("B", 2, 0x99));
  ASSERT_TRUE(JournalPending(file));
  CreateDataFile(file);  // a new file under the old name: the old bytes must not come back
  EXPECT_FALSE(JournalPending(file));
  EXPECT_EQ(ReadBytes(file), (Bytes{0x05, 0x0A}));

  TornReplay(file, old, Record("B", 2, 0x99));
  EXPECT_TRUE(ForceDeleteFile(file));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// ---------------------------------------------------------------------------------------------
// The compaction's journal of moves

// Records 1..5, records 1 and 2 deleted: record 5 goes to place 1, record 4 to place 2, the file
// ends after record 3. The commit is stopped at a step (from then on every step fails).
class Compaction : public DurableWrites {
 protected:
  void Commit(int stopStep, std::size_t keep = 0) {
    WriteBytes(file, Join(old));
    FileHandle h = OpenFileRetry(file, WriteOpenMode);
    ASSERT_TRUE(h);
    StopAt stop(stopStep, keep);
    result = CommitRecordMoves(h.fd(), file, kSize, {{1, 5}, {2, 4}}, 3 * kSize);
  }
  const std::string file = folder / "tests.qln";
  const std::vector<Bytes> old = {Record("A", 1, 0x11), Record("B", 2, 0x22), Record("C", 3, 0x33),
                                  Record("D", 4, 0x44), Record("E", 5, 0x55)};
  const Bytes compacted = Join({old[4], old[3], old[2]});
  CommitResult result = CommitResult::Done;
};

TEST_F(Compaction, AnInterruptedCompactionIsFinishedForwardByTheNextOpen) {
  // Steps: the journal written, flushed, its name flushed (1-3); the two moves (4, 5); the file
  // flushed (6), cut (7), flushed (8); the journal emptied (9) ...
  struct Case {
    const char* what;
    int stopStep;
    std::size_t keep;
    std::function<void()> damage;  // after the stop
    bool finished;                 // else the file keeps what the damage left
  };
  const Case cases[] = {
      {"the first move torn", 4, 1000, [] {}, true},
      {"the second move not made", 5, 0, [] {}, true},
      {"the file cut, the journal not yet emptied", 9, 0, [] {}, true},
      {"a journal with a changed byte", 4, 1000,
       [&] {
         Bytes j = ReadBytes(JournalPathOf(file));
         j[60] ^= 1;
         WriteBytes(JournalPathOf(file), j);
       },
       false},
      {"a moved record changed by other means", 4, 1000,
       [&] {
         Bytes f = ReadBytes(file);
         f[4 * kSize + 2000] ^= 0xFF;  // record 5, still to be moved
         WriteBytes(file, f);
       },
       false},
      {"a place changed after the cut", 9, 0,
       [&] {
         Bytes f = ReadBytes(file);
         f[kSize + 2000] ^= 0xFF;  // record 5's bytes in place 2, whose source is gone
         WriteBytes(file, f);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Commit(c.stopStep, c.keep);
    EXPECT_NE(result, CommitResult::Done);
    ASSERT_TRUE(JournalPending(file));
    c.damage();
    const Bytes before = ReadBytes(file);
    FileErrorState = 0;
    EXPECT_EQ(LastTestRecord(file), c.finished ? 3 : static_cast<int>(before.size() / kSize));
    EXPECT_EQ(FileErrorState, 0);
    EXPECT_EQ(ReadBytes(file), c.finished ? compacted : before);
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"tests.qln"});
  }
}

TEST_F(Compaction, APlanThatCouldNotBeFinishedForwardIsRefused) {
  struct Case {
    const char* what;
    std::vector<RecordMove> moves;
    std::int64_t length;
  };
  const Case cases[] = {
      {"a source before the new end", {{1, 3}}, 3 * kSize},
      {"a place used twice", {{1, 5}, {1, 4}}, 3 * kSize},
      {"a source used twice", {{1, 5}, {2, 5}}, 3 * kSize},
      {"a place at the new end", {{4, 5}}, 3 * kSize},
      {"a source past the file", {{1, 6}}, 3 * kSize},
      {"a new length past the file", {}, 6 * kSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(file, Join(old));
    FileHandle h = OpenFileRetry(file, WriteOpenMode);
    EXPECT_EQ(CommitRecordMoves(h.fd(), file, kSize, c.moves, c.length), CommitResult::Failed);
    EXPECT_EQ(ReadBytes(file), Join(old));
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"tests.qln"});
  }
}

// The journals' checksum.
std::uint64_t Xxh3(const std::uint8_t* p, std::size_t n) {
  return XXH3_64bits(p, n);
}
void Put(Bytes& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// A compaction's journal as the program would write it, with a valid checksum, for any plan:
// each move's checksum is that of its source record in `file`.
Bytes MoveJournal(const Bytes& file, std::int64_t oldLength, std::int64_t newLength,
                  const std::vector<RecordMove>& moves) {
  Bytes out{'Q', 'L', 'N', 'M', 'O', 'V', 'E', '2'};
  Put(out, kSize, 8);
  Put(out, static_cast<std::uint64_t>(oldLength), 8);
  Put(out, static_cast<std::uint64_t>(newLength), 8);
  Put(out, moves.size(), 4);
  Put(out, 0, 4);
  for (const RecordMove& m : moves) {
    Put(out, static_cast<std::uint64_t>(m.to), 8);
    Put(out, static_cast<std::uint64_t>(m.from), 8);
    Put(out, Xxh3(file.data() + (m.from - 1) * kSize, kTestRecordSize), 8);
  }
  Put(out, Xxh3(out.data(), out.size()), 8);
  return out;
}

// Only journals of plans the program writes are followed; a journal far larger than any it
// writes, and a link or a folder under the journal's name, keep no file from opening.
TEST_F(Compaction, AJournalIsTrustedOnlyWithAPlanTheProgramWrites) {
  const std::string journal = JournalPathOf(file);
  const Bytes all = Join(old);
  struct Case {
    const char* what;
    std::function<void()> make;  // the journal beside the file of 5 records
    Bytes after;                 // the file once it opened
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"a plan of no move (it would cut records 4 and 5 off)",
       [&] { WriteBytes(journal, MoveJournal(all, 5 * kSize, 3 * kSize, {})); },
       all,
       {"tests.qln"}},
      {"two moves from one source (record 5 twice, record 4 lost)",
       [&] {
         WriteBytes(journal, MoveJournal(all, 5 * kSize, 3 * kSize, {{1, 5}, {2, 5}}));
       },
       all,
       {"tests.qln"}},
      {"a plan the program writes",
       [&] {
         WriteBytes(journal, MoveJournal(all, 5 * kSize, 3 * kSize, {{1, 5}, {2, 4}}));
       },
       compacted,
       {"tests.qln"}},
      {"a sparse journal of 3 GB",
       [&] {
         WriteBytes(journal, MoveJournal(all, 5 * kSize, 3 * kSize, {{1, 5}, {2, 4}}));
         ASSERT_EQ(::truncate(journal.c_str(), std::int64_t{3} << 30), 0);
       },
       all,
       {"tests.qln", "tests.qln.jnl.damaged"}},
      {"a link under the journal's name",
       [&] { ASSERT_EQ(::symlink("elsewhere", journal.c_str()), 0); },
       all,
       {"tests.qln", "tests.qln.jnl"}},
      {"a folder under the journal's name",
       [&] { ASSERT_TRUE(std::filesystem::create_directory(journal)); },
       all,
       {"tests.qln", "tests.qln.jnl"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder.path());
    std::filesystem::create_directory(folder.path());
    WriteBytes(file, all);
    c.make();
    FileErrorState = 0;
    EXPECT_TRUE(ReadTestRecord(file, 3));
    EXPECT_EQ(FileErrorState, 0);
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(ReadBytes(file), c.after);
    EXPECT_FALSE(JournalPending(file));
    EXPECT_EQ(Names(folder.path()), c.names);
    // Writes go on as well (a link or a folder under the journal's name takes none: only the
    // appends, which need none, are made).
    RecordFromBytes(CurrentTest, old[0].data());
    EXPECT_TRUE(WriteTestRecord(file, 0));
  }
}

// An undo journal built by hand in one of the program's formats: "QLNJRNL4" (a checksum of each
// sector of the new bytes, a number of its own) and "QLNJRNL2" (the new bytes whole). Each range
// has its offset, its old bytes and the new bytes that the change keeps of it.
struct JournalRange {
  std::int64_t offset;
  Bytes old, fresh;
};
Bytes UndoJournal(const std::string& magic, std::int64_t oldLength, std::int64_t newLength,
                  const std::vector<JournalRange>& ranges) {
  const bool sectors = magic == "QLNJRNL4";
  Bytes out(magic.begin(), magic.end());
  Put(out, static_cast<std::uint64_t>(oldLength), 8);
  Put(out, static_cast<std::uint64_t>(newLength), 8);
  Put(out, ranges.size(), 4);
  Put(out, sectors ? 512 : 0, 4);
  if (magic == "QLNJRNL4") Put(out, 0x1234, 8);
  for (const JournalRange& r : ranges) {
    Put(out, static_cast<std::uint64_t>(r.offset), 8);
    Put(out, r.old.size(), 8);
    out.insert(out.end(), r.old.begin(), r.old.end());
    if (!sectors) {
      out.insert(out.end(), r.fresh.begin(), r.fresh.end());
      continue;
    }
    for (std::int64_t p = r.offset, q; p < r.offset + std::ssize(r.fresh); p = q) {
      q = std::min<std::int64_t>((p / 512 + 1) * 512, r.offset + std::ssize(r.fresh));
      Put(out, Xxh3(r.fresh.data() + (p - r.offset), static_cast<std::size_t>(q - p)), 8);
    }
  }
  Put(out, Xxh3(out.data(), out.size()), 8);
  return out;
}

// The program's journal keeps the old bytes, a checksum of each 64-byte unit of the new ones and
// a number of its own; a write cut short in the file is put back as well from the byte-by-byte
// form a recovery writes before its rollback (the new bytes themselves), checked byte by byte.
TEST_F(DurableWrites, TheByteByByteFormIsRolledBackCheckedByteByByte) {
  const std::string file = folder / "tests.qln";
  const std::vector<Bytes> old = {Record("A", 1, 0x11), Record("B", 2, 0x22), Record("C", 3, 0x33)};
  const Bytes fresh = Record("B", 2, 0x99);
  TornReplay(file, old, fresh);
  const Bytes j = ReadBytes(JournalPathOf(file));
  ASSERT_EQ(std::string(j.begin(), j.begin() + 8), "QLNJRNL4");
  EXPECT_EQ(j.size(), 40 + 16 + kTestRecordSize + 8 * kUnitsOfRecord2 + 8);
  const Bytes torn = ReadBytes(file);
  ASSERT_NE(torn, Join(old));
  WriteBytes(JournalPathOf(file), UndoJournal("QLNJRNL2", 3 * kSize, 3 * kSize, {{kSize, old[1], fresh}}));
  FileErrorState = 0;
  EXPECT_EQ(LastTestRecord(file), 3);
  EXPECT_EQ(FileErrorState, 0);
  EXPECT_EQ(ReadBytes(file), Join(old));
  EXPECT_FALSE(JournalPending(file));
  // Checked byte by byte: a byte of the torn record that is neither old nor new keeps the file
  // as it is.
  Bytes changed = torn;
  changed[static_cast<std::size_t>(kSize + 500)] ^= 0xFF;
  WriteBytes(file, changed);
  WriteBytes(JournalPathOf(file), UndoJournal("QLNJRNL2", 3 * kSize, 3 * kSize, {{kSize, old[1], fresh}}));
  ui.answers = {MsgResult::Ok};
  EXPECT_EQ(LastTestRecord(file), 3);
  EXPECT_EQ(ReadBytes(file), changed);
}

// A gun record rewritten in place, the write killed once its journal was flushed: a journal of
// either format describes its file only at the lengths a change or its rollback leaves, and beside
// a file of another length (replaced since by a copy that holds the same first records) it is set
// aside, the operator told, and the file left as it is.
TEST_F(DurableWrites, AJournalBesideAFileOfAnotherLengthIsSetAside) {
  const std::string file = folder / "guns.qln";
  constexpr std::int64_t kGun = static_cast<std::int64_t>(kGunRecordSize);
  std::vector<Bytes> guns;
  for (int n = 1; n <= 20; ++n) guns.push_back(BytesOf(*MakeGun("Gun " + std::to_string(n), 0, n)));
  const Bytes fresh = BytesOf(*MakeGun("Gun 5", 0, 99));
  auto first = [&](int count) { return Join(std::vector<Bytes>(guns.begin(), guns.begin() + count)); };
  Bytes torn = first(10);  // record 5 with 200 bytes of the new one
  std::copy(fresh.begin(), fresh.begin() + 200, torn.begin() + 4 * kGun);

  WriteBytes(file, first(10));
  RecordFromBytes(CurrentGun, fresh.data());
  {
    StopAt stop(4);  // the journal written and flushed (steps 1-3), the record not
    EXPECT_FALSE(WriteGunRecord(file, 5));
  }
  const Bytes programs = ReadBytes(JournalPathOf(file));
  EXPECT_EQ(std::string(programs.begin(), programs.begin() + 8), "QLNJRNL4");
  for (const char* magic : {"QLNJRNL4", "QLNJRNL2"}) {
    const Bytes journal = std::string(magic) == "QLNJRNL4"
                              ? programs
                              : UndoJournal(magic, 10 * kGun, 10 * kGun, {{4 * kGun, guns[4], fresh}});
    struct Case {
      const char* what;
      Bytes file;
      bool putBack;
    };
    const Case cases[] = {
        {"a newer copy of 20 records", first(20), false},
        {"an older copy of 8 records", first(8), false},
        {"the file it was written for, torn", torn, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(magic) + ": " + c.what);
      WriteBytes(file, c.file);
      WriteBytes(JournalPathOf(file), journal);
      if (!c.putBack) ui.answers = {MsgResult::Ok};
      ui.shown.clear();
      FileErrorState = 0;
      EXPECT_EQ(LastGunRecord(file), c.putBack ? 10 : static_cast<int>(c.file.size() / kGun));
      EXPECT_EQ(FileErrorState, 0);
      EXPECT_EQ(ReadBytes(file), c.putBack ? first(10) : c.file);
      EXPECT_FALSE(JournalPending(file));
      EXPECT_EQ(ui.shown.size(), c.putBack ? 0u : 1u);
      if (!c.putBack) {
        EXPECT_EQ(ReadBytes(JournalPathOf(file) + ".damaged"), journal);
        std::filesystem::remove(JournalPathOf(file) + ".damaged");
      }
    }
  }

  // A write that grows the file, cut short in its append: the file lies between the journal's
  // lengths, and goes back to the old one.
  WriteBytes(file, first(10));
  {
    FileHandle h = OpenFileRetry(file, WriteOpenMode);
    ASSERT_TRUE(h);
    FileBatch batch;
    batch.Write(kGun, fresh.data(), fresh.size());
    const Bytes appended = Join({guns[10], guns[11]});
    batch.Write(10 * kGun, appended.data(), appended.size());
    StopAt stop(5, 500);  // after the journal (1-3) and record 2 (4), 500 bytes of the append
    EXPECT_EQ(CommitFileBatch(h.fd(), file, batch), CommitResult::Failed);
  }
  ASSERT_EQ(std::ssize(ReadBytes(file)), 10 * kGun + 500);
  EXPECT_EQ(LastGunRecord(file), 10);
  EXPECT_EQ(ReadBytes(file), first(10));
  EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"guns.qln"});
}

// Journals with a valid checksum that the program never writes, in either format: the file is
// left as it is. A journal of ranges in order, apart, within the old length and keeping what a
// cut takes off is rolled back.
TEST_F(DurableWrites, AnUndoJournalIsTrustedOnlyAsTheProgramWritesIt) {
  const std::string file = folder / "guns.qln";
  constexpr std::int64_t kGun = static_cast<std::int64_t>(kGunRecordSize);
  auto gun = [](int n, std::uint8_t deleted = 0) {
    return BytesOf(*MakeGun("Gun " + std::to_string(n), deleted, n));
  };
  std::vector<Bytes> live;
  for (int n = 1; n <= 10; ++n) live.push_back(gun(n));
  const Bytes all = Join(live);
  // Record n as it stands, with the old bytes of it deleted: rolled back, it would be gone.
  auto deleted = [&](int n) { return JournalRange{(n - 1) * kGun, gun(n, kDeletedMark), live[n - 1]}; };
  auto two = [&](int n) {  // records n and n + 1, deleted
    return JournalRange{(n - 1) * kGun, Join({gun(n, kDeletedMark), gun(n + 1, kDeletedMark)}),
                        Join({live[n - 1], live[n]})};
  };
  const std::int64_t length = 10 * kGun;
  struct Case {
    const char* what;
    std::int64_t oldLength;
    std::vector<JournalRange> ranges;
    int liveAfter;  // 10: the file left as it is
  };
  const Case cases[] = {
      {"ranges out of offset order", length, {deleted(5), deleted(3)}, 10},
      {"overlapping ranges", length, {two(3), two(4)}, 10},
      {"no range and an old length of one record more", length + kGun, {}, 10},
      {"no range and an old length of 1 TB", std::int64_t{1} << 40, {}, 10},
      {"no range and an old length of 0", 0, {}, 10},
      {"a cut that does not keep what it cuts off", length + kGun, {deleted(3)}, 10},
      {"ranges as the program writes them: put back", length, {deleted(3), deleted(5)}, 8},
  };
  for (const char* magic : {"QLNJRNL4", "QLNJRNL2"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(magic) + ": " + c.what);
      WriteBytes(file, all);
      WriteBytes(JournalPathOf(file), UndoJournal(magic, c.oldLength, length, c.ranges));
      FileErrorState = 0;
      EXPECT_EQ(LastGunRecord(file), 10);  // record 10 stays live
      EXPECT_EQ(FileErrorState, 0);
      EXPECT_FALSE(JournalPending(file));
      // Not read when it grew (to a sparse terabyte).
      const auto size = std::filesystem::file_size(file);
      EXPECT_EQ(size, all.size());
      if (size != all.size()) continue;
      const Bytes after = ReadBytes(file);
      int count = 0;
      for (std::int64_t at = 0; at + kGun <= std::ssize(after); at += kGun)
        count += after[static_cast<std::size_t>(at + 11)] == 0;
      EXPECT_EQ(count, c.liveAfter);
      if (c.liveAfter == 10) {
        EXPECT_EQ(after, all);
      }
    }
  }
}

// Cuts the n-th write into a file after `keep` bytes, as a kill inside it: every step after it
// fails. Flushes before it are counted done.
class CutWriteInto : public WriteLayerHook {
 public:
  CutWriteInto(const std::string& file, int nth, std::size_t keep) : file_(file), nth_(nth), keep_(keep) {
    SetWriteLayerHook(this);
  }
  ~CutWriteInto() override { SetWriteLayerHook(nullptr); }
  StepAction Before(WriteStep step, int fd, std::int64_t, std::size_t& size) override {
    if (cut_) return StepAction::Stop;
    if (step == WriteStep::Flush || step == WriteStep::FlushFolder) return StepAction::Skip;
    struct stat a {
    }, b{};
    if (step != WriteStep::Write || ::fstat(fd, &a) != 0 || ::stat(file_.c_str(), &b) != 0 ||
        a.st_ino != b.st_ino || ++writes_ < nth_)
      return StepAction::Do;
    cut_ = true;
    size = std::min(size, keep_);
    return size == 0 ? StepAction::Stop : StepAction::Do;
  }

 private:
  std::string file_;
  int nth_, writes_ = 0;
  std::size_t keep_;
  bool cut_ = false;
};

// Record 2 rewritten in place, its write cut short, then the rollbacks of the opens after it cut
// short too, each inside a sector: a rollback writes old bytes from the front over new ones, so
// new bytes follow its tear. The next open puts the old record back whole.
TEST_F(DurableWrites, ARollbackCutShortIsFinishedByTheNextOpen) {
  const std::string file = folder / "tests.qln";
  const std::vector<Bytes> old = {Record("A", 1, 0x11), Record("B", 2, 0x22), Record("C", 3, 0x33)};
  const Bytes fresh = Record("B", 2, 0x99);
  struct Case {
    const char* what;
    std::size_t written;              // of the record's write
    std::vector<std::size_t> rolled;  // of the first write into the file of each rollback
  };
  const Case cases[] = {
      {"a rollback cut short before the write's own tear", 30000, {8186}},
      {"the record written whole, its rollback cut short", kTestRecordSize, {8186}},
      {"two rollbacks cut short, the second one sooner", 30000, {20001, 8186}},
      {"two rollbacks cut short, the second one further", 30000, {8186, 20001}},
      {"a rollback cut short past the write's own tear", 8186, {30000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(file, Join(old));
    RecordFromBytes(CurrentTest, fresh.data());
    {
      CutWriteInto cut(file, 1, c.written);
      EXPECT_FALSE(WriteTestRecord(file, 2));
    }
    for (std::size_t keep : c.rolled) {
      CutWriteInto cut(file, 1, keep);
      EXPECT_FALSE(RecoverFileIfInterrupted(file));  // as every open starts
      ASSERT_TRUE(JournalPending(file));
    }
    FileErrorState = 0;
    EXPECT_EQ(LastTestRecord(file), 3);
    EXPECT_EQ(FileErrorState, 0);
    EXPECT_EQ(ReadBytes(file), Join(old));
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"tests.qln"});
  }
  // A link where the rollback would write the journal's byte-by-byte form keeps no file from
  // opening: it is rolled back without it.
  WriteBytes(file, Join(old));
  {
    CutWriteInto cut(file, 1, 30000);
    EXPECT_FALSE(WriteTestRecord(file, 2));
  }
  const std::string side = JournalPathOf(file) + ".new";
  std::filesystem::remove(side);  // what the cut-short commit began of it
  ASSERT_EQ(::symlink("elsewhere", side.c_str()), 0);
  EXPECT_EQ(LastTestRecord(file), 3);
  EXPECT_EQ(ReadBytes(file), Join(old));
  EXPECT_FALSE(JournalPending(file));
  EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{"tests.qln", "tests.qln.jnl.new"}));
}

// Record 2 rewritten in place, its write cut short inside its third sector; the recovery after it
// finds no place for the journal's byte-by-byte form (a folder under its name) and its rollback is
// cut short too, inside the record's second sector: two torn sectors, the rollback's old bytes
// from its start and the write's to its end. The next open puts the old record back whole.
TEST_F(DurableWrites, ARollbackWithoutItsByteByByteFormCutShortAgainIsFinished) {
  const std::string file = folder / "tests.qln";
  const std::vector<Bytes> old = {Record("A", 1, 0x11), Record("B", 2, 0x22), Record("C", 3, 0x33)};
  const Bytes fresh = Record("B", 2, 0x99);
  const std::string side = JournalPathOf(file) + ".new";
  struct Case {
    const char* what;
    std::size_t written, rolled;  // bytes of the record's write and of the rollback's
  };
  const Case cases[] = {
      {"the rollback torn before the write's tear", 1000, 500},
      {"the rollback torn well before the write's tear", 30000, 1000},
      {"the record written whole, the rollback torn", kTestRecordSize, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(file, Join(old));
    RecordFromBytes(CurrentTest, fresh.data());
    {
      CutWriteInto cut(file, 1, c.written);
      EXPECT_FALSE(WriteTestRecord(file, 2));
    }
    std::filesystem::remove(side);
    ASSERT_TRUE(std::filesystem::create_directory(side));
    {
      CutWriteInto cut(file, 1, c.rolled);
      EXPECT_FALSE(RecoverFileIfInterrupted(file));
      ASSERT_TRUE(JournalPending(file));
    }
    FileErrorState = 0;
    EXPECT_EQ(LastTestRecord(file), 3);
    EXPECT_EQ(FileErrorState, 0);
    EXPECT_EQ(ReadBytes(file), Join(old));
    EXPECT_FALSE(JournalPending(file));
    std::filesystem::remove(side);
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"tests.qln"});
  }
}

// Record 2 written whole and two of its sectors torn by a power cut (the write's new bytes up to
// the tear, old ones after it); the recovery's rollback is cut short inside one of them, ahead of
// the write's tear there: a sector of old, new and old bytes beside another torn one, which no
// check sector by sector takes for a cut-short write. The recovery wrote the journal's
// byte-by-byte form first, so the next open still puts the old record back whole.
TEST_F(DurableWrites, ARollbackCutShortInsideATornSectorIsFinishedFromTheByteByByteForm) {
  const std::string file = folder / "tests.qln";
  const std::vector<Bytes> old = {Record("A", 1, 0x11), Record("B", 2, 0x22), Record("C", 3, 0x33)};
  const Bytes fresh = Record("B", 2, 0x99);
  WriteBytes(file, Join(old));
  RecordFromBytes(CurrentTest, fresh.data());
  {
    CutWriteInto cut(file, 1, kTestRecordSize);
    EXPECT_FALSE(WriteTestRecord(file, 2));
  }
  TearSector(file, old[1], 3, 200, true);
  TearSector(file, old[1], 50, 100, true);
  {
    CutWriteInto cut(file, 1, static_cast<std::size_t>(SectorOfRecord2(3) + 100 - kSize));
    EXPECT_FALSE(RecoverFileIfInterrupted(file));
  }
  ASSERT_TRUE(JournalPending(file));
  const Bytes j = ReadBytes(JournalPathOf(file));
  EXPECT_EQ(std::string(j.begin(), j.begin() + 8), "QLNJRNL2");
  FileErrorState = 0;
  EXPECT_EQ(LastTestRecord(file), 3);
  EXPECT_EQ(FileErrorState, 0);
  EXPECT_EQ(ReadBytes(file), Join(old));
  EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"tests.qln"});
}

// Another file with a second name where a write puts its side file: the byte-by-byte form of a
// rollback ("<file>.jnl.new"), a name of the temporary files of the temporary test file's
// replacement ("." + its name + ".save-" + six letters or digits) or the journal ("<file>.jnl").
// The side file is a new file of its own, and the other file keeps its bytes.
TEST_F(DurableWrites, NothingIsWrittenThroughANameTheProgramDidNotCreate) {
  const std::string other = folder / "other.bin";
  const Bytes kept = Text("another program's file");
  const std::string file = folder / "tests.qln";
  const std::vector<Bytes> old = {Record("A", 1, 0x11), Record("B", 2, 0x22), Record("C", 3, 0x33)};
  TornReplay(file, old, Record("B", 2, 0x99));  // a rollback that writes the byte-by-byte form
  WriteBytes(other, kept);
  std::filesystem::remove(JournalPathOf(file) + ".new");  // what the cut-short commit began of it
  ASSERT_EQ(::link(other.c_str(), (JournalPathOf(file) + ".new").c_str()), 0);
  EXPECT_EQ(LastTestRecord(file), 3);
  EXPECT_EQ(ReadBytes(file), Join(old));
  EXPECT_EQ(ReadBytes(other), kept);
  EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{"other.bin", "tests.qln"}));

  const std::string temp = folder / "_tstdat_.tmp";
  WriteBytes(temp, Record("SHOT", 1, 0x01));
  ASSERT_EQ(::link(other.c_str(), (folder / "._tstdat_.tmp.save-Ab12Cd").c_str()), 0);
  CurrentTest = *MakeTest("SHOT", 2);
  ASSERT_TRUE(WriteTestRecord(temp, 1));
  EXPECT_EQ(ReadBytes(temp), BytesOf(CurrentTest));
  EXPECT_EQ(ReadBytes(other), kept);
  EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{"_tstdat_.tmp", "other.bin", "tests.qln"}));

  // Under the journal's name: neither the open (which drops it as no journal) nor the writes
  // after it (an append, a record in place) write into it.
  std::filesystem::remove(JournalPathOf(file));
  ASSERT_EQ(::link(other.c_str(), JournalPathOf(file).c_str()), 0);
  EXPECT_EQ(LastTestRecord(file), 3);
  EXPECT_EQ(ReadBytes(other), kept);
  ASSERT_EQ(::link(other.c_str(), JournalPathOf(file).c_str()), 0);
  RecordFromBytes(CurrentTest, Record("D", 4, 0x44).data());
  EXPECT_TRUE(WriteTestRecord(file, 0));
  EXPECT_TRUE(WriteTestRecord(file, 2));
  EXPECT_EQ(ReadBytes(file), Join({old[0], Record("D", 4, 0x44), old[2], Record("D", 4, 0x44)}));
  EXPECT_EQ(ReadBytes(other), kept);
  EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{"_tstdat_.tmp", "other.bin", "tests.qln"}));
}

// A writer killed in the write layer: at its first write into the file (AtItsWrite), or at the
// first step after the file's first flush (AfterItsFlush: the change is on the disk, its journal
// not yet ended). Every step from there on fails, doing nothing.
class KillInWriteOf : public WriteLayerHook {
 public:
  enum When { AtItsWrite, AfterItsFlush };
  KillInWriteOf(const std::string& file, When when) : file_(file), when_(when) { SetWriteLayerHook(this); }
  ~KillInWriteOf() override { SetWriteLayerHook(nullptr); }
  StepAction Before(WriteStep step, int fd, std::int64_t, std::size_t&) override {
    if (killed) return StepAction::Stop;
    const bool ofFile = fd >= 0 && IsFileAtPath(fd, file_);
    killed = when_ == AtItsWrite ? ofFile && step == WriteStep::Write : flushed_;
    if (ofFile && step == WriteStep::Flush) flushed_ = true;
    return killed ? StepAction::Stop : StepAction::Do;
  }
  bool killed = false;

 private:
  std::string file_;
  When when_;
  bool flushed_ = false;
};

// The next open finds bytes that another program wrote beside a pending journal: the journal is
// set aside and told, and the file left as it is.
void ExpectSetAsideAndTold(ScriptedUserInterface& ui, const std::string& file, const Bytes& now,
                           const std::function<int()>& last, int records) {
  ui.answers = {MsgResult::Ok};
  ui.shown.clear();
  FileErrorState = 0;
  EXPECT_EQ(last(), records);
  EXPECT_EQ(FileErrorState, 0);
  EXPECT_EQ(ReadBytes(file), now);
  EXPECT_FALSE(JournalPending(file));
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].kind, MsgKind::Warning);
  EXPECT_NE(ui.shown[0].text.find(file), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(JournalPathOf(file) + ".damaged"));
  std::filesystem::remove(JournalPathOf(file) + ".damaged");
}

// Record 3 rewritten with new bytes in one sector of it only, the writer killed once the record
// is on the disk; another program then changes 4 bytes in each of 1 to 4 other sectors of the
// record, which the write left as they were. No write tears such a sector, however many: the
// journal is set aside and told, and the other program's bytes stay.
TEST_F(DurableWrites, ForeignChangesWhereTheWriteLeftTheSectorsAsTheyWereAreNotRolledBack) {
  const std::string file = folder / "tests.qln";
  const std::vector<Bytes> old = {Record("A", 1, 0x11), Record("B", 2, 0x22), Record("C", 3, 0x33)};
  Bytes fresh = old[2];
  std::fill(fresh.begin() + 200, fresh.begin() + 210, 0x5A);
  const std::int64_t record3 = 2 * kSize;
  for (int changed = 1; changed <= 4; ++changed) {
    SCOPED_TRACE(std::to_string(changed) + " sectors changed by another program");
    DiscardSideFiles(file);
    WriteBytes(file, Join(old));
    RecordFromBytes(CurrentTest, fresh.data());
    {
      KillInWriteOf kill(file, KillInWriteOf::AfterItsFlush);
      WriteTestRecord(file, 3);
      ASSERT_TRUE(kill.killed);
    }
    ASSERT_TRUE(JournalPending(file));
    Bytes now = ReadBytes(file);
    ASSERT_EQ(now, Join({old[0], old[1], fresh}));
    for (int k = 0; k < changed; ++k) {
      const std::int64_t at = (record3 / 512 + 10 + 20 * k) * 512 + 100;
      for (std::int64_t i = at; i < at + 4; ++i) now[static_cast<std::size_t>(i)] ^= 0xFF;
    }
    WriteBytes(file, now);
    ExpectSetAsideAndTold(
        ui, file, now, [&] { return LastTestRecord(file); }, 3);
  }
}

// An append whose writer was killed before the record's bytes, and then another program appends a
// record of its own, as long as the program's: a gun record in one sector is set aside and told
// as strictly as a test record over many, and the other program's record stays.
TEST_F(DurableWrites, AnotherProgramsAppendAfterAnInterruptedOneIsKept) {
  struct Case {
    const char* what;
    std::string file;
    std::function<Bytes(int)> record;
    std::function<bool(const Bytes&)> append;
    std::function<int()> last;
  };
  const std::string guns = folder / "guns.qln", tests = folder / "tests.qln";
  const Case cases[] = {
      {"a gun record, one sector", guns,
       [](int n) { return BytesOf(*MakeGun("Gun " + std::to_string(n), 0, n)); },
       [&](const Bytes& r) {
         RecordFromBytes(CurrentGun, r.data());
         return WriteGunRecord(guns, 0);
       },
       [&] { return LastGunRecord(guns); }},
      {"a test record, many sectors", tests,
       [](int n) { return Record("R" + std::to_string(n), n, static_cast<std::uint8_t>(n)); },
       [&](const Bytes& r) {
         RecordFromBytes(CurrentTest, r.data());
         return WriteTestRecord(tests, 0);
       },
       [&] { return LastTestRecord(tests); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Bytes> records;
    for (int n = 1; n <= 10; ++n) records.push_back(c.record(n));
    WriteBytes(c.file, Join(records));
    {
      KillInWriteOf kill(c.file, KillInWriteOf::AtItsWrite);
      EXPECT_FALSE(c.append(c.record(11)));
      ASSERT_TRUE(kill.killed);
    }
    ASSERT_TRUE(JournalPending(c.file));
    records.push_back(c.record(12));  // the other program's
    const Bytes now = Join(records);
    WriteBytes(c.file, now);
    ExpectSetAsideAndTold(ui, c.file, now, c.last, 11);
  }
}

// A write that finds a journal of a change that the file no longer holds (changed by other means
// since): the journal is set aside, the operator told once, while nobody holds the file, and the
// write goes on.
TEST_F(DurableWrites, AWriteThatFindsAJournalSetAsideTellsItAndGoesOn) {
  const std::string file = folder / "tests.qln";
  const std::vector<Bytes> old = {Record("A", 1, 0x11), Record("B", 2, 0x22), Record("C", 3, 0x33)};
  TornReplay(file, old, Record("B", 2, 0x99));
  Bytes f = ReadBytes(file);
  f[static_cast<std::size_t>(SectorOfRecord2(60) + 200)] ^= 0xFF;  // amid a sector: neither old nor new
  WriteBytes(file, f);
  // The box tries the file's lock, as another program would.
  struct TriesTheLock : ScriptedUserInterface {
    std::string file;
    bool free = false;
    MsgResult ShowMessage(std::string_view text, MsgKind kind, MsgButtons buttons) override {
      FileHandle h(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
      free = h && ::flock(h.fd(), LOCK_EX | LOCK_NB) == 0;
      return ScriptedUserInterface::ShowMessage(text, kind, buttons);
    }
  } box;
  box.file = file;
  box.answers = {MsgResult::Ok};
  const Bytes third = Record("C", 3, 0x77);
  RecordFromBytes(CurrentTest, third.data());
  EXPECT_TRUE(WriteTestRecord(file, 3));
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(box.shown[0].kind, MsgKind::Warning);
  EXPECT_NE(box.shown[0].text.find(file), std::string::npos);
  EXPECT_TRUE(box.free);
  f.resize(2 * kSize);
  f.insert(f.end(), third.begin(), third.end());
  EXPECT_EQ(ReadBytes(file), f);
  EXPECT_TRUE(std::filesystem::exists(JournalPathOf(file) + ".damaged"));
  EXPECT_FALSE(JournalPending(file));
}

// A group appended to a file of 8 records, the power gone during the record's flush: its length
// lasts and of its sectors some do, in any order. The next open finds the 8 records, or the 9
// when the whole record lasted; never a ninth record with holes (whose first sector lost would
// read as a live record with no name).
TEST_F(DurableWrites, APowerCutInAnAppendLeavesTheOldRecordsOrTheWholeNewOne) {
  const std::string file = folder / "tests.qln";
  std::vector<Bytes> records;
  for (int n = 1; n <= 8; ++n)
    records.push_back(Record("R" + std::to_string(n), n, static_cast<std::uint8_t>(n)));
  const Bytes ninth = Record("NINE", 9, 0x99);
  struct Case {
    const char* what;
    std::function<bool(std::size_t, std::size_t)> lost;
    std::function<std::int64_t(std::size_t)> torn;
    bool whole;  // the record lasted whole
  };
  auto none = [](std::size_t) { return std::int64_t{0}; };
  const Case cases[] = {
      {"its first sector lost", [](std::size_t k, std::size_t) { return k == 0; }, none, false},
      {"its last sector lost", [](std::size_t k, std::size_t n) { return k + 1 == n; }, none, false},
      {"every other sector lost", [](std::size_t k, std::size_t) { return k % 2 == 1; }, none, false},
      {"all but its first sector lost", [](std::size_t k, std::size_t) { return k > 0; }, none, false},
      {"every sector lost", [](std::size_t, std::size_t) { return true; }, none, false},
      {"none lost, two torn", [](std::size_t, std::size_t) { return false; },
       [](std::size_t k) { return k == 3    ? std::int64_t{200}
                                  : k == 50 ? std::int64_t{1}
                                            : 0; }, false},
      {"none lost", [](std::size_t, std::size_t) { return false; }, none, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiscardSideFiles(file);
    WriteBytes(file, Join(records));
    RecordFromBytes(CurrentTest, ninth.data());
    std::vector<std::int64_t> sectors;
    {
      PowerAtFlushOf power(file, 1);
      EXPECT_FALSE(WriteTestRecord(file, 0));
      ASSERT_TRUE(power.cut);
      sectors = power.SectorsFrom(8 * kSize);
    }
    ASSERT_EQ(std::ssize(ReadBytes(file)), 9 * kSize);
    LoseAppended(file, 8 * kSize, sectors, c.lost, c.torn);
    FileErrorState = 0;
    EXPECT_EQ(LastTestRecord(file), c.whole ? 9 : 8);
    EXPECT_EQ(FileErrorState, 0);
    std::vector<Bytes> expected = records;
    if (c.whole) expected.push_back(ninth);
    EXPECT_EQ(ReadBytes(file), Join(expected));
    EXPECT_FALSE(JournalPending(file));
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"tests.qln"});
  }
}

// A power cut that also loses the names of the folder created or removed since its last flush:
// the folder then holds what it held at that flush.
class PowerLosingNames : public PowerAtFlushOf {
 public:
  using PowerAtFlushOf::PowerAtFlushOf;
  StepAction Before(WriteStep step, int fd, std::int64_t offset, std::size_t& size) override {
    if (!cut && step == WriteStep::Remove) namesUnflushed = true;
    if (!cut && step == WriteStep::FlushFolder) namesUnflushed = false;
    return PowerAtFlushOf::Before(step, fd, offset, size);
  }
  bool namesUnflushed = false;
};

// The emptied journal kept beside a record file has a second name (the folder's hard-link
// backup): an append takes the journal's name anew, and that name must last before the record
// does; so must the name that the room for a compaction's journal, taken after a write, takes
// anew. The power goes at the record's flush, with the folder's names since its last flush lost
// (the journal's name back to the backup's empty file) and of the record's sectors all but the
// first lost: never a record of new bytes and zeros.
TEST_F(DurableWrites, AnAppendBesideAJournalWithASecondNameMakesTheNewNameLastFirst) {
  auto test = [](int n) { return Record("R" + std::to_string(n), n, static_cast<std::uint8_t>(0x10 + n)); };
  auto writeTest = [](const std::string& f, const Bytes& r, int n) {
    RecordFromBytes(CurrentTest, r.data());
    return WriteTestRecord(f, n);
  };
  struct Case {
    const char* what;
    std::string file;
    std::function<Bytes(int)> record;
    std::function<bool(const std::string&, const Bytes&, int)> write;
    std::function<int(const std::string&)> last;
    bool roomFirst;  // the backup names an empty file without room, and a rewrite that changes
                     // nothing takes the journal's room under the name taken anew before the append
  };
  const Case cases[] = {
      {"a test record", folder / "tests.qln", test, writeTest, LastTestRecord, false},
      {"a gun record", folder / "guns.qln",
       [](int n) { return BytesOf(*MakeGun("Gun " + std::to_string(n), 0, n)); },
       [](const std::string& f, const Bytes& r, int n) {
         RecordFromBytes(CurrentGun, r.data());
         return WriteGunRecord(f, n);
       },
       LastGunRecord, false},
      {"a test record after the room is taken", folder / "room.qln", test, writeTest, LastTestRecord, true},
  };
  std::filesystem::create_directory(folder / "backup");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Bytes> records;
    for (int n = 1; n <= 8; ++n) records.push_back(c.record(n));
    const std::string journal = JournalPathOf(c.file);
    const std::string backup = folder / "backup" / std::filesystem::path(journal).filename();
    if (c.roomFirst) {
      WriteBytes(c.file, Join(records));
      WriteBytes(journal, {});
    } else {
      // An append leaves the emptied journal, which the backup then names too.
      WriteBytes(c.file, Join({records.begin(), records.end() - 1}));
      ASSERT_TRUE(c.write(c.file, records.back(), 0));
      ASSERT_TRUE(std::filesystem::exists(journal));
    }
    ASSERT_EQ(::link(journal.c_str(), backup.c_str()), 0);

    const std::int64_t oldLength = std::ssize(ReadBytes(c.file));
    std::vector<std::int64_t> sectors;
    bool namesLost;
    {
      PowerLosingNames power(c.file, c.roomFirst ? 2 : 1);
      if (c.roomFirst) {
        EXPECT_TRUE(c.write(c.file, records[2], 3));
      }
      EXPECT_FALSE(c.write(c.file, c.record(9), 0));
      ASSERT_TRUE(power.cut);
      sectors = power.SectorsFrom(oldLength);
      namesLost = power.namesUnflushed;
    }
    if (namesLost) {
      std::filesystem::remove(journal);
      ASSERT_EQ(::link(backup.c_str(), journal.c_str()), 0);
    }
    LoseAppended(
        c.file, oldLength, sectors, [](std::size_t k, std::size_t) { return k > 0; },
        [](std::size_t) { return std::int64_t{0}; });
    FileErrorState = 0;
    EXPECT_EQ(c.last(c.file), 8);
    EXPECT_EQ(ReadBytes(c.file), Join(records));
    EXPECT_FALSE(JournalPending(c.file));
    EXPECT_EQ(std::filesystem::file_size(backup), 0u);
    std::filesystem::remove(backup);
  }
}

// A power cut at the n-th step of the write layer that also loses the cuts of the file made since
// its last flush: the file then holds what it held before them.
class PowerLosingCuts : public WriteLayerHook {
 public:
  PowerLosingCuts(const std::string& file, int nth) : file_(file), nth_(nth) { SetWriteLayerHook(this); }
  ~PowerLosingCuts() override { SetWriteLayerHook(nullptr); }
  StepAction Before(WriteStep step, int fd, std::int64_t, std::size_t&) override {
    if (cut || ++steps_ == nth_) {
      cut = true;
      return StepAction::Stop;
    }
    const bool ofFile = fd >= 0 && IsFileAtPath(fd, file_);
    if (ofFile && step == WriteStep::Cut && !beforeCut_) beforeCut_ = ReadBytes(file_);
    if (ofFile && step == WriteStep::Flush) beforeCut_.reset();
    return step == WriteStep::Flush || step == WriteStep::FlushFolder ? StepAction::Skip : StepAction::Do;
  }
  void LoseUnflushedCuts() {
    if (cut && beforeCut_) WriteBytes(file_, *beforeCut_);
  }
  bool cut = false;

 private:
  std::string file_;
  int nth_, steps_ = 0;
  std::optional<Bytes> beforeCut_;
};

// An append cut by a power cut with its record's sectors lost but the first; the power goes again
// at each step of the next start's recovery, which cuts the file back, and the disk loses what
// was not flushed of that cut. The cut is flushed before the journal is emptied: the next open
// finds the 8 records, never the new length with lost sectors and no journal.
TEST_F(DurableWrites, TheCutBackOfAnInterruptedAppendLastsBeforeItsJournalIsEmptied) {
  const std::string file = folder / "tests.qln";
  std::vector<Bytes> records;
  for (int n = 1; n <= 8; ++n)
    records.push_back(Record("R" + std::to_string(n), n, static_cast<std::uint8_t>(n)));
  WriteBytes(file, Join(records));
  const Bytes ninth = Record("NINE", 9, 0x99);
  RecordFromBytes(CurrentTest, ninth.data());
  std::vector<std::int64_t> sectors;
  {
    PowerAtFlushOf power(file, 1);
    EXPECT_FALSE(WriteTestRecord(file, 0));
    ASSERT_TRUE(power.cut);
    sectors = power.SectorsFrom(8 * kSize);
  }
  LoseAppended(
      file, 8 * kSize, sectors, [](std::size_t k, std::size_t) { return k > 0; },
      [](std::size_t) { return std::int64_t{0}; });
  ASSERT_TRUE(JournalPending(file));
  const Bytes cutFile = ReadBytes(file), journal = ReadBytes(JournalPathOf(file));
  int cuts = 0;
  for (int step = 1;; ++step) {
    SCOPED_TRACE("the power gone at step " + std::to_string(step) + " of the recovery");
    WriteBytes(file, cutFile);
    WriteBytes(JournalPathOf(file), journal);
    {
      PowerLosingCuts power(file, step);
      RecoverFileIfInterrupted(file);
      if (!power.cut) break;
      power.LoseUnflushedCuts();
    }
    ++cuts;
    FileErrorState = 0;
    EXPECT_EQ(LastTestRecord(file), 8);
    EXPECT_EQ(ReadBytes(file), Join(records));
    EXPECT_FALSE(JournalPending(file));
  }
  EXPECT_GE(cuts, 3);
}

// An empty file under the journal's name with exactly one other name (the emptied journal of
// another folder's copy, or another program's empty file): neither an append, nor a rewrite in
// place, nor the room a growing file takes for its journal write into it, or give it blocks.
TEST_F(DurableWrites, AnEmptyFileWithOneOtherNameUnderTheJournalsNameIsNeverWritten) {
  const std::string file = folder / "tests.qln", other = folder / "other.jnl";
  const std::vector<Bytes> old = {Record("A", 1, 0x11), Record("B", 2, 0x22)};
  WriteBytes(file, Join(old));
  WriteBytes(other, {});
  const Bytes fresh = Record("C", 3, 0x33);
  RecordFromBytes(CurrentTest, fresh.data());
  for (int n : {0, 1}) {
    SCOPED_TRACE(n == 0 ? "an append" : "a rewrite in place");
    std::filesystem::remove(JournalPathOf(file));
    ASSERT_EQ(::link(other.c_str(), JournalPathOf(file).c_str()), 0);
    ASSERT_TRUE(WriteTestRecord(file, n));
    struct stat st;
    ASSERT_EQ(::stat(other.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_blocks, 0);
    EXPECT_EQ(st.st_nlink, 1u);
  }
  EXPECT_EQ(ReadBytes(file), Join({fresh, old[1], fresh}));
}

// A series of commits keeps one journal: each commit ends it spoiled, which an open after a crash
// drops, and a commit that fails leaves its own journal, which puts the file back. End empties it.
TEST_F(DurableWrites, ASeriesKeepsOneJournalThatEachCommitEndsSpoiled) {
  const std::string file = folder / "tests.qln";
  const std::vector<Bytes> old = {Record("A", 1, 0x11), Record("B", 2, 0x22), Record("C", 3, 0x33)};
  WriteBytes(file, Join(old));
  const std::string crash = folder / "crash";
  std::filesystem::create_directory(crash);
  // The disk as a crash now would leave it, opened by the record-file routines.
  auto afterCrash = [&] {
    for (const char* name : {"tests.qln", "tests.qln.jnl"})
      std::filesystem::copy_file(folder / name, crash + "/" + name,
                                 std::filesystem::copy_options::overwrite_existing);
    const std::string copy = crash + "/tests.qln";
    EXPECT_EQ(LastTestRecord(copy), 3);
    EXPECT_FALSE(JournalPending(copy));
    return ReadBytes(copy);
  };
  FileHandle h = OpenFileRetry(file, WriteOpenMode);
  ASSERT_TRUE(h);
  {
    JournalSeries series;
    std::vector<Bytes> now = old;
    for (std::uint8_t fill : {0x44, 0x55}) {
      now[1] = Record("B", 2, fill);
      FileBatch batch;
      batch.Write(kSize, now[1].data(), now[1].size());
      ASSERT_EQ(CommitFileBatch(h.fd(), file, batch, &series), CommitResult::Done);
      ASSERT_EQ(ReadBytes(file), Join(now));
      EXPECT_GT(std::filesystem::file_size(JournalPathOf(file)), kTestRecordSize);
      EXPECT_EQ(afterCrash(), Join(now));
    }
    // A commit cut short in the file: its journal stays pending, and the series starts anew.
    {
      FileBatch batch;
      const Bytes record = Record("C", 3, 0x66);
      batch.Write(2 * kSize, record.data(), record.size());
      StopAt stop(3, 1000);  // the journal written and flushed (its name lasts already)
      EXPECT_EQ(CommitFileBatch(h.fd(), file, batch, &series), CommitResult::Failed);
    }
    EXPECT_EQ(afterCrash(), Join(now));
    ASSERT_EQ(RecoverInterruptedWrite(h.fd(), file), Recovery::RolledBack);
    now[2] = Record("C", 3, 0x77);
    FileBatch batch;
    batch.Write(2 * kSize, now[2].data(), now[2].size());
    ASSERT_EQ(CommitFileBatch(h.fd(), file, batch, &series), CommitResult::Done);
    EXPECT_EQ(afterCrash(), Join(now));
    EXPECT_TRUE(series.End());
    EXPECT_EQ(ReadBytes(file), Join(now));
  }
  EXPECT_FALSE(JournalPending(file));
  ASSERT_TRUE(h.close());
  std::filesystem::remove_all(crash);
  EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"tests.qln"});
}

// ---------------------------------------------------------------------------------------------
// The temporary test file: replaced whole

TEST_F(DurableWrites, TheReplacedFileKeepsItsModeAndAFileWithTwoNamesIsWrittenInPlace) {
  const std::string temp = folder / "_tstdat_.tmp";
  WriteBytes(temp, Record("SHOT", 1, 0x01));
  ASSERT_EQ(::chmod(temp.c_str(), 0640), 0);
  WriteBytes(folder / "._tstdat_.tmp.save-Ab12Cd", Text("left by a killed write"));
  CurrentTest = *MakeTest("SHOT", 1);
  ASSERT_TRUE(WriteTestRecord(temp, 1));
  struct stat st {};
  ASSERT_EQ(::stat(temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes(temp), BytesOf(CurrentTest));
  EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"_tstdat_.tmp"});

  // A rename would part the second name from the file: in place through the journal instead.
  const std::string other = folder / "other.tmp";
  ASSERT_EQ(::link(temp.c_str(), other.c_str()), 0);
  CurrentTest = *MakeTest("SHOT", 2);
  ASSERT_TRUE(WriteTestRecord(temp, 1));
  EXPECT_EQ(ReadBytes(other), BytesOf(CurrentTest));
  EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{"_tstdat_.tmp", "other.tmp"}));
}

// ---------------------------------------------------------------------------------------------
// Failing writes

// Runs fn in a child process; its exit code.
int InChild(const std::function<int()>& fn) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(fn());
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A journal that cannot be acted on where it lies: beside a file changed by other means in a
// folder the user may not write (it cannot be set aside), beside a torn write to a file the user
// may not write (it cannot be rolled back). The file is read as it stands, with one warning that
// says why; a write to it is refused; the file and its journal stay as they are. Needs a user whom
// the permissions bind: nobody when the tests run as root.
TEST_F(DurableWrites, AJournalThatCannotBeActedOnLeavesTheFileReadableAsItStands) {
  const std::vector<Bytes> old = {Record("A", 1, 0x11), Record("B", 2, 0x22), Record("C", 3, 0x33)};
  struct Case {
    const char* what;
    bool foreign;       // the file changed by other means since the write
    bool folderLocked;  // else the file itself may not be written
    const char* why;
  };
  const Case cases[] = {
      {"another program's change, in a folder the user may not write", true, true,
       "the folder may not be written"},
      {"a torn write, to a file the user may not write", false, false, "the file may not be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder top;
    ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
    const std::string dir = top / "data";
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    const std::string file = dir + "/tests.qln", journal = JournalPathOf(file);
    TornReplay(file, old, Record("B", 2, 0x99));
    if (c.foreign) {
      Bytes f = ReadBytes(file);
      f[static_cast<std::size_t>(SectorOfRecord2(60) + 200)] ^= 0xFF;  // neither old nor new
      WriteBytes(file, f);
    }
    const Bytes now = ReadBytes(file), kept = ReadBytes(journal);
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
      for (const auto& e : std::filesystem::directory_iterator(dir))
        ASSERT_EQ(::chown(e.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(c.folderLocked ? ::chmod(dir.c_str(), 0555) : ::chmod(file.c_str(), 0444), 0);
    const int result = InChild([&] {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 100;
      ui.allowUnexpectedBoxes = true;
      ui.shown.clear();
      auto told = [&](std::size_t i, MsgKind kind, const std::string& words) {
        return ui.shown.size() > i && ui.shown[i].kind == kind &&
               ui.shown[i].text.find(file) != std::string::npos &&
               ui.shown[i].text.find(words) != std::string::npos &&
               ui.shown[i].text.find(c.why) != std::string::npos;
      };
      FileErrorState = 0;
      if (!ReadTestRecord(file, 2) || FileErrorState != 0) return 1;
      if (BytesOf(CurrentTest) != Bytes(now.begin() + kSize, now.begin() + 2 * kSize)) return 2;
      if (ui.shown.size() != 1 || !told(0, MsgKind::Warning, "is read as it stands")) return 3;
      if (LastTestRecord(file) != 3 || ui.shown.size() != 1) return 4;  // told once
      RecordFromBytes(CurrentTest, Record("D", 4, 0x44).data());
      if (WriteTestRecord(file, 3)) return 5;
      // A file the user may not write is refused before its journal is looked at.
      if (c.folderLocked && !told(1, MsgKind::Error, "cannot be written")) return 6;
      return 0;
    });
    ::chmod(dir.c_str(), 0755);
    ::chmod(file.c_str(), 0644);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadBytes(file), now);
    EXPECT_EQ(ReadBytes(journal), kept);
  }
}

// A file changed by other means beside a journal, in a folder that keeps many set-aside journals
// already (".damaged" to ".damaged-999"): the journal is set aside under the next name, and told.
TEST_F(DurableWrites, SetAsideNamesDoNotRunOut) {
  const std::string file = folder / "tests.qln", journal = JournalPathOf(file);
  const std::vector<Bytes> old = {Record("A", 1, 0x11), Record("B", 2, 0x22), Record("C", 3, 0x33)};
  TornReplay(file, old, Record("B", 2, 0x99));
  Bytes f = ReadBytes(file);
  f[static_cast<std::size_t>(SectorOfRecord2(60) + 200)] ^= 0xFF;
  WriteBytes(file, f);
  const Bytes kept = ReadBytes(journal);
  for (int n = 1; n <= 999; ++n)
    WriteBytes(journal + ".damaged" + (n == 1 ? "" : "-" + std::to_string(n)), Text("earlier"));
  ui.answers = {MsgResult::Ok};
  FileErrorState = 0;
  EXPECT_EQ(LastTestRecord(file), 3);
  EXPECT_EQ(FileErrorState, 0);
  EXPECT_EQ(ReadBytes(file), f);
  EXPECT_FALSE(JournalPending(file));
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text.find(journal + ".damaged-1000"), std::string::npos);
  EXPECT_EQ(ReadBytes(journal + ".damaged-1000"), kept);
  EXPECT_EQ(ReadBytes(journal + ".damaged-999"), Text("earlier"));
}

TEST_F(DurableWrites, AWriteThatFindsTheDiskFullChangesNothing) {
  // The file size limit stands in for a full disk.
  const std::string file = folder / "tests.qln";
  const std::vector<Bytes> old = {Record("A", 1, 0x11), Record("B", 2, 0x22)};
  struct Case {
    const char* what;
    int record;
    rlim_t limit;
  };
  const Case cases[] = {
      {"an append that does not fit", 0, 120000},
      {"a rewrite whose journal does not fit", 1, 40000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(file, Join(old));
    int state = InChild([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{c.limit, c.limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
      RecordFromBytes(CurrentTest, Record("C", 3, 0x33).data());
      FileErrorState = 0;
      return WriteTestRecord(file, c.record) ? 0 : FileErrorState;
    });
    EXPECT_EQ(state, FileState::ShortWrite);
    EXPECT_EQ(ReadBytes(file), Join(old));
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"tests.qln"});
  }
}

TEST_F(DurableWrites, AFolderThatTakesNoJournalGetsTheRecordInPlace) {
  // The record still gets written (flushed, without protection against a kill in the write).
  // Needs a user whom the folder's permissions bind: nobody when the tests run as root.
  TempFolder top;
  ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
  const std::string dir = top / "data";
  ASSERT_TRUE(std::filesystem::create_directory(dir));
  const std::string tests = dir + "/tests.qln", temp = dir + "/_tstdat_.tmp";
  WriteBytes(tests, Join({Record("A", 1, 0x11), Record("B", 2, 0x22)}));
  WriteBytes(temp, Record("SHOT", 1, 0x01));
  if (::geteuid() == 0) {
    for (const std::string& p : {dir, tests, temp}) ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
  const Bytes fresh = Record("C", 3, 0x33);
  int result = InChild([&] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 100;
    RecordFromBytes(CurrentTest, fresh.data());
    return WriteTestRecord(tests, 2) && WriteTestRecord(temp, 1) ? 0 : 1;
  });
  ::chmod(dir.c_str(), 0755);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadBytes(tests), Join({Record("A", 1, 0x11), fresh}));
  EXPECT_EQ(ReadBytes(temp), fresh);
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"_tstdat_.tmp", "tests.qln"}));
}

}  // namespace
