/*
 * Lists the drag tables (*.dct files) of a folder with their names and descriptions, writes the
 * details text of one table from its lines, and checks whether a table's name can be kept by a
 * load. The listing and the name check share one name rule: the file name up to its first dot, in
 * upper case. The folder is joined to file names as it stands, so it must end in a separator or be
 * empty.
 */
#include "DragTblLogic.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "DragTables.h"
#include "Helpers.h"
#include "ParameterValues.h"
#include "PrjConst.h"

namespace {

bool PlainPrintableAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

}  // namespace

std::string DragTableNameOf(const std::string& fileName) {
  // For example, "g1.dct" and "G1.old.dct" both give "G1"; a file name without a dot is taken
  // whole.
  return UpperAscii(fileName.substr(0, fileName.find('.')));
}

std::string DragTableDescription(const std::vector<std::string>& lines) {
  // The description comes from the third line, through TextAfter with a comma. Fewer than three
  // lines give an empty text.
  if (lines.size() < 3) return {};
  return TextAfter(lines[2], ',');
}

bool ListDragTables(const std::string& folder, std::vector<TDragTableRow>& rows) {
  rows.clear();
  const std::string dirName = folder.empty() ? std::string(".") : folder;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(dirName.c_str()), &::closedir);
  // A folder that does not exist counts as an empty listing and succeeds; any other failure to
  // open returns false.
  if (!dir) return errno == ENOENT || errno == ENOTDIR;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string fileName = entry->d_name;
    if (fileName == "." || fileName == "..") continue;
    // FNM_CASEFOLD also matches ".DCT" and ".Dct".
    if (::fnmatch("*.dct", fileName.c_str(), FNM_CASEFOLD) != 0) continue;
    struct stat st {};
    // Entries that cannot be stat'ed are skipped, as are folders whose names end in .dct.
    if (::stat((folder + fileName).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    rows.push_back({fileName, DragTableNameOf(fileName), {}});
  }
  dir.reset();
  // By name, and of equal names by the spelling of the file, so the order does not depend on
  // the order of the folder listing.
  std::sort(rows.begin(), rows.end(), [](const TDragTableRow& a, const TDragTableRow& b) {
    return a.Name != b.Name ? a.Name < b.Name : a.FileName < b.FileName;
  });
  for (TDragTableRow& row : rows) {
    std::vector<std::string> lines;
    // FileErrorState is restored after each read, so a failing table does not leave its error to
    // the caller. A table that cannot be read keeps its row but loses its name.
    const int savedState = FileErrorState;
    if (ReadTextLines(folder + row.FileName, lines, 3)) {
      row.Description = DragTableDescription(lines);
    } else {
      row.Name.clear();
    }
    FileErrorState = savedState;
  }
  return true;
}

std::string InvalidDragTableText(const std::string& name, const std::string& checkText) {
  return "      <<< " + name + " Drag Table Details >>>\r\n\r\n" + checkText +
         "\r\n\r\n-------- THIS TABLE IS NOT VALID --------";
}

std::string DragTableDetailsText(const std::string& name, const std::vector<std::string>& lines) {
  const std::size_t n = lines.size();
  // Five lines are the least that gives a step: two heading lines, the description line, and two
  // velocity lines.
  if (n < 5) return InvalidDragTableText(name, "Table is not complete");
  const std::int64_t vmin = DragLineVelocity(lines[3]);
  const std::int64_t vmax = DragLineVelocity(lines[n - 1]);
  const std::int64_t increment = DragLineVelocity(lines[4]) - vmin;

  std::string text = "      <<< " + name + " Drag Table Details >>>\r\n\r\n";
  text += lines[0] + "\r\n" + lines[1] + "\r\n\r\n";
  text += "Minimum Velocity:  " + std::to_string(vmin) + " f/s\r\n";
  text += "Maximum Velocity:  " + std::to_string(vmax) + " f/s\r\n";
  text += "Increment Size: " + std::to_string(increment) + " f/s\r\n\r\n";
  // A step of 0 (or less) gives no line for any velocity.
  if (increment <= 0) return text;
  for (const std::int64_t v : {1000, 2000, 3000}) {
    // Below the first velocity no velocity line belongs to v.
    if (v < vmin) continue;
    const std::int64_t lineNo = (v - vmin) / increment + 4;
    // The velocities rise through the list, so once one falls past the last line, no later one
    // fits either.
    if (lineNo > static_cast<std::int64_t>(n)) break;
    const std::string& line = lines[static_cast<std::size_t>(lineNo - 1)];
    const std::int64_t velocity = DragLineVelocity(line);
    // The deceleration in G is the line's velocity times its value.
    const double deceleration = static_cast<double>(velocity) * DragLineValue(line);
    text += "Deceleration at " + std::to_string(velocity) + " f/s:  " + FormatNumber(deceleration, 2, 8) +
            " G\r\n";
  }
  return text;
}

std::string DragTableNameRefusal(const std::string& folder, const TDragTableRow& row,
                                 const std::string& fileShown) {
  const std::string& name = row.Name;
  // A name longer than kDragTableNameChars cannot be kept whole in a load.
  if (static_cast<int>(name.size()) > kDragTableNameChars) {
    return "<<< The name " + name + " is too long >>>\r\n\r\nThe load keeps the name of its drag table in " +
           std::to_string(kDragTableNameChars) + " characters.\r\nGive the file " + fileShown +
           " a shorter name\r\nto use this table.";
  }
  // Only names of printable ASCII without blanks around them are looked up; any other name leaves
  // found empty, and the check below refuses it.
  const bool plain = !name.empty() && PlainPrintableAscii(name) && TrimText(name) == name;
  const std::string found = plain ? FindFileNoCase(folder, name + ".dct") : std::string();
  // Looking the name up must return this very file. For example, for "G1.old.dct" the name G1
  // looks for G1.dct, which is not this path, so the name is refused.
  if (found != folder + row.FileName) {
    return "<<< The name " + name +
           " can't be used >>>\r\n\r\nThe load finds its drag table by the name alone,\r\n" +
           "and that name would not lead back to the file\r\n" + fileShown +
           ".\r\nName the file with letters and digits only, and\r\nno other spelling of the same name "
           "beside it.";
  }
  return {};
}
