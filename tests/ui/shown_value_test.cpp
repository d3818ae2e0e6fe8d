#include <gtest/gtest.h>

#include <QLineEdit>
#include <optional>

#include "ShownValue.h"

namespace {

// An edit keeps the value it was shown from only while nothing but the text shown has been in it.
TEST(ShownValue, KeptWhileTheTextIsTheOneShown) {
  QLineEdit edit, copy;
  edit.setMaxLength(5);
  EXPECT_EQ(UneditedStoredValue(&edit), std::nullopt);
  ShowStoredValue(&edit, "0.91", 3.0);
  EXPECT_EQ(UneditedStoredValue(&edit), 3.0);
  SetEditText(&edit, "0.91");  // a check that reformats the text into itself
  EXPECT_EQ(UneditedStoredValue(&edit), 3.0);
  CopyShownValue(&edit, &copy);
  EXPECT_EQ(copy.text(), "0.91");
  EXPECT_EQ(UneditedStoredValue(&copy), 3.0);

  edit.setText("0.910");  // typed
  EXPECT_EQ(UneditedStoredValue(&edit), std::nullopt);
  SetEditText(&edit, "0.91");  // and reformatted into the text shown: still an edit
  EXPECT_EQ(UneditedStoredValue(&edit), std::nullopt);
  CopyShownValue(&edit, &copy);
  EXPECT_EQ(UneditedStoredValue(&copy), std::nullopt);

  ShowStoredValue(&edit, "-1", -1.0);
  SetEditText(&edit, "0");  // a value of the program's own
  SetEditText(&edit, "-1");
  EXPECT_EQ(UneditedStoredValue(&edit), std::nullopt);

  // A text the edit cuts is compared as the edit holds it.
  ShowStoredValue(&edit, "1234.567", 1234.5671);
  EXPECT_EQ(edit.text(), "1234.");
  EXPECT_EQ(UneditedStoredValue(&edit), 1234.5671);
}

}  // namespace
