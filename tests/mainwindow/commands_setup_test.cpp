// The setup menu on the main window: template editing and loading, the steps and Finish with its
// collision questions, modifying a stored test, gun and load storage, the dialogs and pictures of
// the parameter page.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <deque>

#include "AbosPres.h"
#include "Ballistics.h"
#include "Calculators.h"
#include "CommandsFixture.h"
#include "DragTables.h"
#include "DragTbl.h"
#include "MainWindowState.h"
#include "ParameterValues.h"
#include "RecordListing.h"
#include "TemplateValues.h"
#include "UpDown.h"
#include "WetBulb.h"

namespace {

class SetupCommandsTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    StartOn({{"AllowTestEdit", "True"}});
  }
  void Type(const char* edit, const QString& text) { C<QLineEdit>(edit)->setText(text); }
  // Edit the current template up to the parameter page.
  void ToParameters() {
    Action("EditCurrent")->trigger();
    QTest::mouseClick(C<QPushButton>("bbnMeasurementsNext"), Qt::LeftButton);
    ASSERT_EQ(form->Controls.NotebookTools->currentIndex(), TPrjMainForm::kEnterParametersTools);
  }
  void Finish() { QTest::mouseClick(C<QPushButton>("bbnParamFinish"), Qt::LeftButton); }
  bool OnMainScreen() {
    return form->Controls.NotebookTools->currentIndex() == TPrjMainForm::kMainScreen &&
           form->Controls.NotebookSetup->currentIndex() == 0;
  }
};

constexpr const char* kSaved = "Test record saved.\r\n\r\nNo errors reported.";

TEST_F(SetupCommandsTest, TemplateStepsAndFinishAppendTheTemplate) {
  QTest::mouseClick(C<QPushButton>("bbnSetup1"), Qt::LeftButton);
  EXPECT_TRUE(form->Controls.PopupMenuSetup->isVisible());
  EXPECT_TRUE(Action("Modifyatest1")->isVisible());
  form->Controls.PopupMenuSetup->close();

  Action("EditCurrent")->trigger();
  EXPECT_EQ(form->Controls.NotebookTools->currentIndex(), TPrjMainForm::kPickMeasurementsTools);
  EXPECT_EQ(form->Controls.NotebookSetup->currentIndex(), 1);
  EXPECT_FALSE(C<QPushButton>("bbnMeasurementsBack")->isEnabled());
  EXPECT_EQ(form->windowTitle(), "Quellon -- Main Display:  Setup Testing Template");
  EXPECT_TRUE(C<QLineEdit>("EditTestName")->isEnabled());
  EXPECT_EQ(Text("EditTestGroup"), "0");
  SaveSnapshot(form.get(), "commands_setup_measurements");

  QTest::mouseClick(C<QPushButton>("bbnMeasurementsNext"), Qt::LeftButton);
  EXPECT_EQ(form->Controls.NotebookTools->currentIndex(), TPrjMainForm::kEnterParametersTools);
  EXPECT_EQ(form->Controls.NotebookSetup->currentIndex(), 0);
  SaveSnapshot(form.get(), "commands_setup_parameters");
  QTest::mouseClick(C<QPushButton>("bbnParamBack"), Qt::LeftButton);
  EXPECT_EQ(form->Controls.NotebookTools->currentIndex(), TPrjMainForm::kPickMeasurementsTools);
  EXPECT_EQ(form->Controls.NotebookSetup->currentIndex(), 1);
  QTest::mouseClick(C<QPushButton>("bbnMeasurementsNext"), Qt::LeftButton);

  // One character is refused before any file access; two are enough.
  Type("EditTestName", "R");
  ui.answers = {MsgResult::Ok};
  Finish();
  EXPECT_EQ(TakeBoxes(),
            (std::vector<std::string>{"The test template must have a unique name\r\nof at least two "
                                      "characters in length."}));
  EXPECT_FALSE(FileExists(Settings.TestFile));
  Type("EditTestName", "Rifle Lot 7");
  Type("EditOperator", "J. Hale");
  ui.answers = {MsgResult::Ok};
  Finish();
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{kSaved}));
  EXPECT_EQ(StoredGroups(Settings.TestFile), (std::vector<std::string>{"Rifle Lot 7|0"}));
  TTestRecord stored;
  ASSERT_TRUE(ReadStored(Settings.TestFile, 1, stored));
  EXPECT_EQ(stored.Operator.text(), "J. Hale");
  EXPECT_EQ(stored.TestDate, MainFormTestNow());
  EXPECT_FALSE(stored.Edited);
  EXPECT_TRUE(OnMainScreen());
  EXPECT_EQ(form->windowTitle(), "Quellon -- Main Display");
  EXPECT_FALSE(C<QLineEdit>("EditTestName")->isEnabled());
}

