// BIFF8 records: the byte layouts of the records the workbook writer uses and the shared string
// table with its CONTINUE records. No Qt and no container here: the functions return bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace biff8 {

// Record identifiers.
enum RecordId : std::uint16_t {
  kEof = 0x000A,
  kPrecision = 0x000E,
  kDateMode = 0x0022,
  kFont = 0x0031,
  kContinue = 0x003C,
  kWindow1 = 0x003D,
  kCodePage = 0x0042,
  kDefColWidth = 0x0055,
  kColInfo = 0x007D,
  kWsBool = 0x0081,
  kBoundSheet = 0x0085,
  kXf = 0x00E0,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kExtSst = 0x00FF,
  kDimensions = 0x0200,
  kBlank = 0x0201,
  kNumber = 0x0203,
  kRow = 0x0208,
  kDefaultRowHeight = 0x0225,
  kWindow2 = 0x023E,
  kStyle = 0x0293,
  kBof = 0x0809,
};

// The most data one record carries; longer data goes on in CONTINUE records.
inline constexpr std::size_t kMaxRecordData = 8224;
// Readers expect the workbook stream to fill at least one big block of the compound file.
inline constexpr std::size_t kMinStreamSize = 4096;

// XF indexes of the cell formats: 0..14 style formats, 15 the plain cell, 16 the bold cell.
inline constexpr std::uint16_t kXfPlain = 15;
inline constexpr std::uint16_t kXfBold = 16;
// Font indexes: 0 Arial 10 pt, 1 the same in bold.
inline constexpr std::uint16_t kFontPlain = 0;
inline constexpr std::uint16_t kFontBold = 1;

// Little-endian bytes.
class Bytes {
 public:
  void u8(unsigned v) { data_.push_back(static_cast<std::uint8_t>(v)); }
  void u16(unsigned v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  void u32(std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void f64(double v);
  void append(const std::vector<std::uint8_t>& b) { data_.insert(data_.end(), b.begin(), b.end()); }
  // Puts v at position pos (already written).
  void put_u32(std::size_t pos, std::uint32_t v);

  std::size_t size() const { return data_.size(); }
  const std::vector<std::uint8_t>& data() const { return data_; }
  std::vector<std::uint8_t>& data() { return data_; }

 private:
  std::vector<std::uint8_t> data_;
};

// Appends one record: identifier, data length, data. Data over kMaxRecordData is a programming
// error (std::length_error).
void AppendRecord(Bytes& out, std::uint16_t id, const std::vector<std::uint8_t>& data);

// True when every character fits in one byte (Latin-1), so the string is stored compressed.
bool FitsLatin1(std::u16string_view text);

// The characters of a string: one byte each when compressed, else UTF-16LE.
void AppendChars(Bytes& out, std::u16string_view text, bool compressed);

// ShortXLUnicodeString: 8-bit length, flags, characters (sheet and font names, at most 255).
void AppendShortString(Bytes& out, std::u16string_view text);

// The shared string table: the SST record and the CONTINUE records it needs. A string never
// splits inside its header nor before its first character (they go to the next record together);
// a string that goes on in the next record starts that record with its flags byte again, and a
// UTF-16 character is never split.
struct SstRecords {
  // Record data in order: [0] the SST record, then CONTINUE records.
  std::vector<std::vector<std::uint8_t>> records;
  // Where each string begins: the record and the offset inside that record's data.
  struct Start {
    std::size_t record = 0;
    std::size_t offset = 0;
  };
  std::vector<Start> starts;
};
SstRecords BuildSst(const std::vector<std::u16string>& strings, std::uint32_t references);

// The EXTSST record's data for a shared string table whose SST record starts at sstPosition in
// the stream: one entry per bucket of strings, pointing at the bucket's first string.
std::vector<std::uint8_t> BuildExtSst(const SstRecords& sst, std::size_t sstPosition);

}  // namespace biff8
