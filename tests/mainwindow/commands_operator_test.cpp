// The main window's commands in sequences an operator runs into: a modify given up in the browser
// or on the setup pages, the shown group deleted and renamed, a test file nobody may write, a copy
// file of the old format, a file of thousands of groups, and names with accented letters, blanks
// at their ends or all 30 characters. Whatever the commands rewrite, every stored group is there
// exactly once afterwards.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <algorithm>

#include "CommandsFixture.h"
#include "Cp1252.h"
#include "FileConvert.h"
#include "MainWindowState.h"
#include "RenameTests.h"

namespace {

// A stored (Windows-1252) name as the browser shows it, for the fixture's row search.
std::string Shown(const std::string& stored) {
  return FromCp1252(stored).toStdString();
}

// Another program reads the file and lets nobody write it: to this program it is a file it may
// read but not write, as a read-only one.
class WriteLock {
 public:
  explicit WriteLock(const std::string& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, LOCK_SH), 0);
  }
  ~WriteLock() { ::close(fd_); }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

 private:
  int fd_;
};

class OperatorTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    StartOn({{"AllowTestEdit", "True"}});
  }
  void Type(const char* edit, const QString& text) { C<QLineEdit>(edit)->setText(text); }
  void Click(const char* button) { QTest::mouseClick(C<QPushButton>(button), Qt::LeftButton); }
  void Finish(std::deque<MsgResult> answers) {
    ui.answers = std::move(answers);
    Click("bbnParamFinish");
  }
  // Edit the current template up to the parameter page.
  void ToParameters() {
    Action("EditCurrent")->trigger();
    Click("bbnMeasurementsNext");
    ASSERT_EQ(form->Controls.NotebookTools->currentIndex(), TPrjMainForm::kEnterParametersTools);
  }
  // Modify the stored group up to the parameter page.
  void ModifyToParameters(const std::string& stored, int group) {
    OnBrowser([stored, group](TDataDirForm& b) { PickOne(b, Shown(stored), group); });
    Action("Modifyatest1")->trigger();
    ASSERT_TRUE(ModifyMode);
    Click("bbnMeasurementsNext");
    ASSERT_EQ(form->Controls.NotebookTools->currentIndex(), TPrjMainForm::kEnterParametersTools);
  }
  std::string RecordBytesOf(const std::string& file, int n) {
    return ReadFileBytes(file).substr(static_cast<std::size_t>(n - 1) * kTestRecordSize, kTestRecordSize);
  }
  // The stored groups, sorted, for a comparison that ignores their places.
  std::vector<std::string> SortedGroups(const std::string& file) {
    std::vector<std::string> g = StoredGroups(file);
    std::sort(g.begin(), g.end());
    return g;
  }
  // Renames the test picked in the browser with an option of the rename dialog.
  void Rename(const std::string& stored, int group, const QString& newName, int option) {
    ui.answers = {MsgResult::Close};  // "Renaming completed"
    OnBrowser([stored, group, newName, option](TDataDirForm& b) {
      WhenModalShown([newName, option](QWidget* w) {
        QPointer<TFormRename> rename = qobject_cast<TFormRename*>(w);
        if (!rename) {
          ADD_FAILURE() << "not the rename dialog";
          return;
        }
        WhenReady(
            [rename] { return !rename || !rename->findChild<QLineEdit*>("EditCurrName")->text().isEmpty(); },
            [rename, newName, option] {
              if (!rename) return;
              rename->findChild<QAbstractButton*>(QStringLiteral("RadioGroupOptionsItem%1").arg(option))
                  ->click();
              rename->findChild<QLineEdit*>("EditNewName")->setText(newName);
              QTest::mouseClick(rename->findChild<QPushButton*>("bbnRename"), Qt::LeftButton);
            });
      });
      PickOne(b, Shown(stored), group);
    });
    Action("RenameTests")->trigger();
  }
  // Copies the groups marked in the browser into the copy file (chosen in the file dialog when
  // `choose` is not empty), answering the boxes with `answers`.
  void Copy(const std::vector<std::pair<std::string, int>>& groups, std::deque<MsgResult> answers,
            const std::string& choose = {}) {
    ui.answers = std::move(answers);
    OnBrowser([this, groups, choose](TDataDirForm& b) {
      if (!choose.empty()) OnFileDialog(choose);
      MarkAndConfirm(b, groups);
    });
    Action("Copytests1")->trigger();
  }
};