TEST_F(SetupCommandsTest, FinishOnAnExistingTemplateWithEachAnswer) {
  StoreTemplate("Rifle Lot 7", "Stored Op");
  const std::string before = ReadFileBytes(Settings.TestFile);
  auto finishAs = [&](const char* operatorName, std::deque<MsgResult> answers) {
    ToParameters();
    Type("EditTestName", "rifle lot 7 ");  // the same name to the search
    Type("EditOperator", operatorName);
    ui.answers = std::move(answers);
    Finish();
  };
  const std::string useWithoutSaving =
      "This test template name already exists!\r\n\r\nDo you want to use your changes for testing without "
      "saving "
      "them to the existing test template?";
  const std::string overwrite =
      "This test template name already exists!\r\n\r\nIf authorized to do so, do you want to overwrite the "
      "existing test template?";

  // Yes: the changes stay in the window and the current test, nothing is written.
  finishAs("Window Op", {MsgResult::Yes});
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{useWithoutSaving}));
  EXPECT_EQ(ReadFileBytes(Settings.TestFile), before);
  EXPECT_EQ(CurrentTest.Operator.text(), "Window Op");
  EXPECT_TRUE(OnMainScreen());

  // No, then No: nothing written, the parameter page stays.
  finishAs("Other Op", {MsgResult::No, MsgResult::No});
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{useWithoutSaving, overwrite}));
  EXPECT_EQ(ReadFileBytes(Settings.TestFile), before);
  EXPECT_EQ(form->Controls.NotebookTools->currentIndex(), TPrjMainForm::kEnterParametersTools);
  ui.answers = {MsgResult::No};
  QTest::mouseClick(C<QPushButton>("bbnParamCancel"), Qt::LeftButton);
  TakeBoxes();

  // No, then Yes: the stored template is overwritten in place.
  finishAs("New Op", {MsgResult::No, MsgResult::Yes, MsgResult::Ok});
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{useWithoutSaving, overwrite, kSaved}));
  EXPECT_EQ(StoredGroups(Settings.TestFile), (std::vector<std::string>{"rifle lot 7|0"}));
  TTestRecord stored;
  ASSERT_TRUE(ReadStored(Settings.TestFile, 1, stored));
  EXPECT_EQ(stored.Operator.text(), "New Op");
}

// Answers the old test file converter each time it opens, in turn: declines it (false) or
// converts and closes (true). `shown` counts its openings.
class ConverterAnswers {
 public:
  explicit ConverterAnswers(std::deque<bool> convert) : convert_(std::move(convert)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start(5);
  }
  int shown = 0;

 private:
  void Poll() {
    auto* c = qobject_cast<TfrmFileConvert*>(QApplication::activeModalWidget());
    if (!c || c == last_) return;
    // Once its first activation has named the backup.
    if (c->findChild<QLineEdit*>("EditCurrentFile")->text().isEmpty()) return;
    last_ = c;
    ++shown;
    const bool convert = !convert_.empty() && convert_.front();
    if (!convert_.empty()) convert_.pop_front();
    if (convert) QTest::mouseClick(c->findChild<QPushButton*>("bbnOK"), Qt::LeftButton);
    QTest::mouseClick(c->findChild<QPushButton*>("bbnCancel"), Qt::LeftButton);
  }
  std::deque<bool> convert_;
  QPointer<TfrmFileConvert> last_;
  QTimer poll_;
};

