// The reports' whole files, the PDF report and the workbook, saved as every whole file is: the
// mode a new or an old file gets, and a kill or a power cut at every step of the save.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "ReportFiles.h"
#include "SaveCrashModel.h"
#include "TempFolder.h"
#include "XlsWorkbook.h"

namespace {

// The version number goes into the body, so that after a crash the file's bytes show whether the
// old save or the new one survived.
std::string ReportBytes(int version) {
  return "%PDF-1.4\n% report version " + std::to_string(version) + "\n%%EOF\n";
}

bool SaveReport(const std::string& file, int version) {
  const SaveFileResult saved = SaveOutputFile(file, ReportBytes(version));
  // Success needs the reported file to be the asked path as well as ok.
  return saved.ok && saved.file == file;
}

bool SaveWorkbook(const std::string& file, int version) {
  XlsWorkbook book;
  // Adding the version to '0' gives a single digit only for versions 0 to 9; version 2 writes
  // "version 2".
  book.Sheet(0).Cell(0, 0).SetText(u"version " + std::u16string(1, static_cast<char16_t>(u'0' + version)));
  // An XlsError thrown by the save counts as a failed save, so the tests see false rather than an
  // escaping exception.
  try {
    return book.Save(file, 99) == file;
  } catch (const XlsError&) {
    return false;
  }
}

struct Writer {
  const char* name;
  const char* file;
  bool (*save)(const std::string& file, int version);
};
const Writer kWriters[] = {{"the PDF report", "Lot_A Group 1.pdf", SaveReport},
                           {"the workbook", "Lot_A Group 1.xls", SaveWorkbook}};

TEST(ReportFiles, ANewFileGetsWhatTheUmaskGivesAnOldOneKeepsItsMode) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    TempFolder folder;
    const std::string file = folder / w.file;
    // With umask 002, a new file should get 0666 less 002, which is 0664; the old umask is put
    // back before the assertions below.
    const mode_t old = ::umask(002);
    const bool fresh = w.save(file, 1);
    struct stat st {};
    ::stat(file.c_str(), &st);
    const mode_t freshMode = st.st_mode & 07777;
    // 0640 differs from what the umask gives, so the second save shows whether the file keeps its
    // existing mode.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const bool again = w.save(file, 2);
    ::stat(file.c_str(), &st);
    ::umask(old);
    ASSERT_TRUE(fresh && again);
    EXPECT_EQ(freshMode, 0664u) << "a new file";
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "an old file";
  }
}

TEST(ReportFiles, AKillOrPowerCutAtAnyStepLeavesTheOldFileOrTheNew) {
  TempFolder folder;
  for (const Writer& w : kWriters) {
    const std::string file = folder / w.file;
    const save_crash::Saver saver{w.name, file, [&](int version) { return w.save(file, version); }};
    save_crash::SweepKillsAndPowerCuts(saver, false);
    save_crash::SweepKillsAndPowerCuts(saver, true);
  }
}

}  // namespace