constexpr const char* kSaved = "Test record saved.\r\n\r\nNo errors reported.";

TEST_F(OperatorTest, AModifyGivenUpInTheBrowserOrOnThePagesLeavesTheGroupsAlone) {
  StoreGroup("Lot A", 1, 3);
  StoreGroup("Lot A", 2, 4);
  const std::string one = RecordBytesOf(Settings.TestFile, 1), two = RecordBytesOf(Settings.TestFile, 2);

  // Cancel in the browser: nothing modified, the window keeps its template; Finish of the
  // template steps then appends that template only.
  const std::string shown = Text("EditTestName");
  OnBrowser([](TDataDirForm& b) { CancelBrowser(b); });
  Action("Modifyatest1")->trigger();
  EXPECT_FALSE(ModifyMode);
  EXPECT_EQ(Text("EditTestName"), shown);
  ToParameters();
  Type("EditTestName", "Tmpl X");
  Finish({MsgResult::Ok});
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{kSaved}));

  // A group picked, its pages left with Cancel and No, then the template steps and Finish: the
  // group shown becomes a template of its name, without its shots.
  ModifyToParameters("Lot A", 2);
  ui.answers = {MsgResult::No};
  Click("bbnParamCancel");
  TakeBoxes();
  EXPECT_FALSE(ModifyMode);
  ToParameters();
  Finish({MsgResult::Ok});
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{kSaved}));

  EXPECT_EQ(StoredGroups(Settings.TestFile),
            (std::vector<std::string>{"Lot A|1", "Lot A|2", "Tmpl X|0", "Lot A|0"}));
  EXPECT_TRUE(RecordBytesOf(Settings.TestFile, 1) == one);
  EXPECT_TRUE(RecordBytesOf(Settings.TestFile, 2) == two);
  TTestRecord stored;
  ASSERT_TRUE(ReadStored(Settings.TestFile, 4, stored));
  EXPECT_EQ(stored.ShotCount, 0);
  EXPECT_FALSE(stored.Edited);
}

TEST_F(OperatorTest, TheShownGroupDeletedThenRenamedAndStoredAsATemplate) {
  StoreGroup("Lot A", 1, 3);
  StoreGroup("Lot A", 2, 4);
  StoreGroup("Lot B", 1, 2);
  StoreTemplate("Tmpl");
  // The window shows Lot A group 2 (a modify left with Cancel and No).
  ModifyToParameters("Lot A", 2);
  ui.answers = {MsgResult::No};
  Click("bbnParamCancel");
  TakeBoxes();
  ASSERT_EQ(Text("EditTestGroup"), "2");
  // Deleted: the template moves into its place.
  OnBrowser([](TDataDirForm& b) { MarkAndConfirm(b, {{"Lot A", 2}}); });
  Action("DelTest")->trigger();
  EXPECT_EQ(StoredGroups(Settings.TestFile), (std::vector<std::string>{"Lot A|1", "Tmpl|0", "Lot B|1"}));
  // All groups of its name renamed: the window and the open test follow (their group is above 0).
  Rename("Lot A", 1, QStringLiteral("Lot Z"), 2);
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Renaming completed"}));
  EXPECT_EQ(Text("EditTestName"), "Lot Z");
  EXPECT_EQ(CurrentTest.TestName.text(), "Lot Z");
  // A modify of the moved group writes that group, in its new place.
  ModifyToParameters("Lot B", 1);
  Type("EditOperator", "B Op");
  Finish({MsgResult::Ok});
  TakeBoxes();
  TTestRecord b;
  ASSERT_TRUE(ReadStored(Settings.TestFile, 3, b));
  EXPECT_EQ(b.Operator.text(), "B Op");
  EXPECT_EQ(b.ShotCount, 2);
  EXPECT_EQ(StoredGroups(Settings.TestFile), (std::vector<std::string>{"Lot Z|1", "Tmpl|0", "Lot B|1"}));
}

