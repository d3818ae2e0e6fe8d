// The drag-table dialog: the listing of a program folder, Details, OK with its checks, the
// button caption it leaves in the main window, and the rows it must not act on.
#include "DragTbl.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "ButtonCaption.h"
#include "Cp1252.h"
#include "DragTables.h"
#include "DragTblLogic.h"
#include "Helpers.h"
#include "TempFolder.h"
#include "calc_fixture.h"

namespace {

// A table file: two free lines, the description line, then velocity,drag lines from first to
// last in steps of step (a step of 0 writes `count` equal velocities).
std::string TableText(const std::string& description, int first, int step, int last,
                      const std::string& drag = "0.25", int count = 0) {
  // The third line carries the description after "0,", so velocity lines begin at the fourth line;
  // 500 to 2500 in steps of 50 gives 41 of them.
  std::string t = "Line one of the table\r\nLine two of the table\r\n0," + description + "\r\n";
  // A step of 0 writes count lines of one velocity, since the loop below would never end with it.
  if (step == 0) {
    for (int i = 0; i < count; ++i) t += std::to_string(first) + "," + drag + "\r\n";
    return t;
  }
  for (int v = first; v <= last; v += step) t += std::to_string(v) + "," + drag + "\r\n";
  return t;
}

// Splits on CR and drops LF; text after the last CR is lost, which never happens for TableText,
// whose lines all end in CR LF. Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  for (char c : text) {
    if (c == '\n') continue;
    if (c == '\r') {
      lines.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  return lines;
}

class DragTableTest : public CalculatorTest {
 protected:
  void SetUp() override {
    CalculatorTest::SetUp();
    // The dialog lists ProgramFolder, so pointing it at the temporary folder lists only the files
    // each test writes.
    ProgramFolder = folder.path();
  }
  void Write(const std::string& file, const std::string& text) { WriteFileBytes(folder / file, text); }

  // Selects the grid row of the table file; false when it is not listed.
  bool Select(TFormDragTbl& d, const std::string& file) {
    const auto& rows = d.Tables();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].FileName == file) {
        // Grid row 0 is the title row, so table i sits on row i + 1.
        Child<QTableWidget>(&d, "GridDragTbl")->selectRow(static_cast<int>(i) + 1);
        return true;
      }
    }
    return false;
  }
  // The main window's drag table button caption is where an accepted table ends up; G1 is its
  // value when nothing was taken.
  QString Caption() { return main.DragTableButton()->text(); }

  TempFolder folder;
};

TEST_F(DragTableTest, ListsTablesSortedInUpperCaseWithDescriptions) {
  Write("g7.dct", TableText("Boat tail, long range", 500, 50, 2500));
  Write("Alpha.DCT", TableText("First of all", 500, 50, 3500));
  Write("short.dct", "only\r\ntwo lines\r\n");
  Write("nodesc.dct", "one\r\ntwo\r\nthree without comma\r\n100,0.2\r\n150,0.2\r\n");
  Write("empty.dct", "");
  Write("notes.txt", "not a table\r\n");
  std::filesystem::create_directory(folder / "folder.dct");

  TFormDragTbl d;
  EXPECT_EQ(d.windowTitle(), "Available Drag Tables");
  EXPECT_EQ(d.size(), QSize(408, 243));
  EXPECT_EQ(Child<QLabel>(&d, "LabelTitle")->text(), "Select a drag table");
  auto* grid = Child<QTableWidget>(&d, "GridDragTbl");
  // notes.txt and the folder are left out; the five .dct files are sorted by their upper-case
  // names under the title row.
  ASSERT_EQ(grid->rowCount(), 6);
  EXPECT_EQ(grid->columnWidth(0), 85);
  EXPECT_EQ(grid->columnWidth(1), 300);
  EXPECT_EQ(grid->rowHeight(1), 22);
  const std::vector<std::pair<QString, QString>> expected = {
      {"Table", "Description"},        {"ALPHA", "First of all"},         {"", ""},  // empty.dct: not read
      {"G7", "Boat tail, long range"}, {"NODESC", "three without comma"}, {"SHORT", ""},
  };
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(grid->item(r, 0)->text(), expected[static_cast<std::size_t>(r)].first) << r;
    EXPECT_EQ(grid->item(r, 1)->text(), expected[static_cast<std::size_t>(r)].second) << r;
  }
  // Each row keeps the real spelling of its file.
  EXPECT_EQ(d.Tables()[0].FileName, "Alpha.DCT");
  EXPECT_EQ(d.Tables()[1].FileName, "empty.dct");
  EXPECT_EQ(d.Tables()[2].FileName, "g7.dct");
  // The title row is never selected; the first table is.
  EXPECT_FALSE(grid->item(0, 0)->flags() & Qt::ItemIsSelectable);
  ASSERT_FALSE(grid->selectedRanges().isEmpty());
  EXPECT_EQ(grid->selectedRanges().first().topRow(), 1);
}

