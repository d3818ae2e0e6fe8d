// What the drag-table dialog shows and checks, without widgets: the tables of a folder with their
// descriptions, the details of one table, and whether a table can be chosen for the load.
//
// Files are case-sensitive: a row keeps the real name of its file, and the name shown (upper
// case, up to the first ".") is only what the load record stores. Texts are Windows-1252.
#pragma once

#include <string>
#include <vector>

inline constexpr int kDragTableNameChars = 8;  // TLoadRecord.DragTable

struct TDragTableRow {
  std::string FileName;     // the file in the folder, as spelt there
  std::string Name;         // upper case, up to the first "."; empty when the file was not read
  std::string Description;  // from the third line
};

// The ".dct" files of the folder (with its trailing separator; the extension compared without
// case), sorted by their names, each with its first three lines read for the description. A
// file that cannot be read keeps its row with an empty name and description. False when the
// folder exists but cannot be listed (no rows then).
bool ListDragTables(const std::string& folder, std::vector<TDragTableRow>& rows);

// The name of a table file: upper case, up to the first ".".
std::string DragTableNameOf(const std::string& fileName);

// The description a table's first lines give: the text after the first "," of the third line
// (the whole line without a comma), empty with fewer than three lines.
std::string DragTableDescription(const std::vector<std::string>& lines);

inline constexpr char kDragTableUnreadable[] = "Could not read the selected table";

// The box of a table the check refused.
std::string InvalidDragTableText(const std::string& name, const std::string& checkText);

// The details of a valid table (its lines as read, at least five): the two free lines, the
// velocity range and step and the deceleration near 1000, 2000 and 3000 f/s. A velocity below
// the table, or a step of 0, leaves its line out; a velocity beyond the table ends the list.
std::string DragTableDetailsText(const std::string& name, const std::vector<std::string>& lines);

// Why the table of this row cannot become the load's drag table, or empty when it can. The load
// keeps only the name (at most 8 characters) and finds the file again by it, without regard to
// case: the name must fit, be plain printable ASCII without blanks at its ends, and lead back to
// this very file (not to another spelling of it, nor fail for a name cut at a "."). fileShown is
// the file name as the box shows it.
std::string DragTableNameRefusal(const std::string& folder, const TDragTableRow& row,
                                 const std::string& fileShown);
