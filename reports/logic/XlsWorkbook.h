// A small Excel 97-2003 workbook of our own: sheets of text and number cells with a bold
// switch and column widths, written as a BIFF8 "Workbook" stream inside an OLE2 compound file.
//
// The nine operations the export relies on: create a workbook (one sheet, index 0), a sheet by
// its 0-based index, rename a sheet, add a sheet at the next index, a cell by 0-based row and
// column (created on first use), set a cell's text or number, set its font bold, set a column's
// width in pixels, save. Whatever the file format cannot hold is an error (XlsError), never a
// silent cut: a row above 65535, a column above 255, an invalid or taken sheet name, a text of
// more than 32767 characters, a number that is not finite, a width beyond 255 characters.
//
// Texts are UTF-16. A string whose characters all lie in Latin-1 is stored compressed (one byte
// a character), any other in UTF-16.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class XlsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kXlsMaxRow = 65535;
inline constexpr int kXlsMaxColumn = 255;
inline constexpr std::size_t kXlsMaxTextLength = 32767;
inline constexpr std::size_t kXlsMaxSheetNameLength = 31;
// Column widths: pixels of the default font (Arial 10 pt, a digit 7 pixels wide at 96 dpi) to
// the file's unit of 1/256 of a digit; at most 255 digits.
inline constexpr int kXlsDigitPixels = 7;
inline constexpr int kXlsMaxColumnPixels = 255 * kXlsDigitPixels;

class XlsCell {
 public:
  enum class Kind { Blank, Text, Number };

  void SetText(std::u16string_view text);
  void SetNumber(double value);
  void SetBold(bool bold) { bold_ = bold; }

  Kind kind() const { return kind_; }
  const std::u16string& text() const { return text_; }
  double number() const { return number_; }
  bool bold() const { return bold_; }

 private:
  Kind kind_ = Kind::Blank;
  std::u16string text_;
  double number_ = 0;
  bool bold_ = false;
};

class XlsWorkbook;

class XlsSheet {
 public:
  const std::u16string& Name() const { return name_; }
  // The sheet bears the name; an invalid name or one another sheet bears (ignoring case) is an
  // error and leaves the old name.
  void Rename(std::u16string_view name);

  // The cell, created on first use.
  XlsCell& Cell(int row, int column);

  void SetColumnWidth(int column, int pixels);
  // The width set for the column in pixels, or -1.
  int ColumnWidth(int column) const;

  // Cells keyed row * 256 + column, so they come in row order.
  const std::map<std::uint32_t, XlsCell>& Cells() const { return cells_; }
  const std::map<int, int>& ColumnWidths() const { return widths_; }

 private:
  friend class XlsWorkbook;
  XlsSheet(XlsWorkbook* book, std::u16string name) : book_(book), name_(std::move(name)) {}

  XlsWorkbook* book_;
  std::u16string name_;
  std::map<std::uint32_t, XlsCell> cells_;
  std::map<int, int> widths_;
};

class XlsWorkbook {
 public:
  // A new workbook holding one sheet, index 0, named "Sheet1".
  XlsWorkbook();
  XlsWorkbook(const XlsWorkbook&) = delete;
  XlsWorkbook& operator=(const XlsWorkbook&) = delete;

  int SheetCount() const { return static_cast<int>(sheets_.size()); }
  XlsSheet& Sheet(int index);
  const XlsSheet& Sheet(int index) const;
  // A new sheet at the next index.
  XlsSheet& AddSheet(std::u16string_view name);

  // The BIFF8 workbook stream (globals, then one substream per sheet).
  std::vector<std::uint8_t> Biff8Stream() const;

  // Writes the workbook as an OLE2 compound file: into a temporary file in the target's folder,
  // renamed into place once complete, so the target holds its old content or the new one, never
  // a mix. With fallbackVariants n > 0, a target that cannot be replaced (a folder of that name,
  // say) is tried as name_1 .. name_n before its 4-character extension. Returns the name
  // written; throws XlsError with the reason on failure (the temporary file is removed).
  std::string Save(const std::string& path, int fallbackVariants = 0) const;

 private:
  friend class XlsSheet;
  // Empty when the name may be given to `sheet` (null: a new sheet), else the reason it may not.
  std::string SheetNameProblem(std::u16string_view name, const XlsSheet* sheet) const;

  std::vector<std::unique_ptr<XlsSheet>> sheets_;
};

// Why the text cannot name a sheet (empty when it can): 1 to 31 characters, none of : \ / ? * [ ]
// nor a control character, and no apostrophe at either end.
std::string XlsSheetNameProblem(std::u16string_view name);

// The text as UTF-8, for messages.
std::string Utf16ToUtf8(std::u16string_view text);
