#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>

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

}  // namespace
