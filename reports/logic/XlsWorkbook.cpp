/*
 * Keeps a workbook's sheets, cells and column widths in memory, and checks each value against the
 * file format's limits as it is set, throwing XlsError before any state changes. A workbook owns
 * its sheets through unique pointers, and each sheet keeps a back pointer to its workbook. Rename
 * uses that pointer to ask whether a name is free among the other sheets, comparing names with
 * case folded for ASCII and Latin-1 letters. Cells live in a map keyed by row and column and are
 * created blank on first access. Utf16ToUtf8 puts sheet names into error messages.
 */
#include "XlsWorkbook.h"

#include <cmath>
#include <string>

namespace {

// Case folding for name comparisons: ASCII and the Latin-1 letters.
char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  // Latin-1 capitals 0xC0..0xDE fold by the same +32 as ASCII, for instance 0xC9 to 0xE9; 0xD7 is
  // the multiplication sign, not a letter, so it is left alone.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  // Folding maps one code unit to one code unit, so names of different lengths can never match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high surrogate followed by a low one makes one code point, e.g. 0xD83D 0xDE00 give 0x10000
    // + (0x3D << 10) + 0x200 = 0x1F600, later written as four bytes; a surrogate without its
    // partner becomes U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string XlsSheetNameProblem(std::u16string_view name) {
  if (name.empty()) return "a sheet name cannot be empty";
  // The length counts UTF-16 code units, so a character outside the basic plane uses two of the
  // 31.
  if (name.size() > kXlsMaxSheetNameLength) return "a sheet name has at most 31 characters";
  if (name.front() == u'\'' || name.back() == u'\'')
    return "a sheet name cannot begin or end with an apostrophe";
  for (char16_t c : name) {
    // Only the first fault found is reported, in the order of these checks.
    if (c < 0x20 || c == 0x7F) return "a sheet name cannot hold control characters";
    if (std::u16string_view(u":\\/?*[]").find(c) != std::u16string_view::npos)
      return "a sheet name cannot hold any of : \\ / ? * [ ]";
  }
  return {};
}

void XlsCell::SetText(std::u16string_view text) {
  // Throws before anything is assigned, so a rejected text leaves the cell's old kind and content.
  if (text.size() > kXlsMaxTextLength)
    throw XlsError("a cell holds at most 32767 characters, not " + std::to_string(text.size()));
  kind_ = Kind::Text;
  text_.assign(text);
}

void XlsCell::SetNumber(double value) {
  if (!std::isfinite(value)) throw XlsError("a cell cannot hold a number that is not finite");
  kind_ = Kind::Number;
  number_ = value;
  // The old text is dropped so that a cell holds only the value of its current kind.
  text_.clear();
}

void XlsSheet::Rename(std::u16string_view name) {
  // Passing this keeps the sheet's own name from counting as taken, so a sheet may keep its name
  // or change only its case.
  std::string problem = book_->SheetNameProblem(name, this);
  if (!problem.empty()) throw XlsError("cannot name a sheet \"" + Utf16ToUtf8(name) + "\": " + problem);
  name_.assign(name);
}

XlsCell& XlsSheet::Cell(int row, int column) {
  if (row < 0 || row > kXlsMaxRow)
    throw XlsError("row " + std::to_string(row) + " lies outside 0.." + std::to_string(kXlsMaxRow));
  if (column < 0 || column > kXlsMaxColumn)
    throw XlsError("column " + std::to_string(column) + " lies outside 0.." + std::to_string(kXlsMaxColumn));
  // The column is at most 255, so row * 256 + column is unique per cell and orders the map by row,
  // then column: row 2, column 3 gives 515. operator[] inserts a blank cell on first access.
  return cells_[static_cast<std::uint32_t>(row) * 256 + static_cast<std::uint32_t>(column)];
}

void XlsSheet::SetColumnWidth(int column, int pixels) {
  if (column < 0 || column > kXlsMaxColumn)
    throw XlsError("column " + std::to_string(column) + " lies outside 0.." + std::to_string(kXlsMaxColumn));
  if (pixels < 0 || pixels > kXlsMaxColumnPixels)
    throw XlsError("a column is 0.." + std::to_string(kXlsMaxColumnPixels) + " pixels wide, not " +
                   std::to_string(pixels));
  widths_[column] = pixels;
}

int XlsSheet::ColumnWidth(int column) const {
  auto it = widths_.find(column);
  // -1 marks a column never set, distinct from a width of 0.
  return it == widths_.end() ? -1 : it->second;
}

XlsWorkbook::XlsWorkbook() {
  sheets_.push_back(std::unique_ptr<XlsSheet>(new XlsSheet(this, u"Sheet1")));
}

XlsSheet& XlsWorkbook::Sheet(int index) {
  if (index < 0 || index >= SheetCount())
    throw XlsError("no sheet " + std::to_string(index) + " in a workbook of " + std::to_string(SheetCount()));
  return *sheets_[static_cast<std::size_t>(index)];
}

const XlsSheet& XlsWorkbook::Sheet(int index) const {
  // Reuses the bounds check of the non-const overload, which only reads sheets_.
  return const_cast<XlsWorkbook*>(this)->Sheet(index);
}

XlsSheet& XlsWorkbook::AddSheet(std::u16string_view name) {
  // Null means no sheet is excluded, so the name is compared with every existing sheet.
  std::string problem = SheetNameProblem(name, nullptr);
  if (!problem.empty()) throw XlsError("cannot add a sheet \"" + Utf16ToUtf8(name) + "\": " + problem);
  sheets_.push_back(std::unique_ptr<XlsSheet>(new XlsSheet(this, std::u16string(name))));
  return *sheets_.back();
}

std::string XlsWorkbook::SheetNameProblem(std::u16string_view name, const XlsSheet* sheet) const {
  std::string problem = XlsSheetNameProblem(name);
  if (!problem.empty()) return problem;
  for (const auto& other : sheets_)
    if (other.get() != sheet && SameName(other->Name(), name)) return "another sheet bears that name";
  return {};
}
