// The Options and Help menus on the main window, and the folder wizard of the setup menu: marks
// from the settings with their normalisation, the report kinds, colours, units notice, export on
// replay, report title, the manual, and the wizard started for real.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "CommandsFixture.h"
#include "Helpers.h"
#include "LoadOptn.h"
#include "QtUserInterface.h"
#include "RptCtrl.h"

namespace {

// Fixture over CommandsTest whose helpers read the report-kind marks of the Options menu beside
// the settings they should mirror, so one expectation compares menu and settings.
class OptionsMenuTest : public CommandsTest {
 protected:
  // The tests rely on this opening to bring the settings into the menu marks and normalise them,
  // so it runs before Checked reads any mark.
  void OpenOptions() {
    QTest::mouseClick(C<QPushButton>("bbnOptions1"), Qt::LeftButton);
    ASSERT_TRUE(form->Controls.PopupMenuOptions->isVisible());
    form->Controls.PopupMenuOptions->close();
  }
  bool Checked(const char* item) { return Action(item)->isChecked(); }
  // Same order as Kinds (Standard, Raw, multi-report) so the two compare field by field.
  TReportKinds Marks() {
    return {Checked("StandardReport"), Checked("RawDataReport"), Checked("LargeSampleReport")};
  }
  TReportKinds Kinds() {
    return {Settings.StandardReport, Settings.RawDataReport, Settings.LargeSampleReport};
  }
};

// Starts with no report kind on and colour indexes 7, 4 and 5, which the expectations below see
// replaced by 0, 9 and 8 once the menu opens.
TEST_F(OptionsMenuTest, OpeningNormalisesTheKindsAndColoursTheMenuOffers) {
  StartOn({{"StandardReport", "False"},
           {"RawDataReport", "False"},
           {"LargeSampleReport", "False"},
           {"ColorPressCurvA", "7"},
           {"ColorPressCurvB", "4"},
           {"ColorHeading", "5"},
           {"PreviewAll", "True"},
           {"AutoOpenTarget", "True"}});
  OpenOptions();
  // No kind on: Standard, switched on.
  EXPECT_EQ(Marks(), (TReportKinds{true, false, false}));
  EXPECT_EQ(Kinds(), (TReportKinds{true, false, false}));
  // Indexes the menu does not offer: curve A black, curve B red, heading grey.
  EXPECT_TRUE(Checked("Black1"));
  EXPECT_EQ(Settings.ColorPressCurvA, 0);
  EXPECT_EQ(CurveColorA, ColorFromIndex(0));
  EXPECT_TRUE(Checked("Red3"));
  EXPECT_EQ(Settings.ColorPressCurvB, 9);
  EXPECT_EQ(CurveColorB, ColorFromIndex(9));
  EXPECT_TRUE(Checked("Gray3"));
  EXPECT_EQ(Settings.ColorHeading, 8);
  EXPECT_EQ(HeadingColor, ColorFromIndex(8));
  // PreviewAll and AutoOpenTarget were set True, so their items are marked; EnglishUnits1 is
  // marked with the default units.
  EXPECT_TRUE(Checked("PreviewAll"));
  EXPECT_FALSE(Checked("ColorPrinter"));
  EXPECT_TRUE(Checked("Targetwindow1"));
  EXPECT_FALSE(Checked("Pressurewindow1"));
  EXPECT_TRUE(Checked("EnglishUnits1"));
  // Without AllowReportTitle the title item stays hidden; ReportTitleLoadLabelsAndHelp turns it on
  // and sees it.
  EXPECT_FALSE(Action("SetReportTitle")->isVisible());

  // Several kinds on (the shipped settings have all three): the first of Standard, Raw,
  // multi-report stays.
  Settings.StandardReport = false;
  // Worked case: Standard off and Raw plus multi-report on, {false, true, true}, becomes {false,
  // true, false} at the next opening.
  Settings.RawDataReport = Settings.LargeSampleReport = true;
  OpenOptions();
  EXPECT_EQ(Kinds(), (TReportKinds{false, true, false}));
  EXPECT_EQ(Marks(), Kinds());

  // The menu as the operator sees it, and its report options.
  QTest::mouseClick(C<QPushButton>("bbnOptions1"), Qt::LeftButton);
  // Lets the popup lay out and paint before its snapshot.
  QApplication::processEvents();
  SaveSnapshot(form->Controls.PopupMenuOptions, "commands_options_menu");
  QMenu* reports = form->Controls.PopupMenuOptions->findChild<QMenu*>("Reportoptions");
  ASSERT_NE(reports, nullptr);
  // Pops the submenu at the menu's top-right corner so its snapshot shows it beside the menu.
  reports->popup(form->Controls.PopupMenuOptions->geometry().topRight());
  QApplication::processEvents();
  SaveSnapshot(reports, "commands_options_report_kinds");
  reports->close();
  form->Controls.PopupMenuOptions->close();
}

// From Standard alone, each click settles on exactly one kind; the table gives the result of
// clicking each item while checked and while unchecked.
TEST_F(OptionsMenuTest, ReportKindClicksFollowTheTable) {
  StartOn();
  OpenOptions();
  ASSERT_EQ(Marks(), (TReportKinds{true, false, false}));
  struct Step {
    const char* item;
    TReportKinds after;
  };
  const Step steps[] = {
      {"StandardReport", {false, false, true}},     // checked Standard -> multi-report
      {"LargeSampleReport", {false, true, false}},  // checked multi-report -> Raw
      {"RawDataReport", {false, false, true}},      // checked Raw -> multi-report
      {"StandardReport", {true, false, false}},     // unchecked Standard -> Standard
      {"RawDataReport", {false, true, false}},      // unchecked Raw -> Raw
      {"LargeSampleReport", {false, false, true}},  // unchecked multi-report -> multi-report
  };
  // Both the mark and the setting are checked at every step, with the item name streamed to
  // identify a failing step.
  for (const Step& s : steps) {
    Action(s.item)->trigger();
    EXPECT_EQ(Marks(), s.after) << s.item;
    EXPECT_EQ(Kinds(), s.after) << s.item;
  }
}

// Each pair maps a menu item to the colour index it stores; the derived colour must equal
// ColorFromIndex of that index.
TEST_F(OptionsMenuTest, ColoursWindowsAndPrintoutOptionsSetTheirSettings) {
  StartOn();
  OpenOptions();
  for (auto [item, index] :
       {std::pair{"Green3", 2}, {"Olive3", 3}, {"Teal3", 6}, {"Yellow3", 11}, {"White3", 15}, {"Gray3", 8}}) {
    Action(item)->trigger();
    EXPECT_EQ(Settings.ColorHeading, index) << item;
    EXPECT_EQ(HeadingColor, ColorFromIndex(index)) << item;
  }
  for (auto [item, index] : {std::pair{"Blue1", 12}, {"Green1", 2}, {"Red1", 9}, {"Black1", 0}}) {
    Action(item)->trigger();
    EXPECT_EQ(Settings.ColorPressCurvA, index) << item;
    EXPECT_EQ(CurveColorA, ColorFromIndex(index)) << item;
  }
  for (auto [item, index] : {std::pair{"Blue3", 12}, {"Green4", 2}, {"Black3", 0}, {"Red3", 9}}) {
    Action(item)->trigger();
    EXPECT_EQ(Settings.ColorPressCurvB, index) << item;
    EXPECT_EQ(CurveColorB, ColorFromIndex(index)) << item;
  }
  // Compared against the value before the trigger, so the check holds whatever StartOn left in
  // AutoOpenPressure.
  const bool pressure = Settings.AutoOpenPressure;
  Action("Pressurewindow1")->trigger();
  EXPECT_EQ(Settings.AutoOpenPressure, !pressure);
  // Two triggers in a row, and the setting must end off.
  Action("Summarywindow1")->trigger();
  Action("Summarywindow1")->trigger();
  EXPECT_EQ(Settings.AutoOpenSummary, false);
  // Pointers into Settings let one loop check that each item flips its own bool and that its mark
  // then matches.
  for (auto [item, setting] : {std::pair{"ColorPrinter", &Settings.ColorPrint},
                               {"Maximizepreview", &Settings.PreviewMaximized},
                               {"PreviewAll", &Settings.PreviewAll},
                               {"ShowCenter", &Settings.ShowGroupCenter},
                               {"SolidHoles", &Settings.FillBulletHoles},
                               {"AlternateFont", &Settings.UseAltFont}}) {
    const bool before = *setting;
    Action(item)->trigger();
    EXPECT_EQ(*setting, !before) << item;
    EXPECT_EQ(Checked(item), *setting) << item;
  }
  // None of these items shows a message box.
  EXPECT_TRUE(ui.shown.empty());
}

// EnglishInEffect is asserted first, so the English click is the case with no change of units.
TEST_F(OptionsMenuTest, TheUnitsNoticeComesOnlyForTheOtherUnits) {
  StartOn();
  ASSERT_TRUE(EnglishInEffect);
  OpenOptions();
  Action("EnglishUnits1")->trigger();
  EXPECT_TRUE(ui.shown.empty());
  // One Ok queued for the one box expected.
  ui.answers = {MsgResult::Ok};
  Action("MetricUnits1")->trigger();
  EXPECT_EQ(TakeBoxes(),
            (std::vector<std::string>{"The change from English to Metric units occurs only after you "
                                      "close and restart the Quellon program."}));
  EXPECT_FALSE(Settings.UseEnglishUnits);
  // Silent although the stored setting had become Metric, since English is still the unit in
  // effect for this run.
  Action("EnglishUnits1")->trigger();
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_TRUE(Settings.UseEnglishUnits);
  // The units of this run stay until the restart.
  EXPECT_EQ(C<QLabel>("Label15")->text(), "feet");
}

// Enabling needs an auto report or export option, and with the report option on its folder must
// exist; only then does the setting turn on.
TEST_F(OptionsMenuTest, ExportOnReplayNeedsAnOutputWithItsFolder) {
  const std::string reports = folder / "reports/";
  StartOn();
  const std::string none =
      "First select the Auto save report and/or the Auto export data options in the Setup menu";
  ui.answers = {MsgResult::Ok};
  // First trigger with neither auto option set.
  Action("EnableExportOnReplay")->trigger();
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{none}));
  EXPECT_FALSE(Settings.EnableExportOnReplay);
  // The wizard's keys as it writes them: a report folder that does not exist yet.
  CopySettings({{"Auto Generate Report", "True"}, {"Auto Report Folder", reports}});
  ui.answers = {MsgResult::Ok};
  Action("EnableExportOnReplay")->trigger();
  EXPECT_EQ(TakeBoxes(),
            (std::vector<std::string>{"Auto save report is selected but the specified folder does not "
                                      "exist.\r\nFix using Auto save report option in the Setup menu."}));
  EXPECT_FALSE(Settings.EnableExportOnReplay);
  // Creating the folder is the only change between the refused trigger and the accepted one.
  std::filesystem::create_directories(reports);
  Action("EnableExportOnReplay")->trigger();
  EXPECT_TRUE(Settings.EnableExportOnReplay);
  OpenOptions();
  EXPECT_TRUE(Checked("EnableExportOnReplay"));
  // Off again without a word, even when the folder is gone; the mark follows the folder.
  std::filesystem::remove_all(reports);
  // Here the setting stays true while the mark shows false, because the mark is recomputed from
  // the folder's presence on opening.
  OpenOptions();
  EXPECT_FALSE(Checked("EnableExportOnReplay"));
  EXPECT_TRUE(Settings.EnableExportOnReplay);
  // Turning it off is not checked against the folder, so no box appears.
  Action("EnableExportOnReplay")->trigger();
  EXPECT_FALSE(Settings.EnableExportOnReplay);
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(OptionsMenuTest, ReportTitleLoadLabelsAndHelp) {
  StartOn({{"AllowReportTitle", "True"}});
  OpenOptions();
  EXPECT_TRUE(Action("SetReportTitle")->isVisible());
  bool titleMode = false;
  // On the modal dialog: records whether it is the report-control form in title mode (TitleRequest
  // set, PrintRequest clear), types a title and presses OK.
  WhenModalShown([&titleMode](QWidget* w) {
    titleMode = qobject_cast<TFormRptCtrl*>(w) && TitleRequest && !PrintRequest;
    w->findChild<QLineEdit*>("EditReportTitle")->setText("Range 4 Acceptance");
    QTest::mouseClick(w->findChild<QPushButton*>("bbnOK"), Qt::LeftButton);
  });
  Action("SetReportTitle")->trigger();
  EXPECT_TRUE(titleMode);
  // TitleRequest is cleared once the dialog has returned.
  EXPECT_FALSE(TitleRequest);
  EXPECT_EQ(Settings.TitleReport, "Range 4 Acceptance");

  bool labels = false;
  WhenModalShown([&labels](QWidget* w) {
    labels = qobject_cast<TFormLoadOptions*>(w) != nullptr;
    // Rejected; only which dialog opened is checked.
    static_cast<QDialog*>(w)->reject();
  });
  Action("SetLoadLabels")->trigger();
  EXPECT_TRUE(labels);

  // The Help menu is closed before each press, so its visibility afterwards can only come from
  // that button.
  for (const char* help : {"bbnHelp1", "bbnHelp2"}) {
    form->Controls.PopupMenuHelp->close();
    // Clicks through the button's slot rather than a mouse event.
    QMetaObject::invokeMethod(C<QPushButton>(help), "click");
    EXPECT_TRUE(form->Controls.PopupMenuHelp->isVisible()) << help;
  }
  form->Controls.PopupMenuHelp->close();
}

