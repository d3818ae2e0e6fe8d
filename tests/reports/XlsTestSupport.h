// Reading written workbooks back in the tests: the "Workbook" stream out of the compound file
// (through libgsf's reader), the BIFF records of a stream, the shared strings decoded by the
// format's rules, and the hand-off to the independent readers (python3-xlrd, a spreadsheet
// converter) with a table of the cells every sheet must hold.
#pragma once

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace xlstest {

// The "Workbook" stream of a compound file, or nothing when the file has none.
inline std::optional<std::vector<std::uint8_t>> ReadWorkbookStream(const std::string& path) {
  gsf_init();
  GError* err = nullptr;
  GsfInput* input = gsf_input_stdio_new(path.c_str(), &err);
  if (!input) {
    if (err) g_error_free(err);
    return std::nullopt;
  }
  GsfInfile* ole = gsf_infile_msole_new(input, &err);
  g_object_unref(input);
  if (!ole) {
    if (err) g_error_free(err);
    return std::nullopt;
  }
  GsfInput* child = gsf_infile_child_by_name(ole, "Workbook");
  std::optional<std::vector<std::uint8_t>> out;
  if (child) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(gsf_input_size(child)));
    if (bytes.empty() || gsf_input_read(child, bytes.size(), bytes.data())) out = std::move(bytes);
    g_object_unref(child);
  }
  g_object_unref(ole);
  return out;
}

struct Record {
  std::uint16_t id = 0;
  std::size_t pos = 0;  // stream position of the record header
  std::vector<std::uint8_t> data;
};

inline unsigned U16(const std::vector<std::uint8_t>& d, std::size_t at) {
  return d.at(at) | (d.at(at + 1) << 8);
}
inline std::uint32_t U32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return U16(d, at) | (static_cast<std::uint32_t>(U16(d, at + 2)) << 16);
}
inline double F64(const std::vector<std::uint8_t>& d, std::size_t at) {
  std::uint64_t bits = U32(d, at) | (static_cast<std::uint64_t>(U32(d, at + 4)) << 32);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The records of one substream starting at pos, up to and including its EOF.
inline std::vector<Record> Substream(const std::vector<std::uint8_t>& s, std::size_t pos) {
  std::vector<Record> out;
  while (pos + 4 <= s.size()) {
    Record r;
    r.pos = pos;
    r.id = static_cast<std::uint16_t>(U16(s, pos));
    const std::size_t len = U16(s, pos + 2);
    if (pos + 4 + len > s.size()) {
      ADD_FAILURE() << "record at " << pos << " runs past the stream";
      break;
    }
    r.data.assign(s.begin() + static_cast<long>(pos + 4), s.begin() + static_cast<long>(pos + 4 + len));
    pos += 4 + len;
    out.push_back(std::move(r));
    if (out.back().id == 0x000A) break;
  }
  return out;
}

// The strings of an SST record and its CONTINUE records, decoded by the format's rules; a split
// the rules forbid fails the test.
struct DecodedSst {
  std::uint32_t total = 0;
  std::vector<std::u16string> strings;
  // Each string's record and offset in that record's data.
  std::vector<std::pair<std::size_t, std::size_t>> starts;
  int splitStrings = 0;  // strings that went on in a later record
  int splitWideStrings = 0;
};

inline DecodedSst DecodeSst(const std::vector<const Record*>& recs) {
  DecodedSst out;
  std::size_t ri = 0, at = 8;
  out.total = U32(recs.at(0)->data, 0);
  const std::uint32_t unique = U32(recs.at(0)->data, 4);
  for (std::uint32_t i = 0; i < unique; ++i) {
    if (at == recs[ri]->data.size()) {
      ++ri;
      at = 0;
      if (ri == recs.size()) {
        ADD_FAILURE() << "the table ends before string " << i;
        return out;
      }
    }
    const auto* d = &recs[ri]->data;
    if (at + 3 > d->size()) {
      ADD_FAILURE() << "the header of string " << i << " is split";
      return out;
    }
    out.starts.emplace_back(ri, at);
    std::size_t cch = U16(*d, at);
    unsigned flags = d->at(at + 2);
    at += 3;
    EXPECT_EQ(flags & ~1u, 0u) << "string " << i << " has rich text or phonetic flags";
    std::size_t charSize = (flags & 1) ? 2 : 1;
    if (cch > 0 && at + charSize > d->size())
      ADD_FAILURE() << "string " << i << " splits before its first character";
    std::u16string s;
    bool split = false, wide = charSize == 2;
    while (s.size() < cch) {
      if (at == d->size()) {
        ++ri;
        if (ri == recs.size()) {
          ADD_FAILURE() << "string " << i << " runs past the table";
          return out;
        }
        d = &recs[ri]->data;
        at = 0;
        charSize = (d->at(0) & 1) ? 2 : 1;
        wide = wide || charSize == 2;
        at = 1;
        split = true;
        continue;
      }
      if (at + charSize > d->size()) {
        ADD_FAILURE() << "a character of string " << i << " is split";
        return out;
      }
      s += static_cast<char16_t>(charSize == 2 ? U16(*d, at) : d->at(at));
      at += charSize;
    }
    if (split) {
      ++out.splitStrings;
      if (wide) ++out.splitWideStrings;
    }
    out.strings.push_back(std::move(s));
  }
  EXPECT_EQ(at, recs[ri]->data.size()) << "bytes left after the last string";
  EXPECT_EQ(ri + 1, recs.size()) << "records left after the last string";
  return out;
}

// The sheets of a workbook stream with their text and number cells, decoded here (for tests that
// need no independent reader).
struct ReadSheet {
  std::u16string name;
  std::map<std::pair<int, int>, std::u16string> texts;
  std::map<std::pair<int, int>, double> numbers;
};
inline std::vector<ReadSheet> ReadSheets(const std::vector<std::uint8_t>& stream) {
  const std::vector<Record> globals = Substream(stream, 0);
  std::vector<const Record*> sst;
  for (std::size_t i = 0; i < globals.size(); ++i)
    if (globals[i].id == 0x00FC)
      for (std::size_t j = i; j < globals.size() && (j == i || globals[j].id == 0x003C); ++j)
        sst.push_back(&globals[j]);
  const DecodedSst strings = sst.empty() ? DecodedSst{} : DecodeSst(sst);
  std::vector<ReadSheet> out;
  for (const Record& r : globals) {
    if (r.id != 0x0085) continue;
    ReadSheet sheet;
    const std::size_t cch = r.data.at(6);
    const bool wide = r.data.at(7) & 1;
    for (std::size_t i = 0; i < cch; ++i)
      sheet.name += static_cast<char16_t>(wide ? U16(r.data, 8 + 2 * i) : r.data.at(8 + i));
    for (const Record& c : Substream(stream, U32(r.data, 0))) {
      if (c.id != 0x00FD && c.id != 0x0203) continue;
      const std::pair<int, int> at{static_cast<int>(U16(c.data, 0)), static_cast<int>(U16(c.data, 2))};
      if (c.id == 0x00FD)
        sheet.texts[at] = strings.strings.at(U32(c.data, 6));
      else
        sheet.numbers[at] = F64(c.data, 6);
    }
    out.push_back(std::move(sheet));
  }
  return out;
}

// ---- Expected cells, checked by an independent reader ----

enum class CellType { Text, Number };

struct ExpectedCell {
  int row = 0;
  int col = 0;
  CellType type = CellType::Text;
  std::u16string text;
  double number = 0;
  bool bold = false;
};

inline ExpectedCell T(int row, int col, std::u16string text, bool bold = false) {
  return {row, col, CellType::Text, std::move(text), 0, bold};
}
inline ExpectedCell N(int row, int col, double number, bool bold = false) {
  return {row, col, CellType::Number, {}, number, bold};
}

struct ExpectedSheet {
  std::u16string name;
  std::vector<ExpectedCell> cells;  // every cell the sheet holds
  std::map<int, int> widths;        // column -> width in the file's units (1/256 of a digit)
};

struct ExpectedBook {
  std::string file;
  std::vector<ExpectedSheet> sheets;  // every sheet, in order
};

inline void JsonString(std::ostream& o, std::u16string_view s) {
  static const char* hex = "0123456789abcdef";
  o << '"';
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      o << static_cast<char>(c);
    } else {
      o << "\\u" << hex[(c >> 12) & 15] << hex[(c >> 8) & 15] << hex[(c >> 4) & 15] << hex[c & 15];
    }
  }
  o << '"';
}