TEST_F(OperatorTest, ATestFileNobodyMayWriteStaysAsItWas) {
  StoreGroup("Lot A", 1, 3);
  StoreGroup("Lot A", 2, 4);
  const std::string bytes = ReadFileBytes(Settings.TestFile);
  WriteLock lock(Settings.TestFile);
  // The modify asks Abort or Retry once its tries are over, then reports the failed save; the
  // window is back on the main screen with the change it holds.
  ModifyToParameters("Lot A", 2);
  Type("EditOperator", "Blocked Op");
  Finish({MsgResult::Abort, MsgResult::Ok});
  EXPECT_EQ(TakeBoxes(),
            (std::vector<std::string>{"Unable to open file " + Settings.TestFile + "\r\nError No: 0029",
                                      "Error reported while saving record.\r\n\r\nError Code: -1"}));
  EXPECT_EQ(Text("EditOperator"), "Blocked Op");
  EXPECT_FALSE(ModifyMode);
  EXPECT_TRUE(ReadFileBytes(Settings.TestFile) == bytes) << "the locked file was changed";
}

TEST_F(OperatorTest, ACopyFileOfTheOldFormatIsConvertedFirstOrNotWrittenAtAll) {
  StoreGroup("Lot C", 1, 3);
  StoreGroup("Lot C", 2, 3);
  // The copy file of the settings holds the same test's group 1 in the old format.
  auto old = std::make_unique<TOldTestRecord>();
  old->FileID.assign("TestQLNP10");
  old->TestName.assign("LOT C ");
  old->Group = 1;
  const auto raw = RecordBytes(*old);
  const std::string oldFile(reinterpret_cast<const char*>(raw.data()), raw.size());
  Settings.CopyFile = folder / "old copy.qln";
  WriteFileBytes(Settings.CopyFile, oldFile);
  auto answerConverter = [](bool convert) {
    WhenModalShown([convert](QWidget* w) {
      QPointer<TfrmFileConvert> c = qobject_cast<TfrmFileConvert*>(w);
      if (!c) {
        ADD_FAILURE() << "not the converter: " << w->metaObject()->className();
        return;
      }
      WhenReady([c] { return !c || !c->findChild<QLineEdit*>("EditCurrentFile")->text().isEmpty(); },
                [c, convert] {
                  if (!c) return;
                  if (convert) QTest::mouseClick(c->findChild<QPushButton*>("bbnOK"), Qt::LeftButton);
                  QTest::mouseClick(c->findChild<QPushButton*>("bbnCancel"), Qt::LeftButton);
                });
    });
  };
  const std::string question = CopyQuestionText(2, Settings.CopyFile);
  // Declined: nothing is copied, the old file is as it was.
  ui.answers = {MsgResult::Yes, MsgResult::Ok};
  OnBrowser([&](TDataDirForm& b) {
    answerConverter(false);
    MarkAndConfirm(b, {{"Lot C", 1}, {"Lot C", 2}});
  });
  Action("Copytests1")->trigger();
  EXPECT_EQ(TakeBoxes(),
            (std::vector<std::string>{question,
                                      "<<< Error while doing record copy >>>\r\n\r\nDrive may be write "
                                      "protected or not ready\r\nError No: 0012"}));
  EXPECT_TRUE(ReadFileBytes(Settings.CopyFile) == oldFile) << "the old copy file was changed";
  // Converted: the same name and group is overwritten, the other appended.
  ui.answers = {MsgResult::Yes, MsgResult::Ok, MsgResult::Ok};
  OnBrowser([&](TDataDirForm& b) {
    answerConverter(true);
    MarkAndConfirm(b, {{"Lot C", 1}, {"Lot C", 2}});
  });
  Action("Copytests1")->trigger();
  EXPECT_EQ(TakeBoxes().back(), "2 of 2 test records copied to:\r\n\r\n" + Settings.CopyFile);
  EXPECT_EQ(StoredGroups(Settings.CopyFile), (std::vector<std::string>{"Lot C|1", "Lot C|2"}));
  EXPECT_TRUE(ReadFileBytes(folder / "old copy.qlb") == oldFile);
}

