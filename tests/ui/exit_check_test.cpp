#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <string>
#include <utility>
#include <vector>

#include "ExitCheck.h"
#include "GuiTestSupport.h"

namespace {

// A modal dialog accepted with the focus in an edit, then destroyed: destroying that edit passes
// the focus to the next one, whose own destruction takes it away again. No operator left a field,
// and the checks must not reach into the half-destroyed form.
TEST(ExitCheck, NotRunWhenTheWindowGoesAway) {
  int exits = 0;
  auto* d = new QDialog;
  auto* layout = new QVBoxLayout(d);
  auto* a = new QLineEdit(d);
  auto* b = new QLineEdit(d);
  layout->addWidget(a);
  layout->addWidget(b);
  InstallExitCheck(a, [&] { ++exits; });
  InstallExitCheck(b, [&] { ++exits; });
  a->setFocus();
  WhenModalShown([](QWidget* m) { static_cast<QDialog*>(m)->accept(); });
  d->exec();
  delete d;
  EXPECT_EQ(exits, 0);
}

// A form of three edits whose exit checks write down their "box" and, when the entry fails, send
// the focus back to their edit as the forms do.
class ExitCheckForm : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&form);
    for (int i = 0; i < 3; ++i) {
      edits[i] = new QLineEdit(&form);
      layout->addWidget(edits[i]);
      QLineEdit* e = edits[i];
      InstallExitCheck(e, [this, i, e] {
        checked.push_back(i);
        if (!fails[i]) return;
        // Some forms put the focus back at once as well, before or after asking for it later.
        if (focusAtOnce && !askFirst) e->setFocus();
        RefocusLater(e);
        if (focusAtOnce && askFirst) e->setFocus();
      });
    }
    form.show();
    QApplication::setActiveWindow(&form);
    edits[0]->setFocus();
    ASSERT_TRUE(edits[0]->hasFocus());
  }
  void TwoFailingEdits();
  static void Settle() {
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
  }
  QWidget form;
  QLineEdit* edits[3] = {};
  bool fails[3] = {true, true, false};
  bool focusAtOnce = false, askFirst = false;
  std::vector<int> checked;
};

// Two edits that both hold a bad value: leaving the first for the second checks the first once,
// and the focus goes back to it without the second being checked on its way (it would send the
// focus back to itself, and the two would pass it and their boxes to and fro for ever).
TEST_F(ExitCheckForm, TwoFailingEditsDoNotPassTheFocusToAndFro) {
  for (auto [atOnce, first] : {std::pair{false, false}, std::pair{true, false}, std::pair{true, true}}) {
    SCOPED_TRACE(!atOnce ? "later" : first ? "later, then at once" : "at once, then later");
    focusAtOnce = atOnce;
    askFirst = first;
    fails[0] = fails[1] = false;
    edits[0]->setFocus();
    Settle();
    fails[0] = fails[1] = true;
    checked.clear();
    TwoFailingEdits();
  }
}

void ExitCheckForm::TwoFailingEdits() {
  QTest::keyClick(edits[0], Qt::Key_Tab);
  Settle();
  EXPECT_EQ(checked, (std::vector<int>{0}));
  EXPECT_TRUE(edits[0]->hasFocus());
  // By the mouse too.
  checked.clear();
  QTest::mouseClick(edits[1], Qt::LeftButton);
  Settle();
  EXPECT_EQ(checked, (std::vector<int>{0}));
  EXPECT_TRUE(edits[0]->hasFocus());
  // Once the focus is back, every edit checks its exit again: the mended first entry lets the
  // focus go, the second is checked when it is left and keeps it.
  checked.clear();
  fails[0] = false;
  QTest::keyClick(edits[0], Qt::Key_Tab);
  Settle();
  EXPECT_TRUE(edits[1]->hasFocus());
  QTest::mouseClick(edits[0], Qt::LeftButton);
  Settle();
  EXPECT_EQ(checked, (std::vector<int>{0, 1}));
  EXPECT_TRUE(edits[1]->hasFocus());
}

// The focus cannot go back (the failed edit disabled or gone before it could): the other edits
// check their exits again.
TEST_F(ExitCheckForm, ChecksRunAgainWhenTheFocusCannotGoBack) {
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "disabled");
    checked.clear();
    QTest::keyClick(edits[0], Qt::Key_Tab);
    if (destroy) {
      delete edits[0];
      edits[0] = nullptr;
    } else {
      edits[0]->setEnabled(false);
    }
    Settle();
    ASSERT_TRUE(edits[1]->hasFocus());
    fails[1] = false;
    QTest::keyClick(edits[1], Qt::Key_Tab);
    Settle();
    EXPECT_EQ(checked, (std::vector<int>{0, 1}));
    EXPECT_TRUE(edits[2]->hasFocus());
    if (destroy) break;
    // Back to the start for the second round.
    edits[0]->setEnabled(true);
    fails[1] = true;
    edits[0]->setFocus();
    Settle();
  }
}

}  // namespace
