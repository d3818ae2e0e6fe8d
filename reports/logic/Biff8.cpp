#include "Biff8.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "XlsWorkbook.h"

namespace biff8 {

void Bytes::f64(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  u32(static_cast<std::uint32_t>(bits & 0xFFFFFFFFu));
  u32(static_cast<std::uint32_t>(bits >> 32));
}

void Bytes::put_u32(std::size_t pos, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) data_.at(pos + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

void AppendRecord(Bytes& out, std::uint16_t id, const std::vector<std::uint8_t>& data) {
  if (data.size() > kMaxRecordData) throw std::length_error("BIFF record data over 8224 bytes");
  out.u16(id);
  out.u16(static_cast<unsigned>(data.size()));
  out.append(data);
}

bool FitsLatin1(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 0xFF; });
}

void AppendChars(Bytes& out, std::u16string_view text, bool compressed) {
  for (char16_t c : text) {
    if (compressed)
      out.u8(static_cast<unsigned>(c));
    else
      out.u16(static_cast<unsigned>(c));
  }
}

void AppendShortString(Bytes& out, std::u16string_view text) {
  if (text.size() > 255) throw std::length_error("short BIFF string over 255 characters");
  const bool compressed = FitsLatin1(text);
  out.u8(static_cast<unsigned>(text.size()));
  out.u8(compressed ? 0 : 1);
  AppendChars(out, text, compressed);
}

SstRecords BuildSst(const std::vector<std::u16string>& strings, std::uint32_t references) {
  SstRecords sst;
  sst.starts.reserve(strings.size());
  std::vector<Bytes> records(1);
  records[0].u32(references);
  records[0].u32(static_cast<std::uint32_t>(strings.size()));

  for (const std::u16string& s : strings) {
    const bool compressed = FitsLatin1(s);
    const std::size_t charSize = compressed ? 1 : 2;
    const std::size_t n = s.size();
    // Character count and flags, together with the first character, stay in one record.
    const std::size_t head = 3 + (n > 0 ? charSize : 0);
    if (kMaxRecordData - records.back().size() < head) records.emplace_back();
    sst.starts.push_back({records.size() - 1, records.back().size()});
    records.back().u16(static_cast<unsigned>(n));
    records.back().u8(compressed ? 0 : 1);
    std::size_t done = 0;
    for (;;) {
      Bytes& r = records.back();
      const std::size_t room = (kMaxRecordData - r.size()) / charSize;
      const std::size_t take = std::min(room, n - done);
      AppendChars(r, std::u16string_view(s).substr(done, take), compressed);
      done += take;
      if (done == n) break;
      // The rest goes on in a CONTINUE record that repeats the character size.
      records.emplace_back();
      records.back().u8(compressed ? 0 : 1);
    }
  }
  sst.records.reserve(records.size());
  for (Bytes& r : records) sst.records.push_back(std::move(r.data()));
  return sst;
}

std::vector<std::uint8_t> BuildExtSst(const SstRecords& sst, std::size_t sstPosition) {
  const std::size_t count = sst.starts.size();
  // At least 8 strings a bucket, and at most 128 buckets.
  const std::size_t perBucket = std::max<std::size_t>(8, (count + 127) / 128);
  std::vector<std::size_t> recordPos(sst.records.size());
  std::size_t pos = sstPosition;
  for (std::size_t r = 0; r < sst.records.size(); ++r) {
    recordPos[r] = pos;
    pos += 4 + sst.records[r].size();
  }
  Bytes out;
  out.u16(static_cast<unsigned>(perBucket));
  for (std::size_t i = 0; i < count; i += perBucket) {
    const SstRecords::Start& st = sst.starts[i];
    out.u32(static_cast<std::uint32_t>(recordPos[st.record] + 4 + st.offset));
    out.u16(static_cast<unsigned>(4 + st.offset));
    out.u16(0);
  }
  return std::move(out.data());
}