TEST_F(OptionsMenuTest, TheManualOpensThroughTheDesktopOrSaysItIsMissing) {
  StartOn();
  // The manual is looked for under this name in the test folder.
  const std::string manual = folder / "QuellonUserManual.pdf";
  ui.answers = {MsgResult::Ok};
  Action("QuellonUsersManual")->trigger();
  EXPECT_EQ(TakeBoxes(),
            (std::vector<std::string>{"Could not open the User's Manual.\r\n\r\nThe manual is not "
                                      "installed: the file\r\n" +
                                      manual + "\r\nwas not found."}));
  // A missing file is reported without any call to the shell.
  EXPECT_TRUE(ui.shellOpened.empty());
  // Present: handed to the desktop's viewer, by its absolute path.
  WriteFileBytes(manual, "%PDF-1.4\n");
  Action("QuellonUsersManual")->trigger();
  // Recorded as file, empty parameters, then the test folder as working folder.
  EXPECT_EQ(ui.shellOpened, (std::vector<std::string>{manual + "||" + folder.path()}));
  EXPECT_TRUE(ui.shown.empty());
  // A viewer that cannot be started.
  ui.shellResult = false;
  ui.answers = {MsgResult::Ok};
  Action("QuellonUsersManual")->trigger();
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Could not open the User's Manual.  Be sure you have\r\n"
                                                   "Adobe Acrobat Reader installed on this computer."}));
  // The failure also beeps once.
  EXPECT_EQ(ui.beeps, 1);
}