TEST_F(DragTableTest, WithoutTablesOnlyTheTitleRowAndOkDoesNothing) {
  TFormDragTbl d;
  auto* grid = Child<QTableWidget>(&d, "GridDragTbl");
  EXPECT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(grid->item(0, 0)->text(), "Table");
  d.show();
  // With no table rows OK and Details raise no box and leave the dialog and the caption alone.
  QTest::mouseClick(Child<QPushButton>(&d, "bbnOK"), Qt::LeftButton);
  QTest::mouseClick(Child<QPushButton>(&d, "bbnDetails"), Qt::LeftButton);
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_EQ(Caption(), "G1");
}

TEST_F(DragTableTest, OkAndDetailsActOnlyOnADataRow) {
  Write("g7.dct", TableText("G7", 500, 50, 2500));
  TFormDragTbl d;
  d.show();
  auto* grid = Child<QTableWidget>(&d, "GridDragTbl");
  // A click on the title row selects nothing there.
  const QRect title = grid->visualRect(grid->model()->index(0, 0));
  // Clicking the title row selects nothing, and double-clicking it accepts nothing.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, title.center());
  for (const QTableWidgetSelectionRange& r : grid->selectedRanges()) EXPECT_GT(r.topRow(), 0);
  emit grid->cellDoubleClicked(0, 0);
  // With no selection OK and Details do nothing either.
  grid->clearSelection();
  QTest::mouseClick(Child<QPushButton>(&d, "bbnOK"), Qt::LeftButton);
  QTest::mouseClick(Child<QPushButton>(&d, "bbnDetails"), Qt::LeftButton);
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(Caption(), "G1");

  // A double click on the table's row takes it.
  grid->selectRow(1);
  emit grid->cellDoubleClicked(1, 1);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(Caption(), "G7");
}

TEST_F(DragTableTest, DetailsOfTablesOfDifferentRanges) {
  struct Case {
    const char* file;
    std::string text;
    std::vector<std::string> decelerations;
  };
  // Each expected deceleration is the drag value times the velocity: 0.123456 × 3000 = 370.37.
  // high.dct runs 1020, 1070 and so on, so the nearest lines below 2000 and 3000 are 1970 and
  // 2970, and 1970 × 0.25 = 492.50.
  const std::vector<Case> cases = {
      {"g7.dct",
       TableText("to 2500", 500, 50, 2500),  // ends before 3000: the list stops
       {"Deceleration at 1000 f/s:  250.00 G", "Deceleration at 2000 f/s:  500.00 G"}},
      {"wide.dct",
       TableText("to 3500", 500, 50, 3500, "0.123456"),
       {"Deceleration at 1000 f/s:  123.46 G", "Deceleration at 2000 f/s:  246.91 G",
        "Deceleration at 3000 f/s:  370.37 G"}},
      // Starting above 1000: no line for 1000, the lines below 2000 and 3000 for the others.
      {"high.dct",
       TableText("from 1020", 1020, 50, 3520),
       {"Deceleration at 1970 f/s:  492.50 G", "Deceleration at 2970 f/s:  742.50 G"}},
      {"fast.dct", TableText("from 4000", 4000, 100, 5000), {}},
  };
  for (const Case& c : cases) Write(c.file, c.text);
  TFormDragTbl d;
  for (const Case& c : cases) {
    ASSERT_TRUE(Select(d, c.file));
    ui.answers = {MsgResult::Ok};
    QTest::mouseClick(Child<QPushButton>(&d, "bbnDetails"), Qt::LeftButton);
    ASSERT_FALSE(ui.shown.empty());
    const ScriptedUserInterface::Shown box = ui.shown.back();
    EXPECT_EQ(box.kind, MsgKind::Information);
    const std::vector<std::string> lines = Lines(c.text);
    // The upper-case name without its extension, as the grid shows it.
    const std::string name = DragTableNameOf(c.file);
    // The range comes from the first and last velocity lines, and the increment from the first
    // two: 550 − 500 = 50.
    std::string expected = "      <<< " + name + " Drag Table Details >>>\r\n\r\nLine one of the table\r\n" +
                           "Line two of the table\r\n\r\nMinimum Velocity:  " + TextBefore(lines[3], ',') +
                           " f/s\r\nMaximum Velocity:  " + TextBefore(lines.back(), ',') + " f/s\r\n" +
                           "Increment Size: " + std::to_string(std::stoi(lines[4]) - std::stoi(lines[3])) +
                           " f/s\r\n\r\n";
    for (const std::string& line : c.decelerations) expected += line + "\r\n";
    EXPECT_EQ(box.text, expected) << c.file;
  }
  // Details only show a box; they never accept a table or change the caption.
  EXPECT_NE(d.result(), QDialog::Accepted);
  EXPECT_EQ(Caption(), "G1");
}