TEST_F(SetupCommandsTest, FinishOnATestFileItCannotSearchWritesNothing) {
  // The test file still has the old format and holds the template.
  auto old = std::make_unique<TOldTestRecord>();
  old->FileID.assign("TestQLNP10");
  old->TestName.assign("Rifle Lot 7");
  const auto bytes = RecordBytes(*old);
  const std::string oldFile(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  Settings.TestFile = folder / "old.qln";
  WriteFileBytes(Settings.TestFile, oldFile);
  // The conversion declined, then accepted when it is offered again.
  ConverterAnswers converter({false, true});
  ToParameters();
  Type("EditTestName", "Rifle Lot 7");
  ui.answers = {MsgResult::Ok};
  Finish();
  // The search could not look into the file: nothing is written (before, the template was
  // appended to the file just converted, beside the one it held already).
  EXPECT_EQ(converter.shown, 1);
  EXPECT_EQ(TakeBoxes(),
            (std::vector<std::string>{"Error reported while saving record.\r\n\r\nError Code: 16"}));
  EXPECT_TRUE(ReadFileBytes(Settings.TestFile) == oldFile) << "the test file was changed";
  EXPECT_EQ(form->Controls.NotebookTools->currentIndex(), TPrjMainForm::kEnterParametersTools);

  // Converted at the next Finish, the stored template is found and the operator asked.
  ui.answers = {MsgResult::Ok, MsgResult::Yes};
  Finish();
  EXPECT_EQ(converter.shown, 2);
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 2u);  // the conversion's success and the first template question
  EXPECT_EQ(boxes[1].substr(0, 39), "This test template name already exists!");
  EXPECT_EQ(StoredGroups(Settings.TestFile), (std::vector<std::string>{"Rifle Lot 7|0"}));
}

TEST_F(SetupCommandsTest, CancelRestoresOnRequestAndNextNeedsAMeasurement) {
  const std::string name = Text("EditTestName");
  Action("EditCurrent")->trigger();
  // No measurement at all: Next refuses.
  for (const char* box : {"cboxInstrumentalVelocity", "cboxProofDifference"}) {
    auto* b = C<QAbstractButton>(box);
    if (b->isChecked()) QTest::mouseClick(b, Qt::LeftButton);
  }
  ui.answers = {MsgResult::Ok};
  QTest::mouseClick(C<QPushButton>("bbnMeasurementsNext"), Qt::LeftButton);
  EXPECT_EQ(TakeBoxes(),
            (std::vector<std::string>{"At least one measurement must be selected\r\nor else there's "
                                      "nothing to test."}));
  EXPECT_EQ(form->Controls.NotebookTools->currentIndex(), TPrjMainForm::kPickMeasurementsTools);
  QTest::mouseClick(C<QAbstractButton>("cboxInstrumentalVelocity"), Qt::LeftButton);
  QTest::mouseClick(C<QPushButton>("bbnMeasurementsNext"), Qt::LeftButton);
  Type("EditTestName", "Changed Name");
  // Yes restores the setup as it was when the pages opened.
  ui.answers = {MsgResult::Yes};
  QTest::mouseClick(C<QPushButton>("bbnParamCancel"), Qt::LeftButton);
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Do you want to restore prior settings and values?"}));
  EXPECT_EQ(Text("EditTestName"), name);
  EXPECT_TRUE(MeasurementFlags.ProofDifference);
  EXPECT_TRUE(OnMainScreen());
  EXPECT_FALSE(C<QLineEdit>("EditTestName")->isEnabled());
  // No keeps the window as it is.
  ToParameters();
  Type("EditTestName", "Kept Name");
  ui.answers = {MsgResult::No};
  QTest::mouseClick(C<QPushButton>("bbnParamCancel"), Qt::LeftButton);
  TakeBoxes();
  EXPECT_EQ(Text("EditTestName"), "Kept Name");
}

TEST_F(SetupCommandsTest, LoadATemplateShowsItOnTheMainScreen) {
  StoreTemplate("Pistol Lot 2", "Loaded Op");
  OnBrowser([](TDataDirForm& b) { PickOne(b, "Pistol Lot 2"); });
  Action("pmLoadTemplate")->trigger();
  EXPECT_EQ(Text("EditTestName"), "Pistol Lot 2");
  EXPECT_EQ(Text("EditOperator"), "Loaded Op");
  EXPECT_TRUE(OnMainScreen());
  EXPECT_FALSE(C<QLineEdit>("EditTestName")->isEnabled());
  // A cancelled browser leaves the window alone.
  Type("EditOperator", "Unchanged");
  OnBrowser([](TDataDirForm& b) { CancelBrowser(b); });
  Action("pmLoadTemplate")->trigger();
  EXPECT_EQ(Text("EditOperator"), "Unchanged");
}