TEST_F(OperatorTest, AccentedBlankEdgedAndFullLengthNamesThroughRenameModifyAndCopy) {
  const std::string accented = " Caf\xE9 Lot \xDC ";  // blanks at both ends
  const std::string thirty =
      ToCp1252(QStringLiteral("\u00C4rger \u00FCber \u00D6l \u2014 drei\u00DFig Zeiche"));
  ASSERT_EQ(thirty.size(), 30u);
  StoreGroup(accented, 1, 3);
  StoreGroup(thirty, 2, 2);
  StoreGroup("Lot B", 1, 2);

  // The 30-character group renamed to a name with accents, a euro sign and blanks at its ends;
  // typed longer than 30 characters it is cut to 30.
  Rename(thirty, 2, QStringLiteral("  \u00E9t\u00E9 \u20AC 2  "), 0);
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Renaming completed"}));
  Rename("\xE9t\xE9 \x80 2", 2, QStringLiteral("\u00C4rger \u00FCber \u00D6l \u2014 drei\u00DFig Zeichen!!"),
         0);
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Renaming completed"}));
  EXPECT_EQ(SortedGroups(Settings.TestFile),
            (std::vector<std::string>{"Caf\xE9 Lot \xDC|1", "Lot B|1", thirty + "|2"}));

  // A modify of the accented group writes it in place.
  ModifyToParameters(accented, 1);
  Type("EditOperator", "Mod Op");
  Finish({MsgResult::Ok});
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{kSaved}));
  TTestRecord first;
  ASSERT_TRUE(ReadStored(Settings.TestFile, 1, first));
  EXPECT_EQ(first.Operator.text(), "Mod Op");
  EXPECT_EQ(first.ShotCount, 3);

  // Copied twice into a file of a folder that does not exist yet: one record per group.
  const std::string copy = folder / "new folder/copies.qln";
  const std::vector<std::pair<std::string, int>> groups = {
      {Shown("Caf\xE9 Lot \xDC"), 1}, {Shown(thirty), 2}, {"Lot B", 1}};
  Copy(groups, {MsgResult::No, MsgResult::Yes, MsgResult::Ok}, copy);
  EXPECT_EQ(TakeBoxes().back(), "3 of 3 test records copied to:\r\n\r\n" + copy);
  Copy(groups, {MsgResult::Yes, MsgResult::Ok});
  EXPECT_EQ(TakeBoxes().back(), "3 of 3 test records copied to:\r\n\r\n" + copy);
  EXPECT_EQ(SortedGroups(copy), SortedGroups(Settings.TestFile));
}

TEST_F(OperatorTest, AFileOfThousandsOfGroupsIsModifiedAndCompactedInPlace) {
  // 4000 groups: a sparse file holding the leading bytes (name, setup, equipment, measurements,
  // gun and load names) of each record.
  constexpr int kGroups = 4000;
  form->FieldsToTestRecord();
  TTestRecord r = CurrentTest;
  r.TestName.assign("Big");
  {
    const int fd = ::open(Settings.TestFile.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    for (int n = 1; n <= kGroups; ++n) {
      r.Group = static_cast<std::int16_t>(n);
      ASSERT_EQ(::pwrite(fd, &r, 982, static_cast<off_t>(n - 1) * kTestRecordSize), 982);
    }
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kGroups) * kTestRecordSize), 0);
    ::close(fd);
  }
  // The size warning comes with the first listing; the last group is modified in place.
  OnBrowser([](TDataDirForm& b) { PickOne(b, "Big", 4000); });
  ui.answers = {MsgResult::Ok};
  Action("Modifyatest1")->trigger();
  EXPECT_EQ(
      TakeBoxes(),
      (std::vector<std::string>{"This test file is getting too large.\r\nStart a new test file soon."}));
  Click("bbnMeasurementsNext");
  Type("EditOperator", "Big Op");
  Finish({MsgResult::Ok});
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{kSaved}));
  TTestRecord last;
  ASSERT_TRUE(ReadStored(Settings.TestFile, kGroups, last));
  EXPECT_EQ(last.Operator.text(), "Big Op");
  EXPECT_EQ(LastTestRecord(Settings.TestFile), kGroups);

  // Deleting the first two and the modified one (the group shown): the rest, each once.
  OnBrowser([](TDataDirForm& b) { MarkAndConfirm(b, {{"Big", 1}, {"Big", 2}, {"Big", 4000}}); });
  Action("DelTest")->trigger();
  EXPECT_TRUE(ui.shown.empty());
  std::vector<std::string> expected;
  for (int n = 3; n < kGroups; ++n) expected.push_back("Big|" + std::to_string(n));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(SortedGroups(Settings.TestFile), expected);
  EXPECT_EQ(FileSizeOf(Settings.TestFile), static_cast<std::int64_t>(kGroups - 3) * kTestRecordSize);
}

}  // namespace
