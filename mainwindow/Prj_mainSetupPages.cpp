// The setup pages of the main window: measurement selection and gating, the sample headings,
// the per-equipment parameter page, and the parameter entry checks.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>

#include "Canvas.h"
#include "Cp1252.h"
#include "DateTexts.h"
#include "ExitCheck.h"
#include "MainWindowState.h"
#include "ParameterPage.h"
#include "ParameterValues.h"
#include "Prj_main.h"
#include "SetupEntry.h"
#include "ShownValue.h"
#include "UpDown.h"

namespace {

// Holds SelectionRefreshing for a scope and puts back what it was.
class Refreshing {
 public:
  Refreshing() : before_(SelectionRefreshing) { SelectionRefreshing = true; }
  ~Refreshing() { SelectionRefreshing = before_; }

 private:
  bool before_;
};

QFont TestingGridFont() {
  QFont f("Liberation Sans");
  f.setPixelSize(17);
  return f;
}

// Disabling the control that has the focus would hand the focus on to the next control of the
// chain, which may be disabled in its turn, and so on: every edit down the chain would run its
// exit check without the operator ever entering it. The focus leaves the control once instead
// (its own exit check runs, as when the window itself takes the focus).
void LeaveBeforeDisabling(QWidget* w) {
  QWidget* focus = QApplication::focusWidget();
  if (focus && (focus == w || w->isAncestorOf(focus))) focus->clearFocus();
}

// An active control has the window colour and is enabled; an inactive one the button-face
// colour, disabled.
void SetActive(QWidget* w, bool active) {
  if (!w) return;
  if (!active) LeaveBeforeDisabling(w);
  w->setEnabled(active);
  if (active) {
    w->setPalette(QPalette());
  } else {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, QColor(0xF0, 0xF0, 0xF0));
    w->setPalette(pal);
  }
}

}  // namespace

// --- Measurement selection and gating

void TPrjMainForm::ShowSelectionWidgets() {
  Refreshing hold;
  for (int i = 0; i < kSelCount; ++i) {
    const Sel s = static_cast<Sel>(i);
    QAbstractButton* b = Controls.selection[static_cast<std::size_t>(i)];
    b->setEnabled(selection_[s].enabled);
    // A radio button of a pair is set through the one that is checked.
    if (!SelIsRadio(s) || selection_[s].checked) b->setChecked(selection_[s].checked);
  }
  QListWidget* list = Controls.ListBoxEquipmentList1;
  list->clear();
  for (const std::string& line : selection_.equipmentList) list->addItem(FromCp1252(line));
}

void TPrjMainForm::SelectionClick(Sel s) {
  if (SelectionRefreshing) return;
  TMeasurementFlags& f = MeasurementFlags;
  QAbstractButton* box = Controls.selection[static_cast<std::size_t>(s)];
  const bool checked = box->isChecked();
  selection_[s].checked = checked;
  const int flag = FlagOfBox(s);

  if (flag >= 23) {  // the burst boxes
    f[flag] = checked;
    GateBurst(selection_, f);
  } else if (flag >= 0) {  // the measurement boxes, with the printout fit check
    f[flag] = checked;
    if (f[flag] && !BuildHeadingLayout(HeadingScratch)) {
      {
        Refreshing hold;
        selection_[s].checked = false;
        box->setChecked(false);
        f[flag] = false;
      }
      Refreshing hold;
      UI().ShowMessage("Not enough room on printout for this meassurement", MsgKind::Error, MsgButtons::Ok);
    }
    GateMeasurements(selection_, f);
  } else {  // the equipment controls
    switch (s) {
      case Sel::cboxEquipPressXducers:
        f.EquipPressXducers = checked;
        break;
      case Sel::rbtnEquipXducerA:
        f.EquipXducerAB = !checked;
        selection_[Sel::rbtnEquipXducerAB].checked = !checked;
        break;
      case Sel::rbtnEquipXducerAB:
        f.EquipXducerAB = checked;
        selection_[Sel::rbtnEquipXducerA].checked = !checked;
        break;
      case Sel::cboxEquipMuzzleScreens:
        f.EquipMuzzleScreens = checked;
        if (f.BurstRateOfFire) {
          f.BurstRateOfFire = false;
          GateBurst(selection_, f);
        }
        break;
      case Sel::rbtnEquipTwoScreens:
        f.EquipThreeScreens = !checked;
        selection_[Sel::rbtnEquipThreeScreens].checked = !checked;
        break;
      case Sel::rbtnEquipThreeScreens:
        f.EquipThreeScreens = checked;
        selection_[Sel::rbtnEquipTwoScreens].checked = !checked;
        break;
      default:
        f.EquipAcousticTarget = checked;
        break;
    }
    GateEquipment(selection_, f);
  }
  RefreshSetup();
}

void TPrjMainForm::RefreshSetup() {
  Refreshing hold;
  EquipmentPicture = RefreshSelection(selection_, MeasurementFlags, ModifyMode);
  ShowSelectionWidgets();
  BuildColumnTable();
  RefreshParameterPage();
}

bool TPrjMainForm::BuildHeadingLayout(THeadingRecord& layout) {
  Canvas canvas(Controls.ImageSamplePrintout->Image());
  canvas.font = TestingGridFont();
  return ::BuildHeadingLayout(layout, [&](const std::string& t) { return canvas.TextWidth(FromCp1252(t)); });
}