TEST_F(SetupCommandsTest, ModifyATestOverwritesItInPlaceAndRedatesIt) {
  StoreGroup("Lot A", 1, 3);
  const int record = StoreGroup("Lot A", 2, 4);
  StoreGroup("Lot B", 1, 2);
  TTestRecord before;
  ASSERT_TRUE(ReadStored(Settings.TestFile, record, before));
  const TDateTime later = EncodeDateTime(2024, 6, 1, 9, 30, 0);
  SetMainWindowClock([] { return EncodeDateTime(2024, 6, 1, 9, 30, 0); });

  OnBrowser([](TDataDirForm& b) { PickOne(b, "Lot A", 2); });
  Action("Modifyatest1")->trigger();
  EXPECT_TRUE(ModifyMode);
  EXPECT_EQ(form->windowTitle(), "Quellon -- Main Display:  Modify Existing Test");
  EXPECT_EQ(Text("EditTestName"), "Lot A");
  EXPECT_EQ(Text("EditTestGroup"), "2");
  EXPECT_FALSE(C<QPushButton>("bbnMeasurementsBack")->isEnabled());
  QTest::mouseClick(C<QPushButton>("bbnMeasurementsNext"), Qt::LeftButton);
  // The names, the date and the time base are locked; the rest can be changed.
  for (const char* locked : {"EditTestName", "EditTestGroup", "EditGunName", "sbnGunName", "EditLoadName",
                             "sbnLoadName", "EditDate", "EditTime", "EditTimeBase", "UpDownTimeBase"})
    EXPECT_FALSE(C<QWidget>(locked)->isEnabled()) << locked;
  EXPECT_TRUE(C<QLineEdit>("EditOperator")->isEnabled());
  Type("EditOperator", "Second Op");
  ui.answers = {MsgResult::Ok};
  Finish();
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{kSaved}));
  EXPECT_FALSE(ModifyMode);
  // In place: same record, same shots, the new operator, edited and dated now.
  EXPECT_EQ(StoredGroups(Settings.TestFile), (std::vector<std::string>{"Lot A|1", "Lot A|2", "Lot B|1"}));
  TTestRecord after;
  ASSERT_TRUE(ReadStored(Settings.TestFile, record, after));
  EXPECT_EQ(after.Operator.text(), "Second Op");
  EXPECT_EQ(after.ShotCount, 4);
  EXPECT_EQ(after.Normal.Channels[2][3], before.Normal.Channels[2][3]);
  EXPECT_TRUE(after.Edited);
  EXPECT_EQ(after.TestDate, later);
  // The equipment is locked only while the test is modified: the next setup may change it
  // (before, it stayed greyed, "Muzzle Screens" for the rest of the run).
  const char* equipment[] = {"cboxEquipPressXducers", "cboxEquipMuzzleScreens",  "rbtnEquipTwoScreens",
                             "rbtnEquipThreeScreens", "cboxEquipAcousticTarget", "cboxBurstRateOfFire"};
  auto equipmentFree = [&](const char* when) {
    for (const char* name : equipment) EXPECT_TRUE(C<QWidget>(name)->isEnabled()) << name << " " << when;
  };
  equipmentFree("after Finish");

  // Shown again, the group reads "Test Edit:".
  OnBrowser([](TDataDirForm& b) { PickOne(b, "Lot A", 2); });
  Action("Modifyatest1")->trigger();
  EXPECT_EQ(C<QLabel>("LabelDateEdit")->text(), "Test Edit:");
  for (const char* name : equipment) EXPECT_FALSE(C<QWidget>(name)->isEnabled()) << name;
  ui.answers = {MsgResult::No};
  QTest::mouseClick(C<QPushButton>("bbnMeasurementsCancel"), Qt::LeftButton);
  TakeBoxes();
  EXPECT_FALSE(ModifyMode);
  equipmentFree("after Cancel");
}

