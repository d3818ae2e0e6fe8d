/*
 * Drives the main window, TPrjMainForm, through the MainFormFixture, with settings and data files
 * copied into a temporary folder. The tests cover start-up and its fatal and fallback paths, the
 * settings written on close, desktop placement arithmetic, and recovery of a test group left in
 * the temporary file after a crash, including the lock that keeps two copies out of one folder.
 * They also cover the round trip of a record through the fields, the gating of measurement check
 * boxes, and the checks that run when the focus leaves a parameter edit. The window works on
 * shared globals such as CurrentTest, MeasurementFlags, Settings, ColumnTable and ParamActive, so
 * tests set them before Create or Start and read them afterwards. Message boxes go to ui.shown and
 * take their answers from ui.answers in order.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <climits>
#include <fstream>
#include <tuple>

#include "IniFile.h"
#include "LockHolderProcess.h"
#include "MainFormFixture.h"
#include "PlaceFormOnDesktop.h"
#include "RecordFiles.h"
#include "RecordTransfer.h"
#include "Settings.h"
#include "UpDown.h"

namespace {

namespace fs = std::filesystem;

// --- Start-up

TEST_F(MainFormTest, StartsOnTheShippedSettings) {
  CopySettings();
  Start();
  EXPECT_FALSE(form->FatalErrorShown());
  EXPECT_EQ(form->windowTitle(), "Quellon -- Main Display");
  // At start the main notebook and the tools notebook show page 1, and the setup notebook shows
  // page 0.
  EXPECT_EQ(form->Controls.NotebookMain->currentIndex(), 1);
  EXPECT_EQ(form->Controls.NotebookTools->currentIndex(), 1);
  EXPECT_EQ(form->Controls.NotebookSetup->currentIndex(), 0);
  // The built-in defaults, checked into the configured values.
  EXPECT_EQ(Text("EditTestName"), "Default Test");
  EXPECT_EQ(Text("EditTestGroup"), "0");
  EXPECT_EQ(Text("EditGunName"), "Default Gun");
  EXPECT_EQ(Text("EditMuzlToScr1"), "3.00");
  EXPECT_EQ(Text("EditTimeBase"), "2");
  // The time comes from the fixture's fixed clock, which is also the test date compared below.
  EXPECT_EQ(Text("EditTime"), "14:07");
  EXPECT_EQ(CurrentTest.FileID.text(), "TestQLNP11");
  EXPECT_EQ(CurrentTest.TestName.text(), "Default Test");
  EXPECT_EQ(CurrentTest.TestDate, MainFormTestNow());
  // Display mode: edits disabled, View Printout shown.
  EXPECT_FALSE(C<QLineEdit>("EditTestName")->isEnabled());
  EXPECT_FALSE(C<QLineEdit>("EditMuzlToScr1")->isEnabled());
  EXPECT_FALSE(C<QToolButton>("sbnViewPrintout1")->isHidden());
  // Units, filter lists, selection, picture, column table.
  EXPECT_EQ(C<QLabel>("Label15")->text(), "feet");
  EXPECT_EQ(C<QLabel>("Label20")->text(), QString::fromUtf8("°F"));
  EXPECT_EQ(C<QLabel>("LabelPCPA")->text(), "PC/PSI");
  // The filter list has 9 entries, and the selected entry carries DefaultPressFilter as its item
  // data.
  EXPECT_EQ(C<QComboBox>("cbPressFilterA")->count(), 9);
  EXPECT_EQ(C<QComboBox>("cbPressFilterA")->currentData().toInt(), DefaultPressFilter);
  EXPECT_EQ(C<QStackedWidget>("NotebookEquipment1")->currentIndex(), 1);
  EXPECT_EQ(EquipmentPicture, 1);
  EXPECT_EQ(C<QLabel>("LabelEquip1MuzToScr1")->text(), " 3.00 ft ");
  EXPECT_EQ(C<QListWidget>("ListBoxEquipmentList1")->item(0)->text(), "Muzzle Screens (3)");
  EXPECT_TRUE(C<QCheckBox>("cboxInstrumentalVelocity")->isChecked());
  EXPECT_TRUE(C<QRadioButton>("rbtnEquipThreeScreens")->isChecked());
  EXPECT_EQ(ColumnTable.ColumnCount, 3);
  EXPECT_EQ(MaxShots, 20);
  // Initial states of the test workflow's components.
  EXPECT_TRUE(C<QToolButton>("sbnBoxOn2")->isHidden());
  EXPECT_FALSE(C<QToolButton>("sbnBoxOff2")->isHidden());
  EXPECT_FALSE(C<QPushButton>("bbnMeasurementsBack")->isEnabled());
  // The test loop timer stays stopped until a test runs; only its interval is set at start.
  EXPECT_FALSE(form->Controls.TimerTestLoop->isActive());
  EXPECT_EQ(form->Controls.TimerTestLoop->interval(), 250);
  EXPECT_EQ(form->Controls.TimerSafety->interval(), 9000);
  EXPECT_TRUE(StartupDone);
  EXPECT_TRUE(ui.shown.empty());
  // The open dialog is created on first use and reused, so a second call returns the same object.
  QFileDialog* open = form->OpenDialogTools();
  EXPECT_EQ(open, form->OpenDialogTools());
  EXPECT_EQ(open->objectName(), "OpenDialogTools");
  EXPECT_EQ(open->nameFilters(), QStringList({"Quellon files (*.qln)", "all files (*.*)"}));
  EXPECT_EQ(form->SaveDialog1()->acceptMode(), QFileDialog::AcceptSave);

  SaveSnapshot(form.get(), "mainwindow_parameters");
  // These page switches only choose what the snapshots show. EnableSetupEdits(true) turns on edit
  // mode for the heading page.
  form->Controls.NotebookSetup->setCurrentIndex(1);
  form->Controls.NotebookTools->setCurrentIndex(TPrjMainForm::kPickMeasurementsTools);
  SaveSnapshot(form.get(), "mainwindow_selection");
  form->Controls.NotebookEquipment1->setCurrentIndex(4);
  form->Controls.NotebookTools->setCurrentIndex(TPrjMainForm::kEnterParametersTools);
  form->Controls.NotebookSetup->setCurrentIndex(0);
  form->EnableSetupEdits(true);
  SaveSnapshot(form.get(), "mainwindow_printout_heading_editing");
  // ShowScreen changes the caption to the testing display without starting a test.
  form->ShowScreen(TPrjMainForm::kTestingScreen);
  EXPECT_EQ(form->windowTitle(), "Quellon -- Testing Display");
  EXPECT_FALSE(TestRunning);
  SaveSnapshot(form.get(), "mainwindow_testing");
}

TEST_F(MainFormTest, MissingSettingsFileIsFatalAndWritesNothing) {
  // The single fatal box offers only Abort, and answering it arms the abort timer instead of
  // closing at once.
  ui.answers = {MsgResult::Abort};
  Create();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(
      ui.shown[0].text,
      "      <<< Fatal Error >>>\r\n\r\nCan't find the SysParam.Ini file\r\n\r\nThe program will abort\r\n"
      "Error No: 0001");
  EXPECT_EQ(ui.shown[0].buttons, MsgButtons::Abort);
  EXPECT_TRUE(form->FatalErrorShown());
  EXPECT_TRUE(form->Controls.TimerAbort->isActive());
  bool activated = false;
  QObject::connect(form.get(), &TPrjMainForm::FirstActivationDone, [&] { activated = true; });
  form->show();
  // Once shown, the window is closed by the abort timer before any first activation, and no
  // settings file is written.
  EXPECT_TRUE(WaitFor([&] { return !form->isVisible(); })) << "the abort timer did not close the window";
  EXPECT_FALSE(activated);
  EXPECT_FALSE(StartupDone);
  EXPECT_FALSE(fs::exists(folder / "qlnparam.ini"));
  EXPECT_EQ(ui.shown.size(), 1u);
}

TEST_F(MainFormTest, MissingUnitsFileFallsBackToEnglish) {
  // Only the parameter file is copied, asking for metric units, so the units definition file is
  // missing.
  CopyDataFile("qlnparam.ini", {{"UseEnglishUnits", "False"}});
  ui.answers = {MsgResult::Ok};
  Start();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text,
            "English units will be used because the Metric units definition file is missing.\r\n"
            "\r\nCan't find: " +
                folder.path() + "qlnsysunits.ini");
  EXPECT_EQ(C<QLabel>("Label15")->text(), "feet");
  form->close();
  IniFile ini(folder / "qlnparam.ini");
  // The fallback is stored: on close the setting is written back as English units.
  EXPECT_EQ(ini.ReadString("Program Settings", "UseEnglishUnits", ""), "True");
}

TEST_F(MainFormTest, MetricUnitsShowConvertedDefaults) {
  CopySettings({{"UseEnglishUnits", "False"}});
  Start();
  EXPECT_EQ(C<QLabel>("Label15")->text(), "meters");
  EXPECT_EQ(C<QLabel>("Label20")->text(), QString::fromUtf8("°C"));
  EXPECT_EQ(C<QLabel>("LabelPCPB")->text(), "PC/bars");
  EXPECT_EQ(Text("EditMuzlToScr1"), "0.91");   // 3 ft
  EXPECT_EQ(Text("EditTemperature"), "-1.0");  // the placeholder, -1 °C, lies within -40..140 °F
  EXPECT_EQ(C<QLabel>("LabelEquip1MuzToScr1")->text(), " 0.91 m ");
  // The units beside the calculator buttons show whole, left of the buttons and right of their
  // edits.
  for (auto [edit, unit, button] : {std::tuple{"EditHumidity", "Label21", "sbnCalcHumidity"},
                                    {"EditBaroPress", "Label23", "sbnCalcBaroPress"}}) {
    QLabel* l = C<QLabel>(unit);
    EXPECT_GE(l->width(), l->sizeHint().width()) << unit;
    EXPECT_LT(l->geometry().right(), C<QWidget>(button)->x()) << unit;
    EXPECT_GT(l->x(), C<QLineEdit>(edit)->geometry().right()) << unit;
  }
  EXPECT_EQ(C<QLabel>("Label23")->text(), "mm Hg");
  SaveSnapshot(form.get(), "mainwindow_parameters_metric");
}

TEST_F(MainFormTest, DefaultTemplateIsLoaded) {
  // The template named in the settings is written to the test file first, so start-up must load it
  // instead of the built-in defaults.
  CopySettings({{"DefaultTestTemplate", "Range Day"}});
  WriteOpenMode = kWriteOpenMode;
  ReadOpenMode = kReadOpenMode;
  MeasurementFlags = TMeasurementFlags::Defaults();
  MeasurementFlags.EquipAcousticTarget = true;
  MeasurementFlags.TargetCoordinates = true;
  ClearTestRecord();
  CurrentTest.FileID.assign("TestQLNP11");
  CurrentTest.TestName.assign("Range Day");
  CurrentTest.MuzlToScr1 = 5.0;
  CurrentTest.Scr1ToScr3 = 4.0;
  CurrentTest.MuzlToTrgt = 100.0;
  CurrentTest.TrgtSize = 36.0;
  CurrentTest.TimeBase = 10;
  // The flags are copied into the record and then cleared, so the checks after Start show they
  // came back from the stored template.
  FlagsToRecord(MeasurementFlags, CurrentTest);
  ASSERT_TRUE(WriteTestRecord(folder / "TestData.qln", 0));
  MeasurementFlags = {};
  Start();
  EXPECT_EQ(Text("EditTestName"), "Range Day");
  EXPECT_EQ(Text("EditMuzlToScr1"), "5.00");
  EXPECT_EQ(Text("EditTimeBase"), "4");
  EXPECT_TRUE(MeasurementFlags.TargetCoordinates);
  EXPECT_EQ(EquipmentPicture, 3);
  EXPECT_EQ(C<QLabel>("LabelEquip3Scr2ToTrgt")->text(), " 93.0 ft ");  // 100 - 5 - 4 / 2
  EXPECT_EQ(C<QLabel>("LabelEquip3TrgtSize")->text(), " 36.00 in ");
  EXPECT_EQ(C<QLabel>("LabelTargetType")->text(), "Acoustic");
  // The target measurements raise the column count from the default 3 to 5.
  EXPECT_EQ(ColumnTable.ColumnCount, 5);
  SaveSnapshot(form.get(), "mainwindow_template_target");
}

TEST_F(MainFormTest, CaptionShowsAPreferredSerialNumberOfThreeCharacters) {
  // A two-character serial number does not appear in the caption; the three-character value set
  // next does.
  CopySettings({{"TQXDeviceSN", "AB"}});
  Start();
  EXPECT_EQ(form->windowTitle(), "Quellon -- Main Display");
  Settings.TQXDeviceSN = "ABC";
  form->UpdateCaption();
  EXPECT_EQ(form->windowTitle(), "Quellon -- Main Display |  Preferred Device S/N:  ABC");
  // A caption text replaces the serial part with ": " and that text.
  form->UpdateCaption("Setup Testing Template");
  EXPECT_EQ(form->windowTitle(), "Quellon -- Main Display:  Setup Testing Template");
}

TEST_F(MainFormTest, CloseWritesTheSettingsAndThePosition) {
  CopySettings();
  Start();
  Settings.BurstMinExpVel = 812.5;
  form->move(3, 4);
  // An open summary window: its position is stored and it is freed.
  auto* summary = new QWidget;
  summary->move(40, 50);
  form->SummaryWindow = summary;
  SummaryOpen = true;
  form->close();
  // SummaryWindow reads as null once the widget it tracked has been deleted.
  EXPECT_TRUE(form->SummaryWindow.isNull());
  EXPECT_FALSE(SummaryOpen);
  EXPECT_EQ(Settings.SummaryFrmLeft, 40);
  EXPECT_EQ(Settings.SummaryFrmTop, 50);
  IniFile ini(folder / "qlnparam.ini");
  EXPECT_EQ(ini.ReadString("Program Settings", "MainFrmLeft", ""), std::to_string(form->x()));
  EXPECT_EQ(ini.ReadString("Program Settings", "MainFrmTop", ""), std::to_string(form->y()));
  // SettingsNumberText gives the text the settings writer uses for a double, so the comparison
  // does not depend on number formatting.
  EXPECT_EQ(ini.ReadString("Program Settings", "BurstMinExpVel", ""), SettingsNumberText(812.5));
  EXPECT_EQ(ini.ReadString("Program Settings", "DefaultTestTemplate", ""), "Default Test");
}

TEST_F(MainFormTest, ActivationRunsOnce) {
  CopySettings();
  int activations = 0;
  Create();
  QObject::connect(form.get(), &TPrjMainForm::FirstActivationDone, [&] { ++activations; });
  Activate();
  // The posted call accepts whatever modal dialog is active, so the about box opened by
  // About1Click returns from its event loop.
  QTimer::singleShot(0, [] {
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->accept();
  });
  form->About1Click();
  // Hiding and showing again produce fresh show and activation events; FirstActivationDone must
  // still fire only once.
  form->hide();
  form->show();
  ASSERT_TRUE(WaitForPostedEvents());  // a second first activation would start from the show
  EXPECT_EQ(activations, 1);
  // About1Click leaves its own caption in AboutCaption.
  EXPECT_EQ(AboutCaption, "About");
}

// PlaceOnDesktop takes the stored left and top, the window size and the desktop size, and
// optionally the desktop's own left and top. Only -99 for both left and top centres the window:
// (1024-800)/2 = 112 and (768-600)/2 = 84. Otherwise each coordinate is clamped to the range from
// 0 to the desktop size minus the window size, for example 500 becomes 1024-800 = 224. A window
// larger than the desktop goes to 0.
TEST(DesktopPlacement, CentresAndClamps) {
  struct Case {
    int left, top, width, height;
    TPlacement expected;
  };
  const Case cases[] = {
      {-99, -99, 800, 600, {112, 84}},   // centred on 1024 x 768
      {-99, 10, 800, 600, {0, 10}},      // only both -99 centre
      {500, 300, 800, 600, {224, 168}},  // partly off: moved fully onto the desktop
      {-50, -20, 800, 600, {0, 0}},
      {10, 10, 1200, 900, {0, 0}},  // wider and higher than the desktop: at 0
      {100, 100, 800, 600, {100, 100}},
      // Stored values at the ends of their range: worked without overflow.
      {INT_MAX, INT_MAX, 800, 600, {224, 168}},
      {INT_MIN, INT_MIN, 800, 600, {0, 0}},
      {INT_MAX, INT_MIN, INT_MAX, INT_MAX, {0, 0}},
  };
  for (const Case& c : cases) {
    TPlacement p = PlaceOnDesktop(c.left, c.top, c.width, c.height, 1024, 768);
    EXPECT_EQ(p.left, c.expected.left) << c.left << "," << c.top;
    EXPECT_EQ(p.top, c.expected.top) << c.left << "," << c.top;
  }
  // A desktop whose corner is not the screen's (a panel on the left and at the top): the rule
  // works on the desktop, centring included.
  const TPlacement shifted = PlaceOnDesktop(INT_MIN, 5000, 800, 600, 1000, 700, 24, 30);
  EXPECT_EQ(shifted.left, 24);
  EXPECT_EQ(shifted.top, 130);
  // Centring adds the desktop corner: 24+(1000-800)/2 = 124 and 30+(700-600)/2 = 80.
  const TPlacement centred = PlaceOnDesktop(-99, -99, 800, 600, 1000, 700, 24, 30);
  EXPECT_EQ(centred.left, 124);
  EXPECT_EQ(centred.top, 80);
}

TEST_F(MainFormTest, StoredPositionOffTheDesktopIsMovedOnto) {
  // The stored position is far outside the screen, so start-up must move the frame onto the
  // primary screen's available area.
  CopySettings({{"MainFrmLeft", "5000"}, {"MainFrmTop", "-300"}});
  Start();
  const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect frame = form->frameGeometry();
  // Fully on the desktop where it fits; where it is wider than the desktop it starts at its left.
  if (frame.width() <= desk.width()) {
    EXPECT_GE(frame.left(), desk.left());
    EXPECT_LE(frame.right(), desk.right());
  } else {
    EXPECT_EQ(frame.left(), desk.left());
  }
  EXPECT_GE(frame.top(), desk.top());
  EXPECT_LE(frame.bottom(), desk.bottom());
}

// --- Recovery of a test left by a crash

class RecoveryTest : public MainFormTest {
 protected:
  // Every recovery test starts from the shipped settings, with the record open modes set so the
  // helpers can write the files.
  void SetUp() override {
    MainFormTest::SetUp();
    CopySettings();
    ReadOpenMode = kReadOpenMode;
    WriteOpenMode = kWriteOpenMode;
  }
  // A group of the test "Crashed" as the test loop leaves it in the temporary file.
  void WriteGroup(const std::string& file, int group, int record) {
    // The temporary file is written at record 1 and the test file with 0, which appends.
    ClearTestRecord();
    CurrentTest.FileID.assign("TestQLNP11");
    CurrentTest.TestName.assign("Crashed");
    CurrentTest.Group = static_cast<std::int16_t>(group);
    CurrentTest.ShotCount = 2;
    ASSERT_TRUE(WriteTestRecord(file, record));
  }
  // Groups are counted from the file size, so leftover partial bytes or an extra record would
  // change the count.
  int Groups(const std::string& file) { return static_cast<int>(FileSizeOf(file) / kTestRecordSize); }
  std::string temp() { return folder / "_tstdat_.tmp"; }
  std::string tests() { return folder / "TestData.qln"; }
};

// The crashed group is not yet in the test file, so start-up appends it, deletes the temporary
// file and shows no box.
TEST_F(RecoveryTest, GroupNotInTheTestFileIsAppendedAndTheFileDeleted) {
  WriteGroup(temp(), 4, 1);
  Start();
  EXPECT_FALSE(fs::exists(temp()));
  ASSERT_EQ(Groups(tests()), 1);
  EXPECT_TRUE(FindTestRecord(tests(), "Crashed", 4));
  // Recovery reads the group into CurrentTest, so the window's own test must be restored
  // afterwards.
  EXPECT_EQ(CurrentTest.TestName.text(), "Default Test");  // the window's test is put back
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(RecoveryTest, GroupAlreadyStoredIsNotAppendedAgain) {
  // FindTestRecord matches on name and group, so a group already stored is not written a second
  // time, though the temporary file is still removed.
  WriteGroup(tests(), 4, 0);
  WriteGroup(temp(), 4, 1);
  Start();
  EXPECT_FALSE(fs::exists(temp()));
  EXPECT_EQ(Groups(tests()), 1);
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(RecoveryTest, FailedAppendKeepsTheFile) {
  // A test file that is no test file: the append is refused.
  CurrentGun = {};
  CurrentGun.FileID.assign("GunQLNP10");
  CurrentGun.GunName.assign("Rifle");
  ASSERT_TRUE(WriteGunRecord(tests(), 0));
  WriteGroup(temp(), 4, 1);
  const std::string before = ReadFileBytes(temp());
  Start();
  ASSERT_TRUE(fs::exists(temp()));
  EXPECT_EQ(ReadFileBytes(temp()), before);
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(RecoveryTest, UnreadableFileIsMovedAsideNotDeleted) {
  WriteFileBytes(temp(), "half a record");
  // The name _tstdat_.bad is taken, so the unreadable file is moved to the next free name,
  // _tstdat_-1.bad, and the older file is left alone.
  WriteFileBytes(folder / "_tstdat_.bad", "an earlier one");
  ui.answers = {MsgResult::Ok};
  Start();
  EXPECT_FALSE(fs::exists(temp()));
  EXPECT_EQ(ReadFileBytes(folder / "_tstdat_-1.bad"), "half a record");
  EXPECT_EQ(ReadFileBytes(folder / "_tstdat_.bad"), "an earlier one");
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text.find("moved aside"), std::string::npos);
  EXPECT_NE(ui.shown[0].text.find("_tstdat_-1.bad"), std::string::npos);
  // One warning box names where the file went; no test file is created from the unreadable data.
  EXPECT_EQ(ui.shown[0].kind, MsgKind::Warning);
  EXPECT_FALSE(fs::exists(tests()));
}

TEST_F(RecoveryTest, FileThatCannotBeOpenedIsKept) {
  WriteGroup(temp(), 4, 1);
  const std::string before = ReadFileBytes(temp());
  // Another program holds the file: every open fails until it lets go.
  const int fd = ::open(temp().c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // The answers are used in order: Abort stops the open-with-retry box (error 0029), then Ok
  // closes the recovery box saying the file could not be opened.
  ui.answers = {MsgResult::Abort, MsgResult::Ok};  // the open-with-retry box, then ours
  Start();
  ::close(fd);
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_NE(ui.shown[0].text.find("Error No: 0029"), std::string::npos);
  EXPECT_NE(ui.shown[1].text.find("could not be opened"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(temp()), before);
  EXPECT_FALSE(fs::exists(tests()));
}

// Another Quellon (a process holding the folder's lock) is in the middle of a group: a second
// start shows its box and ends, reading and writing nothing; once the other is killed, the next
// start recovers the group as after any crash.
TEST_F(RecoveryTest, SecondStartOnABusyFolderTouchesNothingAndTheNextOneRecovers) {
  WriteGroup(temp(), 4, 1);
  // Maps each file name in the folder to its bytes, so the check after the refused start covers
  // every file, including the lock.
  auto folderContents = [&] {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder.path()))
      files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
    return files;
  };
  // A separate process takes the folder's lock and reports "held" once it owns it.
  LockHolderProcess other(folder.path());
  ASSERT_EQ(other.word(), "held");
  const auto before = folderContents();

  ui.answers = {MsgResult::Ok};
  Create();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text,
            "Quellon is already running in the folder\r\n" + folder.path() +
                "\r\n\r\nOnly one Quellon at a time may work in a folder.\r\nThis start ends "
                "without changing anything.");
  EXPECT_EQ(ui.shown[0].kind, MsgKind::Error);
  bool activated = false;
  QObject::connect(form.get(), &TPrjMainForm::FirstActivationDone, [&] { activated = true; });
  form->show();
  EXPECT_TRUE(WaitFor([&] { return !form->isVisible(); })) << "the abort timer did not close the window";
  EXPECT_FALSE(activated);
  // The form is destroyed before comparing, so nothing written on close or destruction can escape
  // the check.
  form.reset();
  EXPECT_EQ(folderContents(), before);

  // Killing the holder releases its lock. ui.shown is not cleared, so a size of 1 afterwards means
  // the recovering start showed no new box.
  other.Kill();
  Start();
  EXPECT_FALSE(fs::exists(temp()));
  EXPECT_TRUE(FindTestRecord(tests(), "Crashed", 4));
  EXPECT_EQ(ui.shown.size(), 1u);
}

TEST_F(RecoveryTest, AConversionLeftoverBesideTheTestFileIsRemovedAtStart) {
  // Only a leftover whose name starts with the test file's name is removed; one beside another
  // file is kept.
  const std::string leftover = tests() + ".cnv-a1B2c3";
  const std::string other = folder / "Other.qln.cnv-a1B2c3";
  for (const auto& f : {leftover, other}) std::ofstream(f) << "half a conversion";
  Start();
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(other));
}

// --- Records and the window's fields

TEST_F(MainFormTest, RecordThroughTheWindowKeepsEveryByte) {
  // Fields are stored into CurrentTest, extra parts set outside the window, and the bytes taken.
  // The edits are then overwritten, ShowTestRecord refills them from the record, and storing again
  // must give the same bytes, with non-ASCII text and a note ending in a blank line.
  CopySettings();
  Start();
  auto* name = C<QLineEdit>("EditTestName");
  name->setText(QString::fromUtf8("Charge \u00e9t\u00e9 \u00b0"));
  C<QLineEdit>("EditTestGroup")->setText("7");
  C<QLineEdit>("EditOperator")->setText("JS");
  C<QLineEdit>("EditAltitude")->setText("1250");
  C<QComboBox>("cbPressFilterA")->setCurrentIndex(3);
  // The note ends with an empty line.
  C<QPlainTextEdit>("MemoLoadNote")->setPlainText("first line\nsecond line\n\n");
  C<QToolButton>("sbnDragTable")->setText("G7");
  // CheckTestFields runs before FieldsToTestRecord so that the edit texts are in their stored form
  // before the record is filled.
  form->CheckTestFields();
  form->FieldsToTestRecord();
  CurrentTest.ShotCount = 3;
  CurrentTest.Note.assign("Gusty\r\nfrom the left\r\n");
  CurrentTest.Omitted[1] = true;
  CurrentTest.ErrorFlags[3][2] = 1;
  CurrentTest.Normal.RawPressA[80][0] = 1234;
  CurrentTest.Normal.Channels[0][2] = 0.0021;
  const auto before = RecordBytes(CurrentTest);

  C<QLineEdit>("EditTestName")->setText("something else");
  C<QLineEdit>("EditAltitude")->setText("0");
  C<QPlainTextEdit>("MemoLoadNote")->setPlainText("");
  form->ShowTestRecord();
  EXPECT_EQ(name->text(), QString::fromUtf8("Charge \u00e9t\u00e9 \u00b0"));
  EXPECT_EQ(C<QPlainTextEdit>("MemoLoadNote")->toPlainText(), "first line\nsecond line\n\n");
  form->FieldsToTestRecord();
  EXPECT_TRUE(RecordBytes(CurrentTest) == before);
}

// --- Measurement selection and gating, through the controls

class SelectionTest : public MainFormTest {
 protected:
  // Setup page 1 is the measurement selection page that the clicks below work on.
  void SetUp() override {
    MainFormTest::SetUp();
    CopySettings();
    Start();
    form->Controls.NotebookSetup->setCurrentIndex(1);
  }
  void Click(const char* name) {
    auto* b = C<QAbstractButton>(name);
    // A click on a disabled button does nothing, so the assertion keeps a greyed button from
    // passing silently.
    ASSERT_TRUE(b->isEnabled()) << name;
    // The click goes 6 pixels from the left edge at mid-height, close to the button's indicator.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
  }
  bool Checked(const char* name) { return C<QAbstractButton>(name)->isChecked(); }
  bool Enabled(const char* name) { return C<QAbstractButton>(name)->isEnabled(); }
};

TEST_F(SelectionTest, PressureCurveBFollowsCurveA) {
  Click("cboxEquipPressXducers");
  Click("rbtnEquipXducerAB");
  EXPECT_TRUE(MeasurementFlags.EquipXducerAB);
  // Curve B cannot be checked while curve A is off: the click leaves both the box and the flag
  // unset.
  Click("cboxPressCurveB");
  EXPECT_FALSE(Checked("cboxPressCurveB"));
  EXPECT_FALSE(MeasurementFlags.PressCurveB);
  Click("cboxPressCurveA");
  Click("cboxPeakPressA");
  Click("cboxPressCurveB");
  EXPECT_TRUE(MeasurementFlags.PressCurveB);
  EXPECT_EQ(C<QListWidget>("ListBoxEquipmentList1")->item(0)->text(), "Pressure Tranducers A & B");
  // Unchecking curve A also clears curve B and peak pressure A, and greys peak pressure A.
  Click("cboxPressCurveA");
  EXPECT_FALSE(MeasurementFlags.PressCurveB || MeasurementFlags.PeakPressA);
  EXPECT_FALSE(Enabled("cboxPeakPressA"));
  // Transducer A only greys the channel B parameters.
  Click("rbtnEquipXducerA");
  EXPECT_FALSE(ParamActive[39]);
  EXPECT_FALSE(C<QComboBox>("cbPressFilterB")->isEnabled());
  EXPECT_TRUE(ParamActive[27]);
}

TEST_F(SelectionTest, TwoScreensGreyProofDifference) {
  // Two screens untick and grey proof difference and switch to picture 5, which shows the same
  // 3.00 ft distance.
  Click("rbtnEquipTwoScreens");
  EXPECT_FALSE(Checked("cboxProofDifference"));
  EXPECT_FALSE(Enabled("cboxProofDifference"));
  EXPECT_EQ(EquipmentPicture, 5);
  EXPECT_EQ(form->Controls.NotebookEquipment1->currentIndex(), 5);
  EXPECT_EQ(C<QLabel>("LabelEquip5MuzToScr1")->text(), " 3.00 ft ");
  // Going back to three screens re-enables proof difference but does not tick it again.
  Click("rbtnEquipThreeScreens");
  EXPECT_TRUE(Enabled("cboxProofDifference"));
  EXPECT_FALSE(Checked("cboxProofDifference"));
}

TEST_F(SelectionTest, BurstSelection) {
  // Transducers are ticked first so the test can show that the burst selection clears them.
  Click("cboxEquipPressXducers");
  Click("cboxBurstRateOfFire");
  Click("cboxBurstInstVelocity");
  EXPECT_TRUE(MeasurementFlags.BurstRateOfFire && MeasurementFlags.BurstInstVelocity);
  EXPECT_FALSE(MeasurementFlags.EquipPressXducers || MeasurementFlags.EquipThreeScreens ||
               MeasurementFlags.InstrumentalVelocity || MeasurementFlags.ProofDifference);
  for (const char* grey : {"cboxEquipPressXducers", "rbtnEquipThreeScreens", "cboxEquipAcousticTarget",
                           "cboxTimeOfDayFired", "cboxInstrumentalVelocity"})
    EXPECT_FALSE(Enabled(grey)) << grey;
  // The burst allows 400 shots instead of the default 20, and its rate column is the last column.
  EXPECT_EQ(MaxShots, 400);
  EXPECT_EQ(ColumnTable.Title(ColumnTable.ColVel), "Vel13");
  EXPECT_EQ(ColumnTable.ColRate, ColumnTable.ColumnCount);
  SaveSnapshot(form.get(), "mainwindow_selection_burst");
  // Muzzle Screens stays enabled and ends the burst.
  Click("cboxEquipMuzzleScreens");
  EXPECT_FALSE(MeasurementFlags.BurstRateOfFire);
  EXPECT_FALSE(Enabled("cboxBurstInstVelocity"));
  EXPECT_EQ(EquipmentPicture, 0);
  EXPECT_FALSE(ParamActive[2] || ParamActive[3] || ParamActive[5] || ParamActive[6]);
}

TEST_F(SelectionTest, MeasurementThatDoesNotFitIsRefused) {
  // Transducers A and B plus the acoustic target fill much of the printout, so adding the boxes
  // below in order must run out of room at some box.
  Click("cboxEquipPressXducers");
  Click("rbtnEquipXducerAB");
  Click("cboxEquipAcousticTarget");
  ui.answers = {MsgResult::Ok};
  const char* boxes[] = {"cboxTimeOfDayFired",       "cboxTargetCoordinates", "cboxTimeOfFlight",
                         "cboxBallisticCoefficient", "cboxDownrangeVelocity", "cboxPressCurveA",
                         "cboxPeakPressA",           "cboxTimeToPeakA",       "cboxRiseTimeA",
                         "cboxAreaUnderCurveA",      "cboxPressCurveB",       "cboxPeakPressB",
                         "cboxTimeToPeakB",          "cboxRiseTimeB",         "cboxAreaUnderCurveB"};
  const char* refused = nullptr;
  TMeasurementFlags before;
  for (const char* b : boxes) {
    // The flags are saved before each click so the refused click can be compared with the state
    // just before it.
    before = MeasurementFlags;
    Click(b);
    if (!ui.shown.empty()) {
      refused = b;
      break;
    }
  }
  ASSERT_NE(refused, nullptr) << "every measurement fitted";
  EXPECT_EQ(ui.shown[0].text, "Not enough room on printout for this meassurement");
  EXPECT_EQ(ui.shown[0].kind, MsgKind::Error);
  EXPECT_FALSE(Checked(refused));
  // The refusal must undo everything the click would have changed, leaving the flags and the
  // column table in agreement.
  EXPECT_TRUE(MeasurementFlags == before) << refused;  // every other flag as it was
  EXPECT_TRUE(ColumnTableConsistent(ColumnTable));
}

TEST_F(SelectionTest, ModifyModeLocksTheEquipment) {
  ModifyMode = true;
  // RefreshSetup applies ModifyMode, greying every equipment choice and the burst option.
  form->RefreshSetup();
  for (const char* name :
       {"cboxEquipPressXducers", "rbtnEquipXducerA", "rbtnEquipXducerAB", "cboxEquipMuzzleScreens",
        "rbtnEquipTwoScreens", "rbtnEquipThreeScreens", "cboxEquipAcousticTarget", "cboxBurstRateOfFire"})
    EXPECT_FALSE(Enabled(name)) << name;
  Click("cboxInstrumentalVelocity");
  // Proof difference stays greyed in modify mode even after instrumental velocity is clicked.
  EXPECT_FALSE(Enabled("cboxProofDifference"));
}

// --- Parameter entry

class EntryTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    CopySettings();
    Start();
    form->EnableSetupEdits(true);
    form->RefreshParameterPage();
    // The window is made active so that focus changes are delivered and the exit checks run.
    QApplication::setActiveWindow(form.get());
  }
  // Types the text into the edit and leaves it for the next edit.
  void Enter(const char* edit, const QString& text, const char* next = "EditOperator") {
    auto* e = C<QLineEdit>(edit);
    e->setFocus();
    QApplication::processEvents();
    e->setText(text);
    // Moving the focus with TabFocusReason triggers the exit check of the edit being left; the
    // extra event passes let that check and anything it posts finish.
    C<QLineEdit>(next)->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QApplication::processEvents();
  }
};

TEST_F(EntryTest, EnableSetupEditsSwitchesTheModes) {
  EXPECT_TRUE(C<QLineEdit>("EditTestName")->isEnabled());
  EXPECT_TRUE(C<QPlainTextEdit>("MemoLoadNote")->isEnabled());
  EXPECT_TRUE(C<QToolButton>("sbnViewPrintout1")->isHidden());
  EXPECT_TRUE(C<QToolButton>("sbnViewEquipment4")->isHidden());
  form->EnableSetupEdits(false);
  EXPECT_FALSE(C<QComboBox>("cbPressFilterA")->isEnabled());
  EXPECT_FALSE(C<QToolButton>("sbnViewPrintout7")->isHidden());
}

TEST_F(EntryTest, ExitFormatsAndRenewsThePicture) {
  Enter("EditMuzlToScr1", "  12.345  ");
  // Leaving the edit trims the blanks and rounds to two decimals, and the equipment picture label
  // follows.
  EXPECT_EQ(Text("EditMuzlToScr1"), "12.35");
  EXPECT_EQ(C<QLabel>("LabelEquip1MuzToScr1")->text(), " 12.35 ft ");
  Enter("EditHumidity", "");
  // An empty humidity is replaced by 50.0 instead of being refused.
  EXPECT_EQ(Text("EditHumidity"), "50.0");
  C<QLineEdit>("EditTestGroup")->setText("5");
  Enter("EditTestName", "  New Test ");
  EXPECT_EQ(Text("EditTestName"), "New Test");
  // Leaving the test name with a new name sets the group back to 0.
  EXPECT_EQ(Text("EditTestGroup"), "0");
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(EntryTest, FailedEntryShowsTheBoxAndKeepsTheFocus) {
  ui.answers = {MsgResult::Ok};
  Enter("EditHumidity", " 101 ");
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(
      ui.shown[0].text,
      "  <<< Range Error >>>\r\n\r\nMinumum Value:  0.0 %\r\nMaximum Value:  100.0 %\r\nError No: 0024");
  // A refused entry is trimmed but not formatted, and the focus goes back to it.
  EXPECT_EQ(Text("EditHumidity"), "101");
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), C<QLineEdit>("EditHumidity"));
  // Leaving it again checks again, until the entry passes.
  ui.answers = {MsgResult::Ok};
  // Leaving the edit again runs the check again and shows a second box.
  C<QLineEdit>("EditOperator")->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(ui.shown.size(), 2u);
  QApplication::processEvents();
  Enter("EditHumidity", "55", "EditOperator");
  EXPECT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(Text("EditHumidity"), "55.0");
  EXPECT_EQ(QApplication::focusWidget(), C<QLineEdit>("EditOperator"));
  // A name of blanks has length 0.
  ui.answers = {MsgResult::Ok};
  // Blanks trim to an empty name, which fails the length check.
  Enter("EditGunName", "   ", "EditMfgModel");
  ASSERT_EQ(ui.shown.size(), 3u);
  EXPECT_NE(ui.shown[2].text.find("Length Error"), std::string::npos);
}

TEST_F(EntryTest, FocusReturningToAFailedEntryChecksNothingOnItsWay) {
  // Two values out of their limits (a template read under narrower limits, say). Leaving the
  // first for the second shows one box and puts the focus back; the second, which the operator
  // never left, is not checked on the focus's way back.
  struct Case {
    const char* next;
    bool mouse;
  };
  // The focus leaves the humidity edit by Tab to altitude, by a mouse click on altitude, and by a
  // mouse click on the test name; each must give one box and leave the other edits unchecked.
  const Case cases[] = {{"EditAltitude", false}, {"EditAltitude", true}, {"EditTestName", true}};
  for (const Case& c : cases) {
    ui.shown.clear();
    ui.answers = {MsgResult::Ok};
    C<QLineEdit>("EditTestGroup")->setText("5");
    C<QLineEdit>("EditAltitude")->setText("99999");
    auto* humidity = C<QLineEdit>("EditHumidity");
    humidity->setFocus();
    QApplication::processEvents();
    humidity->setText("200");
    if (c.mouse)
      QTest::mouseClick(C<QLineEdit>(c.next), Qt::LeftButton);
    else
      QTest::keyClick(humidity, Qt::Key_Tab);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(ui.shown.size(), 1u) << c.next;
    EXPECT_EQ(QApplication::focusWidget(), humidity) << c.next;
    // The group would be reset to 0 if the test name's exit check had run.
    EXPECT_EQ(Text("EditTestGroup"), "5") << c.next;  // the test name was never left
    EXPECT_EQ(Text("EditAltitude"), "99999") << c.next;
    // The entry mended, the operator moves on as usual.
    humidity->setText("45");
    C<QLineEdit>("EditOperator")->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(Text("EditHumidity"), "45.0");
    EXPECT_EQ(ui.shown.size(), 1u) << c.next;
  }
}

TEST_F(EntryTest, DisplayModeChecksOnlyTheEditTheFocusLeaves) {
  // A value out of its limits further down the page, which the operator never entered, and the
  // focus in the humidity (a command by its shortcut leaves the focus where it is).
  C<QLineEdit>("EditBC")->setText("9");
  auto* humidity = C<QLineEdit>("EditHumidity");
  humidity->setFocus();
  QApplication::processEvents();
  humidity->setText("55");
  form->EnableSetupEdits(false);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_EQ(Text("EditHumidity"), "55.0");  // the edit left was checked, once
  EXPECT_EQ(Text("EditBC"), "9");
  EXPECT_FALSE(humidity->isEnabled());

  // A failing entry left so: its box, and no focus to go back to. Later exits are checked as
  // usual.
  form->EnableSetupEdits(true);
  humidity->setFocus();
  QApplication::processEvents();
  humidity->setText("200");
  ui.answers = {MsgResult::Ok};
  // The failing humidity entry shows its box while edits are turned off, and no focus is put back.
  form->EnableSetupEdits(false);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  EXPECT_EQ(ui.shown.size(), 1u);
  form->EnableSetupEdits(true);
  humidity->setText("55");
  auto* altitude = C<QLineEdit>("EditAltitude");
  altitude->setFocus();
  QApplication::processEvents();
  altitude->setText("99999");
  ui.answers = {MsgResult::Ok};
  // Altitude holds 99999 and the focus moves from it to humidity, so only altitude's check runs,
  // and the focus returns to altitude.
  QTest::mouseClick(humidity, Qt::LeftButton);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  EXPECT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(QApplication::focusWidget(), altitude);
}

TEST_F(EntryTest, ValidateSetupBeforeATest) {
  std::string message;
  EXPECT_TRUE(form->ValidateSetup(message));
  // The B.C. of 3 is refused together with this time base. Validation also moves the up-down to
  // position 10 and sets FileErrorState to 1.
  C<QLineEdit>("EditTimeBase")->setText("4");
  C<QLineEdit>("EditBC")->setText("3");
  EXPECT_FALSE(form->ValidateSetup(message));
  EXPECT_EQ(message, "B.C. out of range");
  EXPECT_EQ(form->Controls.UpDownTimeBase->Position(), 10);
  EXPECT_EQ(FileErrorState, 1);
}

TEST_F(EntryTest, TimeBaseSelector) {
  // The up-down is greyed without pressure transducers, so it is enabled directly to step it.
  form->Controls.UpDownTimeBase->setEnabled(true);  // greyed without pressure transducers
  form->Controls.UpDownTimeBase->StepUp();
  EXPECT_EQ(Text("EditTimeBase"), "4");
  form->Controls.UpDownTimeBase->StepUp();
  EXPECT_EQ(Text("EditTimeBase"), "2");  // 15 without the 8 ms scale
  // With EightMsAllowed, one step down and one step up from 2 land on 8 instead of coming back to
  // 2.
  EightMsAllowed = true;
  form->Controls.UpDownTimeBase->StepDown();
  form->Controls.UpDownTimeBase->StepUp();
  EXPECT_EQ(Text("EditTimeBase"), "8");
}

TEST_F(EntryTest, StampSetupDateUsesTheSettingsFormat) {
  // The date edit follows Settings.DateFormat, and the fixture's fixed clock supplies both the
  // date and the time.
  Settings.DateFormat = "dd.mm.yyyy";
  form->StampSetupDate();
  EXPECT_EQ(Text("EditDate"), "05.03.2024");
  EXPECT_EQ(Text("EditTime"), "14:07");
  EXPECT_EQ(ShownTestDate, MainFormTestNow());
}

}  // namespace
