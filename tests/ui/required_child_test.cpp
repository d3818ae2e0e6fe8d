#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include "RequiredChild.h"

namespace {

// A form's code reaches its components through pointers resolved while the form is built; a
// name that is missing, or names a component of another type, stops the program there with the
// name in the message instead of leaving a null pointer for a later dereference.
TEST(RequiredChild, FindsTheNamedComponentAndFailsLoudlyOnAMissingOne) {
  QWidget form;
  form.setObjectName("FormSample");
  auto* edit = new QLineEdit(&form);
  edit->setObjectName("EditTestName");

  EXPECT_EQ(RequiredChild<QLineEdit>(&form, "EditTestName"), edit);
  EXPECT_DEATH(RequiredChild<QLineEdit>(&form, "EditGunName"), "\"EditGunName\".*QLineEdit.*FormSample");
  EXPECT_DEATH(RequiredChild<QLabel>(&form, "EditTestName"), "\"EditTestName\".*QLabel");
}

}  // namespace
