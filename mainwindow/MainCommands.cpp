// The commands of the tool bar and its menus: setup, templates and gun/load storage, the file and
// tools commands, options and help. The commands connect their handlers to the window's
// components here.
#include "MainCommands.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>

#include "Prj_main.h"

namespace {
// Set by the TMainCommands constructor and reset to nullptr when that object is destroyed, so
// MainCommands() returns nullptr before wiring and after teardown.
TMainCommands* gCommands = nullptr;
}  // namespace

TMainCommands* MainCommands() {
  return gCommands;
}

// The form becomes the object's parent and deletes it. The pointer is not kept here because
// gCommands already records it.
void TPrjMainForm::WireCommands() {
  new TMainCommands(*this);
}

TMainCommands::TMainCommands(TPrjMainForm& form) : QObject(&form), form_(form) {
  setObjectName("MainCommands");
  gCommands = this;
  // This connection has no context object, so the reset runs while the object is being destroyed.
  connect(this, &QObject::destroyed, [] { gCommands = nullptr; });

  // Finds the button by object name through Required and calls the member handler on each click.
  // The lambda ignores the checked argument of clicked.
  auto click = [this](const char* name, void (TMainCommands::*handler)()) {
    connect(form_.Required<QAbstractButton>(name), &QAbstractButton::clicked, this,
            [this, handler] { (this->*handler)(); });
  };
  // Takes any callable, so both member handlers and lambdas that carry an argument (a colour
  // index, a setting, a report kind) can be connected to an action's triggered signal.
  auto item = [this](const char* name, auto handler) {
    connect(Item(name), &QAction::triggered, this, handler);
  };
  // Captures item by reference, which holds only while the constructor runs; every call to command
  // happens inside it.
  auto command = [&](const char* name, void (TMainCommands::*handler)()) {
    item(name, [this, handler] { (this->*handler)(); });
  };

  // Setup menu and steps.
  click("bbnSetup1", &TMainCommands::bbnSetup1Click);
  command("EditCurrent", &TMainCommands::EditCurrentClick);
  command("pmLoadTemplate", &TMainCommands::pmLoadTemplateClick);
  command("Modifyatest1", &TMainCommands::Modifyatest1Click);
  click("bbnMeasurementsNext", &TMainCommands::bbnMeasurementsNextClick);
  click("bbnMeasurementsCancel", &TMainCommands::bbnMeasurementsCancelClick);
  click("bbnParamBack", &TMainCommands::bbnParamBackClick);
  click("bbnParamCancel", &TMainCommands::bbnParamCancelClick);
  click("bbnParamFinish", &TMainCommands::bbnParamFinishClick);
  click("sbnGunName", &TMainCommands::sbnGunNameClick);
  click("sbnLoadName", &TMainCommands::sbnLoadNameClick);
  command("pmLoad", &TMainCommands::pmLoadClick);
  command("pmSave", &TMainCommands::pmSaveClick);
  click("sbnDragTable", &TMainCommands::sbnDragTableClick);
  click("sbnCalcBaroPress", &TMainCommands::sbnCalcBaroPressClick);
  click("sbnCalcHumidity", &TMainCommands::sbnCalcHumidityClick);
  // Page 4 (the sample printout heading) has the View Equipment button in place of View Printout.
  for (int page = 0; page < 8; ++page)
    if (page != 4)
      click(("sbnViewPrintout" + std::to_string(page)).c_str(), &TMainCommands::sbnViewPrintout0Click);
  // Only page 4 has this button; the seven View Printout buttons on the other pages all share
  // sbnViewPrintout0Click.
  click("sbnViewEquipment4", &TMainCommands::sbnViewEquipment4Click);

  // File and tools commands.
  click("bbnTools1", &TMainCommands::bbnTools1Click);
  click("bbnReplayTest1", &TMainCommands::bbnReplayTest1Click);
  click("bbnPrintout1", &TMainCommands::bbnPrintout1Click);
  command("Copytests1", &TMainCommands::Copytests1Click);
  command("DelGun", &TMainCommands::DelGunClick);
  command("DelLoad", &TMainCommands::DelLoadClick);
  command("DelTest", &TMainCommands::DelTestClick);
  command("DelTemplates", &TMainCommands::DelTemplatesClick);
  command("ExportReportsData", &TMainCommands::ExportReportsDataClick);
  command("RenameTests", &TMainCommands::RenameTestsClick);
  command("Currentgunfile1", &TMainCommands::Currentgunfile1Click);
  command("Crrentloadfile1", &TMainCommands::Crrentloadfile1Click);
  command("Currenttestfile1", &TMainCommands::Currenttestfile1Click);
  command("Newgunfile1", &TMainCommands::Newgunfile1Click);
  command("Newloadfile1", &TMainCommands::Newloadfile1Click);
  command("Newtestfile1", &TMainCommands::Newtestfile1Click);
  command("AutoSaveReport", &TMainCommands::AutoSaveReportClick);
  command("Autoexportdataoption1", &TMainCommands::Autoexportdataoption1Click);

  // Options and help menus.
  click("bbnOptions1", &TMainCommands::bbnOptions1Click);
  command("Pressurewindow1", &TMainCommands::Pressurewindow1Click);
  command("Summarywindow1", &TMainCommands::Summarywindow1Click);
  command("Targetwindow1", &TMainCommands::Targetwindow1Click);
  // Each menu item passes a fixed colour index, for example Gray3 calls HeadingColorClick(8). The
  // init-capture copies the structured binding into the lambda.
  for (auto [name, index] :
       {std::pair{"Gray3", 8}, {"Green3", 2}, {"Olive3", 3}, {"Teal3", 6}, {"Yellow3", 11}, {"White3", 15}})
    item(name, [this, index = index] { HeadingColorClick(index); });
  // The colour indices repeat across the two curve menus (for example Green1 and Green4 are both
  // 2); the handler called decides which curve changes.
  for (auto [name, index] : {std::pair{"Black1", 0}, {"Blue1", 12}, {"Green1", 2}, {"Red1", 9}})
    item(name, [this, index = index] { CurveAColorClick(index); });
  for (auto [name, index] : {std::pair{"Black3", 0}, {"Blue3", 12}, {"Green4", 2}, {"Red3", 9}})
    item(name, [this, index = index] { CurveBColorClick(index); });
  command("EnableExportOnReplay", &TMainCommands::EnableExportOnReplayClick);
  command("EnglishUnits1", &TMainCommands::EnglishUnits1Click);
  command("MetricUnits1", &TMainCommands::MetricUnits1Click);
  for (auto [name, setting] : {std::pair{"ColorPrinter", &Settings.ColorPrint},
                               {"Maximizepreview", &Settings.PreviewMaximized},
                               {"PreviewAll", &Settings.PreviewAll},
                               {"ShowCenter", &Settings.ShowGroupCenter},
                               {"SolidHoles", &Settings.FillBulletHoles},
                               {"AlternateFont", &Settings.UseAltFont}}) {
    // The action is looked up once and captured, so the handler gets the item that was triggered
    // and a reference to the Settings member it toggles.
    QAction* a = Item(name);
    item(name, [this, a, setting = setting] { PrintoutOptionClick(a, *setting); });
  }
  // Each report item calls ReportKindClick with its own ReportKindItem value.
  for (auto [name, kind] : {std::pair{"StandardReport", ReportKindItem::Standard},
                            {"RawDataReport", ReportKindItem::Raw},
                            {"LargeSampleReport", ReportKindItem::LargeSample}})
    item(name, [this, kind = kind] { ReportKindClick(kind); });
  command("SetReportTitle", &TMainCommands::SetReportTitleClick);
  command("QuellonUsersManual", &TMainCommands::QuellonUsersManualClick);
}

// Actions are found by object name through Required, in the same way as the buttons in click.
QAction* TMainCommands::Item(const char* name) {
  return form_.Required<QAction>(name);
}