inline std::u16string Ascii(std::string_view s) {
  return std::u16string(s.begin(), s.end());
}

inline void WriteExpectations(const std::string& path, const std::vector<ExpectedBook>& books) {
  std::ofstream o(path);
  o.precision(17);
  o << "[";
  for (std::size_t b = 0; b < books.size(); ++b) {
    if (b) o << ",";
    o << "\n{\"file\": ";
    JsonString(o, Ascii(books[b].file));
    o << ", \"sheets\": [";
    for (std::size_t s = 0; s < books[b].sheets.size(); ++s) {
      const ExpectedSheet& sh = books[b].sheets[s];
      if (s) o << ",";
      o << "\n {\"name\": ";
      JsonString(o, sh.name);
      o << ", \"widths\": {";
      bool first = true;
      for (auto [c, w] : sh.widths) {
        o << (first ? "" : ", ") << "\"" << c << "\": " << w;
        first = false;
      }
      o << "}, \"cells\": [";
      for (std::size_t i = 0; i < sh.cells.size(); ++i) {
        const ExpectedCell& c = sh.cells[i];
        o << (i ? "," : "") << "\n  [" << c.row << ", " << c.col << ", ";
        if (c.type == CellType::Text) {
          o << "\"text\", ";
          JsonString(o, c.text);
        } else {
          o << "\"number\", " << c.number;
        }
        o << ", " << (c.bold ? "true" : "false") << "]";
      }
      o << "]}";
    }
    o << "]}";
  }
  o << "\n]\n";
}

// A python3 that has xlrd: the system's first, then the one on the path.
inline QString PythonWithXlrd() {
  for (QString candidate : {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable("python3")}) {
    if (candidate.isEmpty()) continue;
    QProcess p;
    p.start(candidate, {"-c", "import xlrd"});
    if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
      return candidate;
  }
  return {};
}

// Runs the xlrd check of tests/reports/check_xls.py over the expectations; the script's report
// comes back as the failure message.
inline ::testing::AssertionResult XlrdAgrees(const std::string& expectationsFile) {
  QString python = PythonWithXlrd();
  if (python.isEmpty())
    return ::testing::AssertionFailure() << "no python3 with xlrd (scripts/setup.sh installs it)";
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(python, {QStringLiteral(QUELLON_SOURCE_DIR "/tests/reports/check_xls.py"),
                   QString::fromStdString(expectationsFile)});
  if (!p.waitForFinished(120000)) return ::testing::AssertionFailure() << "the xlrd check did not finish";
  const std::string output = p.readAll().toStdString();
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return ::testing::AssertionFailure() << "xlrd check failed:\n" << output;
  return ::testing::AssertionSuccess() << output;
}

}  // namespace xlstest