TEST_F(DragTableTest, AStepOfZeroIsRefusedAndItsDetailsNeverDivide) {
  const std::string flat = TableText("flat", 1000, 0, 0, "0.25", 6);
  Write("flat.dct", flat);
  TFormDragTbl d;
  ASSERT_TRUE(Select(d, "flat.dct"));
  ui.answers = {MsgResult::Ok, MsgResult::Ok};
  QTest::mouseClick(Child<QPushButton>(&d, "bbnDetails"), Qt::LeftButton);
  QTest::mouseClick(Child<QPushButton>(&d, "bbnOK"), Qt::LeftButton);
  ASSERT_EQ(ui.shown.size(), 2u);
  for (const auto& box : ui.shown) {
    EXPECT_EQ(box.kind, MsgKind::Error);
    EXPECT_EQ(box.text.rfind("      <<< FLAT Drag Table Details >>>\r\n\r\nLine 5:", 0), 0u) << box.text;
    EXPECT_NE(box.text.find("\r\n\r\n-------- THIS TABLE IS NOT VALID --------"), std::string::npos);
  }
  EXPECT_EQ(Caption(), "G1");
  // The details text alone, on such lines: the range, no deceleration line.
  const std::string text = DragTableDetailsText("FLAT", Lines(flat));
  EXPECT_NE(text.find("Increment Size: 0 f/s\r\n\r\n"), std::string::npos);
  EXPECT_EQ(text.find("Deceleration"), std::string::npos);
}

// The details read the velocities as the check and the loaded table do, down to the lowest
// integer velocity.
TEST(DragTableDetails, ReadTheVelocitiesAsTheLoadedTableDoes) {
  // The two velocities are the lowest 32-bit integers; the check accepts them and the increment
  // comes out as 1.
  const std::vector<std::string> lines = {"a", "b", "1,c", "-2147483648,0.5", "-2147483647,0.5"};
  ASSERT_TRUE(CheckDragLines(lines).Valid());
  EXPECT_NE(DragTableDetailsText("LOW", lines)
                .find("Minimum Velocity:  -2147483648 f/s\r\nMaximum Velocity:  -2147483647 f/s\r\n"
                      "Increment Size: 1 f/s\r\n"),
            std::string::npos);
}

TEST_F(DragTableTest, OkChecksTheWholeTable) {
  Write("bad.dct", "a\r\nb\r\n0,Bad\r\n100,0.2\r\n150,0.2\r\n210,0.2\r\n");
  Write("low.dct", "a\r\nb\r\n0,Low\r\n100,0.2\r\n150,0.00009\r\n");
  Write("empty.dct", "");
  TFormDragTbl d;
  const std::pair<const char*, std::string> cases[] = {
      {"bad.dct",
       "      <<< BAD Drag Table Details >>>\r\n\r\nLine 6:  The velocity is 210 f/s, but expected 200 "
       "f/s\r\n\r\n"
       "-------- THIS TABLE IS NOT VALID --------"},
      {"low.dct",
       "      <<< LOW Drag Table Details >>>\r\n\r\nLine 5:  The drag value is too low\r\n\r\n"
       "-------- THIS TABLE IS NOT VALID --------"},
      {"empty.dct", "Could not read the selected table"},
  };
  // Each refused table shows an error box and leaves the caption at G1.
  for (const auto& [file, message] : cases) {
    ASSERT_TRUE(Select(d, file));
    ui.answers = {MsgResult::Ok};
    QTest::mouseClick(Child<QPushButton>(&d, "bbnOK"), Qt::LeftButton);
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back().text, message);
    EXPECT_EQ(ui.shown.back().kind, MsgKind::Error);
  }
  EXPECT_EQ(Caption(), "G1");
  EXPECT_NE(d.result(), QDialog::Accepted);
}

