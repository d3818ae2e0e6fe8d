// The Options menu (windows opened during a test, colours, export on replay, units, printout
// options, report kind, report title), the user manual of the Help menu, and the folder wizard
// started from the setup menu.
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>

#include "Helpers.h"
#include "MainCommands.h"
#include "Prj_main.h"
#include "RptCtrl.h"
#include "Settings.h"

namespace {

// TitleRequest for the report window's title mode, off again whatever happens.
class TitleMode {
 public:
  // The report window opens in title mode with PrintRequest off. Because copies are deleted, there
  // is exactly one destructor that turns TitleRequest off again, even when ShowReportWindow leaves
  // by an exception.
  TitleMode() {
    PrintRequest = false;
    TitleRequest = true;
  }
  ~TitleMode() { TitleRequest = false; }
  TitleMode(const TitleMode&) = delete;
  TitleMode& operator=(const TitleMode&) = delete;
};

}  // namespace

void TMainCommands::bbnOptions1Click() {
  form_.Controls.NotebookSetup->setCurrentIndex(0);
  form_.EnableSetupEdits(false);

  // Every mark is set from the settings each time the menu opens, so the marks show the settings
  // as they are at that moment.
  form_.Controls.ColorPrinter->setChecked(Settings.ColorPrint);
  form_.Controls.Maximizepreview->setChecked(Settings.PreviewMaximized);
  form_.Controls.PreviewAll->setChecked(Settings.PreviewAll);
  form_.Controls.ShowCenter->setChecked(Settings.ShowGroupCenter);
  form_.Controls.SolidHoles->setChecked(Settings.FillBulletHoles);
  form_.Controls.AlternateFont->setChecked(Settings.UseAltFont);
  Item(Settings.UseEnglishUnits ? "EnglishUnits1" : "MetricUnits1")->setChecked(true);

  // OpeningReportKinds may change the combination it is given. Its result is written back so that
  // the settings and the marks agree.
  const TReportKinds kinds =
      OpeningReportKinds({Settings.StandardReport, Settings.RawDataReport, Settings.LargeSampleReport});
  Settings.StandardReport = kinds.Standard;
  Settings.RawDataReport = kinds.Raw;
  Settings.LargeSampleReport = kinds.LargeSample;
  SetReportKindMarks(kinds);

  // Each entry ties a stored colour index and its colour value to the function that maps it to an
  // offered index, and to the menu items with their indices.
  struct Colour {
    int& setting;
    TColor& colour;
    int (*offered)(int);
    std::vector<std::pair<int, const char*>> items;
  };
  Colour colours[] = {
      {Settings.ColorPressCurvA,
       CurveColorA,
       &OfferedCurveAColor,
       {{0, "Black1"}, {2, "Green1"}, {9, "Red1"}, {12, "Blue1"}}},
      {Settings.ColorPressCurvB,
       CurveColorB,
       &OfferedCurveBColor,
       {{0, "Black3"}, {2, "Green4"}, {9, "Red3"}, {12, "Blue3"}}},
      {Settings.ColorHeading,
       HeadingColor,
       &OfferedHeadingColor,
       {{8, "Gray3"}, {2, "Green3"}, {3, "Olive3"}, {6, "Teal3"}, {11, "Yellow3"}, {15, "White3"}}},
  };
  for (Colour& c : colours) {
    // A stored index that the offer function changes is replaced in the settings, and its colour
    // is recomputed. If the offered index matches no item in the list, no item of that group is
    // marked.
    const int offered = c.offered(c.setting);
    if (offered != c.setting) {
      c.setting = offered;
      c.colour = ColorFromIndex(offered);
    }
    for (const auto& [index, name] : c.items)
      if (index == offered) Item(name)->setChecked(true);
  }

  form_.Controls.Pressurewindow1->setChecked(Settings.AutoOpenPressure);
  form_.Controls.Summarywindow1->setChecked(Settings.AutoOpenSummary);
  form_.Controls.Targetwindow1->setChecked(Settings.AutoOpenTarget);

  // The mark only: the setting itself stays as it is.
  ReadAutoReportExportSettings();
  // The mark shows only when the setting is on and at least one auto output has its folder. For
  // example, with EnableExportOnReplay and AutoGenerateReport on, the report folder missing and
  // AutoExportTest off, the item is unmarked although the setting stays true.
  form_.Controls.EnableExportOnReplay->setChecked(Settings.EnableExportOnReplay &&
                                                  ((Settings.AutoGenerateReport && ReportFolderExists) ||
                                                   (Settings.AutoExportTest && ExportFolderExists)));
  form_.Controls.SetReportTitle->setVisible(Settings.AllowReportTitle);

  form_.PopupBelow(form_.Controls.PopupMenuOptions, form_.Controls.bbnOptions1);
}