TEST_F(SetupCommandsTest, ModifyOfATestThatIsGoneStopsWith0013) {
  StoreGroup("Lot A", 1, 3);
  OnBrowser([](TDataDirForm& b) { PickOne(b, "Lot A", 1); });
  Action("Modifyatest1")->trigger();
  QTest::mouseClick(C<QPushButton>("bbnMeasurementsNext"), Qt::LeftButton);
  // The file changes under the window.
  const std::string moved = Settings.TestFile + ".moved";
  std::filesystem::rename(Settings.TestFile, moved);
  ui.answers = {MsgResult::Ok};
  Finish();
  EXPECT_EQ(TakeBoxes(),
            (std::vector<std::string>{"Couldn't locate the test you are editing.\r\nError No: 0013"}));
  EXPECT_FALSE(ModifyMode);
  EXPECT_TRUE(OnMainScreen());
  EXPECT_FALSE(FileExists(Settings.TestFile));
}

TEST_F(SetupCommandsTest, TheEightMsScaleIsLimitedUnlessAllowed) {
  C<QLineEdit>("EditTimeBase")->setText("8");
  form->Controls.UpDownTimeBase->SetPosition(15);
  QTest::mouseClick(C<QPushButton>("bbnSetup1"), Qt::LeftButton);
  form->Controls.PopupMenuSetup->close();
  Action("EditCurrent")->trigger();
  EXPECT_EQ(Text("EditTimeBase"), "4");
  EXPECT_EQ(form->Controls.UpDownTimeBase->Max(), 10);
  EXPECT_EQ(form->Controls.UpDownTimeBase->Position(), 10);
}

TEST_F(SetupCommandsTest, SaveAGunOverAnExistingOneAsksFirst) {
  auto save = [&](std::deque<MsgResult> answers) {
    QTest::mouseClick(C<QToolButton>("sbnGunName"), Qt::LeftButton);
    EXPECT_TRUE(LoadSaveGun);
    EXPECT_TRUE(form->Controls.PopupMenuLoadSave->isVisible());
    form->Controls.PopupMenuLoadSave->close();
    ui.answers = std::move(answers);
    Action("pmSave")->trigger();
  };
  ToParameters();
  Type("EditGunName", "B");
  save({MsgResult::Ok});
  EXPECT_EQ(TakeBoxes(),
            (std::vector<std::string>{"The Gun template must have a unique name\r\nof at least two "
                                      "characters in length"}));
  Type("EditGunName", "Barrel 22");
  Type("EditCaliber", ".22 LR");
  save({MsgResult::Ok});
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Gun template saved.\r\n\r\nNo errors reported."}));
  ASSERT_TRUE(FindGunRecord(Settings.GunFile, "Barrel 22"));
  const std::string before = ReadFileBytes(Settings.GunFile);

  const std::string exists =
      "This gun template name already exists!\r\n\r\nDo you want to overwrite existing template?";
  Type("EditCaliber", ".22 WMR");
  save({MsgResult::No});
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{exists}));
  EXPECT_EQ(ReadFileBytes(Settings.GunFile), before);
  save({MsgResult::Yes, MsgResult::Ok});
  EXPECT_EQ(TakeBoxes(),
            (std::vector<std::string>{exists, "Gun template saved.\r\n\r\nNo errors reported."}));
  EXPECT_EQ(LastGunRecord(Settings.GunFile), FoundRecord);
  ASSERT_TRUE(ReadGunRecord(Settings.GunFile, FoundRecord));
  EXPECT_EQ(CurrentGun.Caliber.text(), ".22 WMR");

  // Loading it back through the browser.
  Type("EditCaliber", "");
  Type("EditGunName", "Other");
  OnBrowser([](TDataDirForm& b) { PickOne(b, "Barrel 22"); });
  Action("pmLoad")->trigger();
  EXPECT_EQ(Text("EditGunName"), "Barrel 22");
  EXPECT_EQ(Text("EditCaliber"), ".22 WMR");
}