namespace {

std::vector<std::uint8_t> Data(std::initializer_list<unsigned> words16) {
  Bytes b;
  for (unsigned w : words16) b.u16(w);
  return std::move(b.data());
}

std::vector<std::uint8_t> Bof(unsigned substreamType) {
  Bytes b;
  b.u16(0x0600);  // BIFF8
  b.u16(substreamType);
  b.u16(0x0DBB);  // build
  b.u16(0x07CC);  // year
  b.u32(0);       // file history flags
  b.u32(0x06);    // lowest version that can read all records
  return std::move(b.data());
}

std::vector<std::uint8_t> Font(bool bold) {
  Bytes b;
  b.u16(200);  // 10 pt in twips
  // Attributes: bit 0 bold (readers take it or the weight, so both say the same); not italic,
  // not struck out.
  b.u16(bold ? 0x0001 : 0x0000);
  b.u16(0x7FFF);  // automatic colour
  b.u16(bold ? 700 : 400);
  b.u16(0);  // no super- or subscript
  b.u8(0);   // not underlined
  b.u8(0);   // family
  b.u8(0);   // ANSI character set
  b.u8(0);
  AppendShortString(b, u"Arial");
  return std::move(b.data());
}

// An XF record: font, style or cell format, and which attributes it sets.
std::vector<std::uint8_t> Xf(unsigned font, bool style, unsigned usedAttributes) {
  Bytes b;
  b.u16(font);
  b.u16(0);                        // number format "General"
  b.u16(style ? 0xFFF5 : 0x0001);  // locked; a style has no parent, a cell the Normal style
  b.u8(0x20);                      // horizontal general, vertical bottom
  b.u8(0);                         // no rotation
  b.u8(0);                         // no indent
  b.u8(usedAttributes);            // fAtrNum .. fAtrProt in bits 2..7
  b.u32(0);                        // no borders
  b.u32(0);                        // no border colours, no fill pattern
  b.u16(0x40 | (0x41 << 7));       // pattern colours: system foreground and background
  return std::move(b.data());
}

std::vector<std::uint8_t> BoundSheet(const std::u16string& name) {
  Bytes b;
  b.u32(0);  // position of the sheet's BOF, filled in once known
  b.u8(0);   // visible
  b.u8(0);   // worksheet
  AppendShortString(b, name);
  return std::move(b.data());
}

constexpr unsigned kAttrFont = 0x08;
// Style formats 1..14 leave everything but the font to the cell.
constexpr unsigned kAttrStyleIgnored = 0xF4;

std::uint16_t XfOf(const XlsCell& c) {
  return c.bold() ? kXfBold : kXfPlain;
}

void AppendSheet(Bytes& s, const XlsSheet& sheet, bool first,
                 const std::unordered_map<std::u16string, std::uint32_t>& sst) {
  AppendRecord(s, kBof, Bof(0x0010));
  AppendRecord(s, kDefaultRowHeight, Data({0x0000, 0x00FF}));
  AppendRecord(s, kWsBool, Data({0x04C1}));
  AppendRecord(s, kDefColWidth, Data({8}));
  for (const auto& [column, pixels] : sheet.ColumnWidths()) {
    const unsigned units = static_cast<unsigned>((pixels * 256 + kXlsDigitPixels / 2) / kXlsDigitPixels);
    AppendRecord(s, kColInfo,
                 Data({static_cast<unsigned>(column), static_cast<unsigned>(column), units, kXfPlain, 0, 0}));
  }

  const auto& cells = sheet.Cells();
  {
    Bytes d;
    if (cells.empty()) {
      d.u32(0);
      d.u32(0);
      d.u16(0);
      d.u16(0);
    } else {
      unsigned firstCol = kXlsMaxColumn, lastCol = 0;
      for (const auto& [key, cell] : cells) {
        firstCol = std::min(firstCol, key & 0xFF);
        lastCol = std::max(lastCol, key & 0xFF);
      }
      d.u32(cells.begin()->first >> 8);
      d.u32((cells.rbegin()->first >> 8) + 1);
      d.u16(firstCol);
      d.u16(lastCol + 1);
    }
    d.u16(0);
    AppendRecord(s, kDimensions, d.data());
  }

  // Rows in blocks of 32: the ROW records of a block, then its cells in row order.
  auto it = cells.begin();
  while (it != cells.end()) {
    const unsigned block = (it->first >> 8) / 32;
    auto end = it;
    while (end != cells.end() && (end->first >> 8) / 32 == block) ++end;
    for (auto r = it; r != end;) {
      const unsigned row = r->first >> 8;
      const unsigned firstCol = r->first & 0xFF;
      unsigned lastCol = firstCol;
      while (r != end && (r->first >> 8) == row) {
        lastCol = r->first & 0xFF;
        ++r;
      }
      Bytes d;
      d.u16(row);
      d.u16(firstCol);
      d.u16(lastCol + 1);
      d.u16(0x00FF);  // default height
      d.u16(0);
      d.u16(0);
      d.u32(0x0100 | (static_cast<std::uint32_t>(kXfPlain) << 16));
      AppendRecord(s, kRow, d.data());
    }
    for (; it != end; ++it) {
      const unsigned row = it->first >> 8;
      const unsigned column = it->first & 0xFF;
      const XlsCell& c = it->second;
      Bytes d;
      d.u16(row);
      d.u16(column);
      d.u16(XfOf(c));
      switch (c.kind()) {
        case XlsCell::Kind::Text:
          d.u32(sst.at(c.text()));
          AppendRecord(s, kLabelSst, d.data());
          break;
        case XlsCell::Kind::Number:
          d.f64(c.number());
          AppendRecord(s, kNumber, d.data());
          break;
        case XlsCell::Kind::Blank:
          AppendRecord(s, kBlank, d.data());
          break;
      }
    }
  }

  {
    Bytes d;
    // Gridlines, headings, zeros, default header colour, outline symbols; the first sheet is the
    // selected one and shown.
    d.u16(first ? 0x06B6 : 0x00B6);
    d.u16(0);     // top row
    d.u16(0);     // left column
    d.u16(0x40);  // header colour
    d.u16(0);
    d.u16(0);  // zoom of the page break preview: default
    d.u16(0);  // zoom of the normal view: default
    d.u32(0);
    AppendRecord(s, kWindow2, d.data());
  }
  AppendRecord(s, kEof, {});
}

}  // namespace
}  // namespace biff8