// The shell's open for real: programs start detached, without a shell.
class RealShellInterface : public GuiScriptedInterface {
 public:
  // Records the call through the base class, so shellOpened still lists it, then really starts the
  // program and returns whether that worked.
  bool ShellOpen(const std::string& file, const std::string& parameters, const std::string& folder) override {
    GuiScriptedInterface::ShellOpen(file, parameters, folder);
    return ShellOpenDetached(QString::fromStdString(file), QString::fromStdString(parameters),
                             QString::fromStdString(folder));
  }
};

// Starts a real script named as the wizard through a detached start and reads back what it
// recorded.
TEST_F(OptionsMenuTest, TheWizardStartsDetachedWithItsArgument) {
  const std::string reports = folder / "reports/";
  std::filesystem::create_directories(reports);
  StartOn({{"Auto Generate Report", "True"}, {"Auto Report Folder", reports}});
  // A stand-in wizard that writes down its arguments and its working folder.
  const std::string wizard = folder / "Pathmere";
  // Writes each argument followed by | and then the working directory into a .tmp file renamed at
  // the end, so the waiting loop never reads a half-written file.
  WriteFileBytes(wizard,
                 "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.args.tmp\"\npwd >> \"$0.args.tmp\"\nmv "
                 "\"$0.args.tmp\" \"$0.args\"\n");
  // The executable bit is needed for the detached start.
  ASSERT_EQ(::chmod(wizard.c_str(), 0755), 0);
  // Polls up to kGuiDeadlineMs while processing events, then reads and deletes the .args file so
  // the next launch is waited for afresh.
  auto waitForArgs = [&]() {
    QElapsedTimer t;
    t.start();
    while (!FileExists(wizard + ".args") && t.elapsed() < kGuiDeadlineMs)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    const std::string args = ReadFileBytes(wizard + ".args");
    std::filesystem::remove(wizard + ".args");
    return args;
  };

  // The setup menu marks the report option: it is on with its folder.
  QTest::mouseClick(C<QPushButton>("bbnSetup1"), Qt::LeftButton);
  // Marked because the settings turn the report option on and its folder exists.
  EXPECT_TRUE(Checked("AutoSaveReport"));
  EXPECT_FALSE(Checked("Autoexportdataoption1"));
  form->Controls.PopupMenuSetup->close();

  std::string args;
  {
    // After this block, SetUserInterface(&ui) installs the scripted interface again.
    RealShellInterface shell;
    shell.hooks = &hooks;
    Action("AutoSaveReport")->trigger();
    args = waitForArgs();
    // The wizard is started with the argument REPORT and the test folder as working folder.
    EXPECT_EQ(shell.shellOpened, (std::vector<std::string>{wizard + "|REPORT|" + folder.path()}));
    Action("Autoexportdataoption1")->trigger();
    const std::string exportArgs = waitForArgs();
    // pwd prints the folder without the trailing separator that folder.path() ends with, hence
    // substr dropping the last character.
    EXPECT_EQ(exportArgs, "EXPORT|" + folder.path().substr(0, folder.path().size() - 1) + "\n");
  }
  SetUserInterface(&ui);
  // The report launch's arguments, read inside the block, are checked here.
  EXPECT_EQ(args, "REPORT|" + folder.path().substr(0, folder.path().size() - 1) + "\n");

  // Without the wizard: a beep, as the shell's failure.
  std::filesystem::remove(wizard);
  {
    RealShellInterface shell;
    // With the script removed the start fails, which the shell reports as one beep and no box.
    Action("AutoSaveReport")->trigger();
    EXPECT_EQ(shell.beeps, 1);
    EXPECT_TRUE(shell.shown.empty());
  }
  SetUserInterface(&ui);
}

}  // namespace
