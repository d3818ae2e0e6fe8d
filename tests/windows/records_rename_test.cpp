// Renaming stored tests: which names each option refuses, the header bytes before and after,
// and the rename dialog with the open test and the main window's name kept in step.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "Helpers.h"
#include "RecordFiles.h"
#include "RenameTests.h"
#include "RenameTestsLogic.h"
#include "browser_fixtures.h"

namespace {

using namespace records_test;

// The file: Alpha template, groups 1 and 2; Beta group 2; Gamma template; a deleted Delta 2.
class RenameTest : public GuiRecordsTest {
 protected:
  void SetUp() override {
    GuiRecordsTest::SetUp();
    Add("Alpha", 0);
    Add("alpha ", 1);
    Add("Alpha", 2);
    Add("Beta", 2);
    Add("Gamma", 0);
    Add("Delta", 2, kDeletedMark);
    WriteBytes(Settings.TestFile, FileOf(tests));
    before = ReadBytes(Settings.TestFile);
  }
  void Add(const std::string& name, int group, std::uint8_t deleted = 0) {
    tests.push_back(MakeTest(name, group, deleted, 36000, static_cast<int>(tests.size()) + 3));
  }
  // The names of the records as stored now.
  std::vector<std::string> Names() {
    const Bytes b = ReadBytes(Settings.TestFile);
    std::vector<std::string> out;
    for (std::size_t at = 0; at + kTestRecordSize <= b.size(); at += kTestRecordSize) {
      TTestHeader h;
      std::memcpy(&h, b.data() + at, sizeof h);
      out.push_back(h.TestName.text());
    }
    return out;
  }
  // Everything but the name fields is as before.
  void ExpectOnlyNamesChanged() {
    const Bytes now = ReadBytes(Settings.TestFile);
    ASSERT_EQ(now.size(), before.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
      const std::size_t inRecord = i % kTestRecordSize;
      if (inRecord >= 12 && inRecord < 43) continue;
      ASSERT_EQ(now[i], before[i]) << "byte " << i;
    }
  }
  TRenameOutcome Rename(const std::string& from, int group, const std::string& to, RenameOption option) {
    return RenameStoredTests(Settings.TestFile, from, group, to, option);
  }