void TMainCommands::Pressurewindow1Click() {
  // These toggle the setting itself. The action's own check state is not read, and the next
  // opening of the menu sets the mark from the setting.
  Settings.AutoOpenPressure = !Settings.AutoOpenPressure;
}
void TMainCommands::Summarywindow1Click() {
  Settings.AutoOpenSummary = !Settings.AutoOpenSummary;
}
void TMainCommands::Targetwindow1Click() {
  Settings.AutoOpenTarget = !Settings.AutoOpenTarget;
}

void TMainCommands::HeadingColorClick(int index) {
  // The index and the colour change together. bbnOptions1Click compares only the index when it
  // corrects a stored colour.
  Settings.ColorHeading = index;
  HeadingColor = ColorFromIndex(index);
}
void TMainCommands::CurveAColorClick(int index) {
  Settings.ColorPressCurvA = index;
  CurveColorA = ColorFromIndex(index);
}
void TMainCommands::CurveBColorClick(int index) {
  Settings.ColorPressCurvB = index;
  CurveColorB = ColorFromIndex(index);
}

void TMainCommands::EnableExportOnReplayClick() {
  // Turning the option off is always allowed. Turning it on needs both outputs ready; otherwise a
  // box explains why. Setting the mark from the resulting setting undoes the toggle of a refused
  // click.
  if (Settings.EnableExportOnReplay) {
    Settings.EnableExportOnReplay = false;
  } else {
    ReadAutoReportExportSettings();
    const AutoOutputs state = CurrentAutoOutputs();
    if (state == AutoOutputs::Ready)
      Settings.EnableExportOnReplay = true;
    else
      UI().ShowMessage(AutoOutputsMessage(state), MsgKind::Information, MsgButtons::Ok);
  }
  form_.Controls.EnableExportOnReplay->setChecked(Settings.EnableExportOnReplay);
}

void TMainCommands::EnglishUnits1Click() {
  Settings.UseEnglishUnits = true;
  AnnounceUnitsChange();
}
void TMainCommands::MetricUnits1Click() {
  Settings.UseEnglishUnits = false;
  AnnounceUnitsChange();
}

void TMainCommands::AnnounceUnitsChange() {
  const std::string notice = UnitsChangeNotice(Settings.UseEnglishUnits, EnglishInEffect);
  // UnitsChangeNotice returns empty when there is nothing to say, and then no box appears.
  if (!notice.empty()) UI().ShowMessage(notice, MsgKind::Information, MsgButtons::Ok);
}

void TMainCommands::PrintoutOptionClick(QAction* item, bool& setting) {
  // The item's check mark has toggled with the click.
  setting = item->isChecked();
}

void TMainCommands::SetReportKindMarks(const TReportKinds& marks) {
  form_.Controls.StandardReport->setChecked(marks.Standard);
  form_.Controls.RawDataReport->setChecked(marks.Raw);
  form_.Controls.LargeSampleReport->setChecked(marks.LargeSample);
}

// Reversing the clicked item's mark rebuilds the marks as they were before the click. For example,
// with Raw clicked and marks {Standard on, Raw on, LargeSample off}, before becomes {on, off,
// off}. ClickReportKind then decides the new combination, which is set on the items and stored in
// the settings.
void TMainCommands::ReportKindClick(ReportKindItem clicked) {
  // The click has toggled the item's mark already: the marks before it have that one reversed.
  TReportKinds before{form_.Controls.StandardReport->isChecked(), form_.Controls.RawDataReport->isChecked(),
                      form_.Controls.LargeSampleReport->isChecked()};
  bool& mark = clicked == ReportKindItem::Standard ? before.Standard
               : clicked == ReportKindItem::Raw    ? before.Raw
                                                   : before.LargeSample;
  mark = !mark;
  const TReportKinds after = ClickReportKind(before, clicked);
  SetReportKindMarks(after);
  Settings.StandardReport = after.Standard;
  Settings.RawDataReport = after.Raw;
  Settings.LargeSampleReport = after.LargeSample;
}

void TMainCommands::SetReportTitleClick() {
  TitleMode title;
  ShowReportWindow(&form_);
}

void TMainCommands::QuellonUsersManualClick() {
  // The file's existence is checked first, so a missing manual gets its own message. A failure of
  // ShellOpenFile on an existing file gets the other message.
  const std::string manual = UserManualFile();
  // We ship no manual: its absence is said as such rather than as a missing viewer.
  if (!FileExists(manual)) {
    UI().ShowMessage(ManualMissingText(manual), MsgKind::Error, MsgButtons::Ok);
    return;
  }
  if (!ShellOpenFile(manual, "", ProgramFolder))
    UI().ShowMessage(kManualOpenFailedText, MsgKind::Error, MsgButtons::Ok);
}

void TMainCommands::RunWizard(const char* mode) {
  // Started by its absolute path beside this program, detached; it writes its settings keys,
  // which are read again before their next use.
  ShellOpenFile(WizardProgram(), mode, ProgramFolder);
}

// Both wizard items start the same program and differ only in the mode they pass.
void TMainCommands::AutoSaveReportClick() {
  RunWizard(kWizardReportMode);
}
void TMainCommands::Autoexportdataoption1Click() {
  RunWizard(kWizardExportMode);
}