TEST_F(SetupCommandsTest, SaveALoadAndAFileThatCannotBeRead) {
  ToParameters();
  Type("EditLoadName", "Match 168");
  QTest::mouseClick(C<QToolButton>("sbnLoadName"), Qt::LeftButton);
  EXPECT_FALSE(LoadSaveGun);
  form->Controls.PopupMenuLoadSave->close();
  ui.answers = {MsgResult::Ok};
  Action("pmSave")->trigger();
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Load template saved.\r\n\r\nNo errors reported."}));
  // A load file that is no load file: the load is not saved (0015).
  WriteFileBytes(Settings.LoadFile, std::string(kLoadRecordSize, 'x'));
  ui.answers = {MsgResult::Abort};
  Action("pmSave")->trigger();
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Errors trying to access load file:\r\n" + Settings.LoadFile +
                          "\r\nThe Load template is NOT saved!\r\nError No: 0015");
}

TEST_F(SetupCommandsTest, DialogsOfTheParameterPageWriteTheirFields) {
  ToParameters();
  // The drag table: G7 chosen, the load takes it.
  WhenModalShown([](QWidget* w) {
    auto* d = qobject_cast<TFormDragTbl*>(w);
    ASSERT_NE(d, nullptr);
    auto* grid = d->findChild<QTableWidget*>("GridDragTbl");
    for (int r = 1; r < grid->rowCount(); ++r)
      if (grid->item(r, 0)->text() == "G7") grid->selectRow(r);
    QTest::mouseClick(d->findChild<QPushButton*>("bbnOK"), Qt::LeftButton);
  });
  QTest::mouseClick(C<QToolButton>("sbnDragTable"), Qt::LeftButton);
  EXPECT_EQ(C<QToolButton>("sbnDragTable")->text(), "G7");
  form->FieldsToLoadRecord();
  EXPECT_EQ(CurrentLoad.DragTable.text(), "G7");

  // The pressure calculator: 29.53 absolute at sea level.
  Type("EditAltitude", "0");
  WhenModalShown([](QWidget* w) {
    auto* d = qobject_cast<TFormAbsoPres*>(w);
    ASSERT_NE(d, nullptr);
    d->findChild<QLineEdit*>("EditAbsolute")->setText("29.53");
    QTest::mouseClick(d->findChild<QPushButton*>("bbnOK"), Qt::LeftButton);
  });
  QTest::mouseClick(C<QToolButton>("sbnCalcBaroPress"), Qt::LeftButton);
  EXPECT_EQ(Text("EditBaroPress"), "29.53");

  // The humidity calculator: equal bulbs.
  Type("EditTemperature", "70.0");
  WhenModalShown([](QWidget* w) {
    auto* d = qobject_cast<TFormWetBulb*>(w);
    ASSERT_NE(d, nullptr);
    d->findChild<QLineEdit*>("EditWetBulb")->setText("70.0");
    QTest::mouseClick(d->findChild<QPushButton*>("bbnOK"), Qt::LeftButton);
  });
  QTest::mouseClick(C<QToolButton>("sbnCalcHumidity"), Qt::LeftButton);
  EXPECT_EQ(Text("EditHumidity"), "100.0");
  EXPECT_TRUE(ui.shown.empty());
}

// In metric units every number field shows a rounded text. Shown and read back without an edit,
// a template keeps every byte: at the start of a group, in a gun or load saved, and in the
// values the calculators take from the window.
class MetricFieldsTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    StartOn({{"UseEnglishUnits", "False"}});
    form->FieldsToTestRecord();
    CurrentTest.TestName.assign("Metric Day");
    CurrentTest.Gun.GunName.assign("Gun 1");
    CurrentTest.Load.LoadName.assign("Load 1");
    SetTemplateValues(CurrentTest);
    shown = CurrentTest;
    form->ShowTestRecord();  // as a template loaded at the start or from the menu
  }
  void SaveNamed(const char* button) {
    QTest::mouseClick(C<QToolButton>(button), Qt::LeftButton);
    form->Controls.PopupMenuLoadSave->close();
    ui.answers = {MsgResult::Ok};
    Action("pmSave")->trigger();
  }
  TTestRecord shown;
};