  std::vector<std::unique_ptr<TTestRecord>> tests;
  Bytes before;
};

TEST_F(RenameTest, EachOptionRefusesTheNamesItWouldDuplicate) {
  struct Case {
    const char* from;
    int group;
    const char* to;
    RenameOption option;
    const char* refusal;  // empty: renamed
  };
  const Case refused[] = {
      {"Alpha", 2, "BETA", RenameOption::SelectedGroup,
       "Sorry, the new name for group number 2 already exists."},
      {"Alpha", 2, "Alpha", RenameOption::SelectedGroup,
       "Sorry, the new name for group number 2 already exists."},
      {"Alpha", 1, "gamma", RenameOption::Template, "Sorry, the new name for the template already exists."},
      {"Alpha", 1, "Beta", RenameOption::AllGroups,
       "Sorry, the new name for at least one group number already exists."},
      {"Alpha", 1, "Gamma", RenameOption::GroupsAndTemplate,
       "Sorry, the new name for the template already exists."},
      {"Alpha", 1, " beta ", RenameOption::GroupsAndTemplate,
       "Sorry, the new name for at least one group number already exists."},
      {"Alpha", 1, "   ", RenameOption::SelectedGroup, "The new name must not be empty."},
  };
  for (const Case& c : refused) {
    TRenameOutcome r = Rename(c.from, c.group, c.to, c.option);
    EXPECT_FALSE(r.renamed) << c.to;
    EXPECT_EQ(r.message, c.refusal) << c.to;
    EXPECT_EQ(ReadBytes(Settings.TestFile), before) << c.to;
  }
  // Gamma is only a template and Delta only deleted: free for the groups.
  EXPECT_TRUE(Rename("Alpha", 1, "Gamma", RenameOption::AllGroups).renamed);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Gamma", "Gamma", "Beta", "Gamma", "Delta"}));
  ExpectOnlyNamesChanged();
}

TEST_F(RenameTest, HeaderBytesOfEveryOption) {
  struct Case {
    RenameOption option;
    int group;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {RenameOption::SelectedGroup, 2, {"Alpha", "alpha ", "Omega", "Beta", "Gamma", "Delta"}},
      {RenameOption::Template, 2, {"Omega", "alpha ", "Alpha", "Beta", "Gamma", "Delta"}},
      {RenameOption::AllGroups, 1, {"Alpha", "Omega", "Omega", "Beta", "Gamma", "Delta"}},
      {RenameOption::GroupsAndTemplate, 1, {"Omega", "Omega", "Omega", "Beta", "Gamma", "Delta"}},
  };
  for (const Case& c : cases) {
    WriteBytes(Settings.TestFile, before);
    EXPECT_TRUE(Rename(" Alpha", c.group, "  Omega ", c.option).renamed);
    EXPECT_EQ(Names(), c.names);
    ExpectOnlyNamesChanged();
  }
  // The header of a renamed record, byte for byte: the length, the name, the old blanks behind.
  WriteBytes(Settings.TestFile, before);
  ASSERT_TRUE(Rename("Alpha", 2, "Omega", RenameOption::SelectedGroup).renamed);
  const Bytes now = ReadBytes(Settings.TestFile);
  Bytes header(before.begin() + 2 * kTestRecordSize, before.begin() + 2 * kTestRecordSize + kTestHeaderSize);
  header[12] = 5;
  std::memcpy(header.data() + 13, "Omega", 5);
  EXPECT_EQ(Bytes(now.begin() + 2 * kTestRecordSize, now.begin() + 2 * kTestRecordSize + kTestHeaderSize),
            header);
}

TEST_F(RenameTest, TheErrorCodeIsTheRenamesOwn) {
  FileErrorState = 99;  // left over from an earlier operation
  TRenameOutcome r = Rename("Nobody", 1, "Somebody", RenameOption::SelectedGroup);
  EXPECT_FALSE(r.renamed);
  EXPECT_EQ(r.message, "Error trying to rename.  Error Code: 0");
  std::remove(Settings.TestFile.c_str());
  r = Rename("Alpha", 1, "Somebody", RenameOption::SelectedGroup);
  EXPECT_EQ(r.message, "Error trying to rename.  Error Code: 6");
}

TEST_F(RenameTest, TheDialogRenamesAndKeepsTheOpenTestInStep) {
  CurrentTest.TestName.assign("ALPHA");
  CurrentTest.Group = 1;
  main.Field("EditTestName")->setText("Alpha");
  main.Field("EditTestGroup")->setText("0");
  RenameRecord = 2;

  TFormRename dialog;
  dialog.show();
  Pump();
  EXPECT_EQ(Child<QLineEdit>(&dialog, "EditCurrName")->text(), "alpha ");
  EXPECT_EQ(Child<QLineEdit>(&dialog, "EditCurrGroup")->text(), "1");
  EXPECT_EQ(Child<QLineEdit>(&dialog, "EditNewGroup")->text(), "1");
  QTest::mouseClick(Child<QRadioButton>(&dialog, "RadioGroupOptionsItem2"), Qt::LeftButton);
  EXPECT_EQ(Child<QLineEdit>(&dialog, "EditNewGroup")->text(), "> 0");
  QTest::keyClicks(Child<QLineEdit>(&dialog, "EditNewName"), "Omega");
  SaveSnapshot(&dialog, "rename_dialog");

  ui.answers = {MsgResult::Close};
  QTest::mouseClick(Child<QPushButton>(&dialog, "bbnRename"), Qt::LeftButton);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "Renaming completed");
  EXPECT_EQ(ui.shown[0].buttons, MsgButtons::Close);
  EXPECT_EQ(ui.shown[0].kind, MsgKind::Information);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Omega", "Omega", "Beta", "Gamma", "Delta"}));
  EXPECT_EQ(CurrentTest.TestName.text(), "Omega");         // group 1 fits "all groups"
  EXPECT_EQ(main.Field("EditTestName")->text(), "Alpha");  // the window shows the template
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 60000));

  // A taken name keeps the dialog open; the window's name follows when its group fits.
  main.Field("EditTestName")->setText("Omega");
  main.Field("EditTestGroup")->setText("2");
  RenameRecord = 3;
  TFormRename second;
  second.show();
  Pump();
  QTest::keyClicks(Child<QLineEdit>(&second, "EditNewName"), "beta");
  ui.answers = {MsgResult::Ok};
  QTest::mouseClick(Child<QPushButton>(&second, "bbnRename"), Qt::LeftButton);
  EXPECT_EQ(ui.shown.back().text, "Sorry, the new name for group number 2 already exists.");
  EXPECT_TRUE(second.isVisible());
  EXPECT_TRUE(Child<QPushButton>(&second, "bbnRename")->isEnabled());
  Child<QLineEdit>(&second, "EditNewName")->setText("Zeta");
  ui.answers = {MsgResult::Ok};
  QTest::mouseClick(Child<QPushButton>(&second, "bbnRename"), Qt::LeftButton);
  EXPECT_EQ(main.Field("EditTestName")->text(), "Zeta");
  EXPECT_EQ(CurrentTest.TestName.text(), "Omega");  // group 1, not the one renamed
}

TEST_F(RenameTest, ACloseRequestWhileTheFileIsBusyWaitsForTheRename) {
  // Another program holds the test file: the rename waits for it with the events going. A close
  // request then (the window manager's close box) leaves the dialog up until the rename is done.
  RenameRecord = 2;
  TFormRename dialog;
  dialog.show();
  Pump();
  QTest::keyClicks(Child<QLineEdit>(&dialog, "EditNewName"), "Omega");
  const int holder = ::open(Settings.TestFile.c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  bool closeRefused = false, visibleAfterClose = false;
  ui.onPump = [&] {
    if (holder < 0 || closeRefused || visibleAfterClose) return;
    closeRefused = !dialog.close();
    visibleAfterClose = dialog.isVisible();
    ::close(holder);  // the other program lets go
  };
  ui.answers = {MsgResult::Ok};
  QTest::mouseClick(Child<QPushButton>(&dialog, "bbnRename"), Qt::LeftButton);
  ui.onPump = nullptr;
  EXPECT_TRUE(closeRefused);
  EXPECT_TRUE(visibleAfterClose);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "Renaming completed");
  EXPECT_EQ(Names()[1], "Omega");
  EXPECT_FALSE(dialog.isVisible());  // and then it closes
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