void TPrjMainForm::BuildColumnTable() {
  const QFont font = TestingGridFont();
  std::vector<Canvas> canvases;
  canvases.emplace_back(Controls.ImageSamplePrintout->Image());
  canvases.emplace_back(Controls.ImageSamplePrintoutTop->Image());
  for (Canvas& c : canvases) {
    c.penColor = HeadingColor;
    c.brushColor = HeadingColor;
    c.Polygon({QPoint(0, 0), QPoint(c.Width() - 1, 0), QPoint(c.Width() - 1, c.Height() - 1),
               QPoint(0, c.Height() - 1)});
    c.font = font;
    c.fontColor = 0x000000;
  }
  std::vector<THeadingText> texts;
  if (::BuildColumnTable([&](const std::string& t) { return canvases[0].TextWidth(FromCp1252(t)); },
                         &texts)) {
    for (Canvas& c : canvases)
      for (const THeadingText& t : texts) c.TextOut(t.x, t.y, FromCp1252(t.text));
  }
  Controls.ImageSamplePrintout->update();
  Controls.ImageSamplePrintoutTop->update();
}

void TPrjMainForm::RefreshParameterPage() {
  TSetupFields& f = Fields();
  const TDistanceTexts texts{f.Text("EditMuzlToScr1"), f.Text("EditScr1ToScr3"), f.Text("EditMuzlToTrgt"),
                             f.Text("EditTrgtSize")};
  const TParameterPage page = ComputeParameterPage(MeasurementFlags, EquipmentPicture, texts);
  for (int k = 1; k <= kParamCount; ++k) ParamActive[k] = page.active[static_cast<std::size_t>(k)];
  Controls.NotebookEquipment1->setCurrentIndex(EquipmentPicture);
  for (const std::string& name : page.activeControls) SetActive(Required<QWidget>(name.c_str()), true);
  for (const std::string& name : page.inactiveControls) SetActive(Required<QWidget>(name.c_str()), false);
  if (page.normalisedScreens) {
    f.SetText("EditMuzlToScr1", page.edits.muzlToScr1);
    f.SetText("EditScr1ToScr3", page.edits.scr1ToScr3);
  }
  if (page.normalisedTarget) {
    f.SetText("EditMuzlToTrgt", page.edits.muzlToTrgt);
    f.SetText("EditTrgtSize", page.edits.trgtSize);
  }
  const std::vector<TPictureLabels> labels = PictureLabelsOf(EquipmentPicture);
  if (labels.empty()) return;
  for (const TPictureLabels& l : labels) {
    f.SetText(l.muzToScr1, page.muzToScr1Label);
    f.SetText(l.scr1ToScr3, page.scr1ToScr3Label);
    if (l.scr2ToTrgt) {
      f.SetText(l.scr2ToTrgt, page.scr2ToTrgtLabel);
      f.SetText(l.trgtSize, page.trgtSizeLabel);
    }
  }
  if (labels.front().scr2ToTrgt) {
    Controls.LabelTargetType->setText("Acoustic");
    Controls.LabelTargetType7->setText("Acoustic");
  }
  // The labels take the width of their text, then are centred over their spans; the labels of
  // the second page take the same left edges.
  auto place = [&](const char* first, const char* second, int (*left)(int)) {
    if (!first) return;
    QLabel* a = Required<QLabel>(first);
    QLabel* b = Required<QLabel>(second);
    for (QLabel* l : {a, b}) l->adjustSize();
    const int x = left(a->width());
    a->move(x, a->y());
    b->move(x, b->y());
  };
  place(labels[0].muzToScr1, labels[1].muzToScr1, MuzToScr1LabelLeft);
  place(labels[0].scr1ToScr3, labels[1].scr1ToScr3, Scr1ToScr3LabelLeft);
  place(labels[0].scr2ToTrgt, labels[1].scr2ToTrgt, Scr2ToTrgtLabelLeft);
  place(labels[0].trgtSize, labels[1].trgtSize, TrgtSizeLabelLeft);
}

// --- Parameter entry

void TPrjMainForm::EnableSetupEdits(bool enabled) {
  for (QWidget* w : Controls.setupEdits) {
    if (!enabled) LeaveBeforeDisabling(w);
    w->setEnabled(enabled);
  }
  for (QWidget* w : Controls.displayModeButtons) w->setVisible(!enabled);
}

void TPrjMainForm::ParameterEditExit(QLineEdit* edit, int k) {
  // While the focus goes back to an edit whose entry failed, the edit the operator clicked or
  // tabbed to only receives it in passing: its exit check does not run then (ui/ExitCheck), so
  // it shows no box of its own and leaves the group number alone.
  std::string result;
  CheckSetupEntry(k, ToCp1252(edit->text()), result);
  SetEditText(edit, FromCp1252(result));
  if (EntryError) {
    // The operator stays in the field until the entry passes.
    RefocusLater(edit);
    return;
  }
  if (k == 1) Controls.EditTestGroup->setText("0");
  if (IsDistanceParameter(k)) RefreshParameterPage();
}

void TPrjMainForm::StampSetupDate() {
  Controls.EditDate->setText(FromCp1252(FormatDateTime(Settings.DateFormat, MainWindowNow())));
  Controls.EditTime->setText(FromCp1252(HoursMinutesText(MainWindowNow())));
  ShownTestDate = MainWindowNow();
}

bool TPrjMainForm::ValidateSetup(std::string& message) {
  TSetupFields& f = Fields();
  int position = Controls.UpDownTimeBase->Position();
  const bool ok = ::ValidateSetup([&](const char* field) { return f.Text(field); }, position, message);
  Controls.UpDownTimeBase->SetPosition(position);
  return ok;
}

void TPrjMainForm::UpDownTimeBaseClick() {
  Controls.EditTimeBase->setText(
      QString::fromStdString(TimeBaseText(Controls.UpDownTimeBase->Position(), EightMsAllowed)));
}