TEST_F(DragTableTest, MixedCaseFilesAreReadByTheirOwnNames) {
  Write("MyG7.Dct", TableText("mixed", 500, 50, 2500));
  Write("a&b.dct", TableText("ampersand", 500, 50, 2500));
  TFormDragTbl d;
  ASSERT_TRUE(Select(d, "MyG7.Dct"));
  QTest::mouseClick(Child<QPushButton>(&d, "bbnOK"), Qt::LeftButton);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(Caption(), "MYG7");
  // The load finds the file again by the name the button shows.
  LoadDragTable(ToCp1252(ButtonName(main.DragTableButton())));
  EXPECT_EQ(FileErrorState, 0);
  EXPECT_EQ(DragMinVelocity, 500);
  EXPECT_EQ(DragMaxVelocity, 2500);

  // "&" is shown as it stands, not as a mnemonic.
  TFormDragTbl again;
  ASSERT_TRUE(Select(again, "a&b.dct"));
  QTest::mouseClick(Child<QPushButton>(&again, "bbnOK"), Qt::LeftButton);
  // The caption doubles the ampersand so it shows as a literal character; ButtonName undoes that.
  EXPECT_EQ(Caption(), "A&&B");
  EXPECT_EQ(ButtonName(main.DragTableButton()), "A&B");
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(DragTableTest, RefusesNamesTheLoadCannotKeepOrFindAgain) {
  const std::string table = TableText("fine", 500, 50, 2500);
  for (const char* file : {"LongName9.dct", "my.table.dct", "twin.dct", "TWIN.dct", "EIGHTCHR.dct"})
    Write(file, table);
  TFormDragTbl d;
  struct Case {
    const char* file;
    bool accepted;
    const char* part;
  };
  // A name is kept in at most 8 characters, so LONGNAME9 fails while EIGHTCHR passes. my.table.dct
  // would be named MY, which cannot find it again. twin.dct is refused because TWIN would find
  // TWIN.dct.
  const Case cases[] = {
      {"LongName9.dct", false,
       "<<< The name LONGNAME9 is too long >>>\r\n\r\nThe load keeps the name of its drag table in 8 "
       "characters.\r\nGive the file LongName9.dct a shorter name\r\nto use this table."},
      {"my.table.dct", false, "<<< The name MY can't be used >>>"},  // "MY" would not find the file
      {"twin.dct", false, "twin.dct"},                               // "TWIN" finds TWIN.dct
      {"TWIN.dct", true, ""},
      {"EIGHTCHR.dct", true, ""},
  };
  for (const Case& c : cases) {
    ui.shown.clear();
    ASSERT_TRUE(Select(d, c.file));
    if (!c.accepted) ui.answers = {MsgResult::Ok};
    // The slot is called directly, so each case runs the same checks without a mouse click.
    d.bbnOKClick();
    if (c.accepted) {
      EXPECT_TRUE(ui.shown.empty()) << c.file;
      EXPECT_EQ(Caption().toStdString(), DragTableNameOf(c.file));
      // Resetting the result and the caption lets the next case start from G1.
      d.setResult(QDialog::Rejected);
      main.DragTableButton()->setText("G1");
    } else {
      ASSERT_EQ(ui.shown.size(), 1u) << c.file;
      EXPECT_EQ(ui.shown[0].kind, MsgKind::Error);
      EXPECT_NE(ui.shown[0].text.find(c.part), std::string::npos) << ui.shown[0].text;
      EXPECT_EQ(Caption(), "G1") << c.file;
    }
  }
}

TEST_F(DragTableTest, ShippedTablesSnapshot) {
  // The shipped data folder must list at least six tables under the title row, with G1 first.
  ProgramFolder = std::string(QUELLON_DATA_DIR) + "/";
  TFormDragTbl d;
  auto* grid = Child<QTableWidget>(&d, "GridDragTbl");
  ASSERT_GE(grid->rowCount(), 7);
  EXPECT_EQ(grid->item(1, 0)->text(), "G1");
  EXPECT_FALSE(grid->item(1, 1)->text().isEmpty());
  d.show();
  QApplication::processEvents();
  SaveSnapshot(&d, "dragtbl_dialog");
  // Every shipped table passes the check and reloads by its name.
  for (const TDragTableRow& row : d.Tables()) {
    ASSERT_TRUE(Select(d, row.FileName));
    d.bbnOKClick();
    EXPECT_TRUE(ui.shown.empty()) << row.FileName;
    // The drag table state is reset before each load, so every table is loaded on its own and by
    // its name alone.
    ResetDragTableState();
    LoadDragTable(row.Name);
    EXPECT_EQ(FileErrorState, 0) << row.FileName;
  }
}

}  // namespace
