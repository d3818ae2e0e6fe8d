#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "IniFile.h"
#include "MainFormFixture.h"
#include "RecordFiles.h"

namespace {

TEST_F(MainFormTest, StartsOnTheShippedSettings) {
  CopySettings();
  Start();
  EXPECT_FALSE(form->FatalErrorShown());
  EXPECT_EQ(form->windowTitle(), "Quellon -- Main Display");
  EXPECT_EQ(form->NotebookMain->currentIndex(), 1);
  EXPECT_EQ(form->NotebookTools->currentIndex(), 1);
  EXPECT_EQ(Text("EditTestName"), "Default Test");
  EXPECT_EQ(Text("EditTestGroup"), "0");
  EXPECT_EQ(Text("EditMuzlToScr1"), "3.00");
  EXPECT_EQ(Text("EditTimeBase"), "2");
  EXPECT_EQ(Text("EditTime"), "14:07");
  EXPECT_FALSE(C<QLineEdit>("EditTestName")->isEnabled());
  EXPECT_TRUE(C<QToolButton>("sbnViewPrintout1")->isVisibleTo(form.get()));
  EXPECT_EQ(C<QLabel>("Label15")->text(), "feet");
  EXPECT_EQ(C<QLabel>("LabelPCPA")->text(), "PC/PSI");
  EXPECT_GT(C<QComboBox>("cbPressFilterA")->count(), 1);
  EXPECT_EQ(C<QStackedWidget>("NotebookEquipment1")->currentIndex(), 1);
  EXPECT_EQ(C<QLabel>("LabelEquip1MuzToScr1")->text(), " 3.00 ft ");
  EXPECT_EQ(C<QListWidget>("ListBoxEquipmentList1")->item(0)->text(), "Muzzle Screens (3)");
  EXPECT_TRUE(CurrentTest.FileID.text() == "TestQLNP11");
  EXPECT_EQ(CurrentTest.TestName.text(), "Default Test");
  EXPECT_TRUE(StartupDone);
  EXPECT_EQ(ColumnTable.ColumnCount, 3);
  EXPECT_EQ(MaxShots, 20);
  EXPECT_TRUE(ui.shown.empty());
  SaveSnapshot(form.get(), "mainwindow_parameters");
  form->NotebookSetup->setCurrentIndex(1);
  form->NotebookTools->setCurrentIndex(TPrjMainForm::kPickMeasurementsTools);
  SaveSnapshot(form.get(), "mainwindow_selection");
  form->ShowScreen(TPrjMainForm::kTestingScreen);
  EXPECT_EQ(form->windowTitle(), "Quellon -- Testing Display");
  SaveSnapshot(form.get(), "mainwindow_testing");
}

}  // namespace