std::vector<std::uint8_t> XlsWorkbook::Biff8Stream() const {
  using namespace biff8;
  Bytes s;
  AppendRecord(s, kBof, Bof(0x0005));
  AppendRecord(s, kCodePage, Data({1200}));  // strings are Unicode
  // Window position and size, horizontal and vertical scroll bars and sheet tabs, first sheet
  // active, one sheet selected, tab bar ratio 60 %.
  AppendRecord(s, kWindow1, Data({0x01E0, 0x005A, 0x3FCF, 0x2A4E, 0x0038, 0, 0, 1, 0x0258}));
  AppendRecord(s, kDateMode, Data({0}));   // dates count from 1900
  AppendRecord(s, kPrecision, Data({1}));  // full precision
  AppendRecord(s, kFont, Font(false));
  AppendRecord(s, kFont, Font(true));
  AppendRecord(s, kXf, Xf(kFontPlain, true, 0));
  for (int i = 1; i < 15; ++i) AppendRecord(s, kXf, Xf(kFontPlain, true, kAttrStyleIgnored));
  AppendRecord(s, kXf, Xf(kFontPlain, false, 0));
  AppendRecord(s, kXf, Xf(kFontBold, false, kAttrFont));
  AppendRecord(s, kStyle, Data({0x8000, 0xFF00}));  // built-in style "Normal" on XF 0

  std::vector<std::size_t> sheetPosAt;
  for (const auto& sheet : sheets_) {
    sheetPosAt.push_back(s.size() + 4);
    AppendRecord(s, kBoundSheet, BoundSheet(sheet->Name()));
  }

  // The shared strings in the order the cells use them.
  std::unordered_map<std::u16string, std::uint32_t> index;
  std::vector<std::u16string> strings;
  std::uint32_t references = 0;
  for (const auto& sheet : sheets_)
    for (const auto& [key, cell] : sheet->Cells()) {
      if (cell.kind() != XlsCell::Kind::Text) continue;
      ++references;
      if (index.emplace(cell.text(), static_cast<std::uint32_t>(strings.size())).second)
        strings.push_back(cell.text());
    }
  const SstRecords sst = BuildSst(strings, references);
  const std::size_t sstPosition = s.size();
  for (std::size_t r = 0; r < sst.records.size(); ++r)
    AppendRecord(s, r == 0 ? kSst : kContinue, sst.records[r]);
  AppendRecord(s, kExtSst, BuildExtSst(sst, sstPosition));
  AppendRecord(s, kEof, {});

  for (std::size_t i = 0; i < sheets_.size(); ++i) {
    if (s.size() > 0xFFFFFFFFu) throw XlsError("the workbook is too large for the file format");
    s.put_u32(sheetPosAt[i], static_cast<std::uint32_t>(s.size()));
    AppendSheet(s, *sheets_[i], i == 0, index);
  }
  if (s.size() < kMinStreamSize) s.data().resize(kMinStreamSize, 0);
  return std::move(s.data());
}