TEST_F(MetricFieldsTest, ValuesShownAndReadBackKeepTheirBytes) {
  EXPECT_EQ(Text("EditMuzlToScr1"), "0.91");
  EXPECT_EQ(Text("EditAltitude"), "152");
  EXPECT_EQ(Text("EditOffsetPressA"), "0");
  Action("EditCurrent")->trigger();  // reads the fields into the test
  QTest::mouseClick(C<QPushButton>("bbnMeasurementsNext"), Qt::LeftButton);
  form->CheckTestFields();
  form->FieldsToTestRecord();
  EXPECT_EQ(DifferingBytes(CurrentTest, shown), 0u);
  EXPECT_EQ(CurrentTest.Gun.OffsetA, -1.0);

  CurrentGun = shown.Gun;
  SaveNamed("sbnGunName");
  CurrentLoad = shown.Load;
  SaveNamed("sbnLoadName");
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Gun template saved.\r\n\r\nNo errors reported.",
                                                   "Load template saved.\r\n\r\nNo errors reported."}));
  CurrentGun = TGunRecord{};
  CurrentLoad = TLoadRecord{};
  ASSERT_TRUE(FindGunRecord(Settings.GunFile, "Gun 1") && ReadGunRecord(Settings.GunFile, FoundRecord));
  ASSERT_TRUE(FindLoadRecord(Settings.LoadFile, "Load 1") && ReadLoadRecord(Settings.LoadFile, FoundRecord));
  EXPECT_EQ(DifferingBytes(CurrentGun, shown.Gun), 0u);
  EXPECT_EQ(DifferingBytes(CurrentLoad, shown.Load), 0u);

  // The calculators take the altitude and the temperature as stored, and the window stores what
  // they calculate; nothing else changes.
  WhenModalShown([](QWidget* w) {
    EXPECT_EQ(w->findChild<QLineEdit*>("EditAltitude")->text(), "152");
    w->findChild<QLineEdit*>("EditAbsolute")->setText("745.00");
    QTest::mouseClick(w->findChild<QPushButton*>("bbnOK"), Qt::LeftButton);
  });
  QTest::mouseClick(C<QToolButton>("sbnCalcBaroPress"), Qt::LeftButton);
  WhenModalShown([](QWidget* w) {
    EXPECT_EQ(w->findChild<QLineEdit*>("EditDryBulb")->text(), "15.0");
    w->findChild<QLineEdit*>("EditWetBulb")->setText("12.0");
    QTest::mouseClick(w->findChild<QPushButton*>("bbnOK"), Qt::LeftButton);
  });
  QTest::mouseClick(C<QToolButton>("sbnCalcHumidity"), Qt::LeftButton);
  EXPECT_TRUE(ui.shown.empty());
  form->CheckTestFields();
  form->FieldsToTestRecord();
  TTestRecord expected = shown;
  expected.Baro = ComputeRelativePressure(TextToDouble("745.00", 0) * Units.InvCvrtDist4, 500.0);
  expected.Humid = ComputeHumidity(59.0, BulbFahrenheit("12.0"));
  EXPECT_EQ(DifferingBytes(CurrentTest, expected), 0u);
  EXPECT_EQ(Text("EditBaroPress"), FormatParameterValue(10, expected.Baro));

  // An edited field is converted from its text.
  C<QLineEdit>("EditAltitude")->setText("100");
  form->FieldsToTestRecord();
  EXPECT_NEAR(CurrentTest.Alt, 328.084, 1e-3);
}

TEST_F(SetupCommandsTest, PictureButtonsSwitchBetweenPrintoutAndEquipment) {
  EXPECT_EQ(form->Controls.NotebookEquipment1->currentIndex(), EquipmentPicture);
  const int picture = EquipmentPicture;
  QToolButton* view = C<QToolButton>(("sbnViewPrintout" + std::to_string(picture)).c_str());
  QTest::mouseClick(view, Qt::LeftButton);
  EXPECT_EQ(form->Controls.NotebookEquipment1->currentIndex(), 4);
  QTest::mouseClick(C<QToolButton>("sbnViewEquipment4"), Qt::LeftButton);
  EXPECT_EQ(form->Controls.NotebookEquipment1->currentIndex(), picture);
  // Two screens: the two-screen picture of the same equipment.
  MeasurementFlags.EquipThreeScreens = false;
  EquipmentPicture = 1;
  QTest::mouseClick(C<QToolButton>("sbnViewEquipment4"), Qt::LeftButton);
  EXPECT_EQ(form->Controls.NotebookEquipment1->currentIndex(), 5);
}

}  // namespace
