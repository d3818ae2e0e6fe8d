/*
 * Fills every TMainComponents member that the window does not set while building it, by looking up
 * a child of the built form that has the member's own name and the member's pointee type, through
 * RequiredChild. The macro turns one member name into both the assignment target and the looked-up
 * string, so renaming a member means renaming its component too. Three arrays are filled from
 * tables instead: the setup edits and display-mode buttons from their name tables, and the
 * selection buttons by Sel through SelName. EditTestStatus is filled from generated names. It must
 * run only after every named child exists.
 */
#include "MainComponents.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <string>
#include <type_traits>

#include "Canvas.h"
#include "RequiredChild.h"

// decltype(c.member) is the member's pointer type and std::remove_pointer_t strips it, so for
// bbnClose1 the lookup is RequiredChild<QPushButton>(&form, "bbnClose1"), which checks the type as
// well as the name.
void ResolveMainComponents(const QObject& form, TMainComponents& c) {
  // Each member takes the component of its own name.
#define QUELLON_RESOLVE(member) \
  c.member = RequiredChild<std::remove_pointer_t<decltype(c.member)>>(&form, #member)
  QUELLON_RESOLVE(bbnClose1);
  QUELLON_RESOLVE(bbnHelp1);
  QUELLON_RESOLVE(bbnHelp2);
  QUELLON_RESOLVE(bbnSetup1);
  QUELLON_RESOLVE(bbnTools1);
  QUELLON_RESOLVE(bbnOptions1);
  QUELLON_RESOLVE(bbnMeasurementsBack);
  QUELLON_RESOLVE(bbnBeginTest1);
  QUELLON_RESOLVE(bbnToMainScrn2);
  QUELLON_RESOLVE(bbnOmitRestore);
  QUELLON_RESOLVE(sbnTestNote);
  QUELLON_RESOLVE(sbnBoxOn2);
  QUELLON_RESOLVE(sbnBoxOff2);
  QUELLON_RESOLVE(sbnNewGroup);
  QUELLON_RESOLVE(sbnSummary);
  QUELLON_RESOLVE(sbnPressure);
  QUELLON_RESOLVE(sbnTarget);
  QUELLON_RESOLVE(SetLoadLabels);
  QUELLON_RESOLVE(About1);
  QUELLON_RESOLVE(ColorPrinter);
  QUELLON_RESOLVE(Maximizepreview);
  QUELLON_RESOLVE(PreviewAll);
  QUELLON_RESOLVE(ShowCenter);
  QUELLON_RESOLVE(SolidHoles);
  QUELLON_RESOLVE(AlternateFont);
  QUELLON_RESOLVE(Pressurewindow1);
  QUELLON_RESOLVE(Summarywindow1);
  QUELLON_RESOLVE(Targetwindow1);
  QUELLON_RESOLVE(EnableExportOnReplay);
  QUELLON_RESOLVE(SetReportTitle);
  QUELLON_RESOLVE(StandardReport);
  QUELLON_RESOLVE(RawDataReport);
  QUELLON_RESOLVE(LargeSampleReport);
  QUELLON_RESOLVE(Modifyatest1);
  QUELLON_RESOLVE(AutoSaveReport);
  QUELLON_RESOLVE(Autoexportdataoption1);

  QUELLON_RESOLVE(PanelTest);
  QUELLON_RESOLVE(PanelGun);
  QUELLON_RESOLVE(PanelLoad);
  QUELLON_RESOLVE(sbnGunName);
  QUELLON_RESOLVE(sbnLoadName);
  QUELLON_RESOLVE(EditTestName);
  QUELLON_RESOLVE(EditGunName);
  QUELLON_RESOLVE(EditLoadName);
  QUELLON_RESOLVE(EditTestGroup);
  QUELLON_RESOLVE(EditDate);
  QUELLON_RESOLVE(EditTime);
  QUELLON_RESOLVE(EditTimeBase);
  QUELLON_RESOLVE(LabelLoad12);
  QUELLON_RESOLVE(LabelLoad13);
  QUELLON_RESOLVE(LabelTargetType);
  QUELLON_RESOLVE(LabelTargetType7);
  QUELLON_RESOLVE(cbPressFilterA);
  QUELLON_RESOLVE(cbPressFilterB);
  QUELLON_RESOLVE(MemoLoadNote);
  QUELLON_RESOLVE(ListBoxEquipmentList1);
  // Slot i of setupEdits pairs with kSetupEditControls[i], and both have the table's size, so
  // every slot is filled; the edits are looked up only as plain QWidget.
  for (std::size_t i = 0; i < kSetupEditControls.size(); ++i)
    c.setupEdits[i] = RequiredChild<QWidget>(&form, kSetupEditControls[i]);
  // Same pairing for the buttons shown while a finished setup is locked: slot i holds the widget
  // named kDisplayModeButtons[i].
  for (std::size_t i = 0; i < kDisplayModeButtons.size(); ++i)
    c.displayModeButtons[i] = RequiredChild<QWidget>(&form, kDisplayModeButtons[i]);
  // The loop index is cast to Sel, so slot i of selection holds the button whose name SelName
  // gives for Sel value i, as the header's "by Sel" requires.
  for (int i = 0; i < kSelCount; ++i)
    c.selection[static_cast<std::size_t>(i)] =
        RequiredChild<QAbstractButton>(&form, SelName(static_cast<Sel>(i)));

  QUELLON_RESOLVE(StringGridTesting);
  QUELLON_RESOLVE(ImageTestingCurves);
  QUELLON_RESOLVE(ImageTopOfShotGrid);
  QUELLON_RESOLVE(ImageTesting);
  QUELLON_RESOLVE(ImageTestTarget);
  QUELLON_RESOLVE(PanelTestTarget);
  QUELLON_RESOLVE(ScrollBoxTesting);
  QUELLON_RESOLVE(StaticTextReadBurst);
  QUELLON_RESOLVE(PanelReadBurst);
  QUELLON_RESOLVE(EditAutoOmit);
  QUELLON_RESOLVE(LabelEditSign);
  QUELLON_RESOLVE(LabelTestName);
  QUELLON_RESOLVE(LabelTestGroup);
  QUELLON_RESOLVE(LabelTestShots);
  QUELLON_RESOLVE(LabelTest3Scr2ToTrgt);
  QUELLON_RESOLVE(LabelEquip3Scr2ToTrgt);
  QUELLON_RESOLVE(LabelEquip1MuzToScr1);
  QUELLON_RESOLVE(LabelEquip1Scr1ToScr3);
  QUELLON_RESOLVE(LabelEquip3MuzToScr1);
  QUELLON_RESOLVE(LabelEquip3Scr1ToScr3);
  QUELLON_RESOLVE(LabelTest1MuzToScr1);
  QUELLON_RESOLVE(LabelTest4MuzToScr1);
  QUELLON_RESOLVE(LabelTest1Scr1ToScr3);
  QUELLON_RESOLVE(LabelTest4Scr1ToScr3);
  QUELLON_RESOLVE(LabelTest3MuzToScr1);
  QUELLON_RESOLVE(LabelTest6MuzToScr1);
  QUELLON_RESOLVE(LabelTest3Scr1ToScr3);
  QUELLON_RESOLVE(LabelTest6Scr1ToScr3);
  // The names are "EditTestStatus" plus the decimal index, giving EditTestStatus0 to
  // EditTestStatus6 for the 7 slots, one for each equipment page that BuildTestingPage creates.
  for (std::size_t i = 0; i < c.EditTestStatus.size(); ++i)
    c.EditTestStatus[i] = RequiredChild<QLineEdit>(&form, ("EditTestStatus" + std::to_string(i)).c_str());
#undef QUELLON_RESOLVE
}
