/*
 * Loads drag tables from text files into the program-wide LoadedDragTable, and reads relative
 * humidity from a binary wet/dry-bulb table. LoadDragTable finds the file with FindFileNoCase,
 * reads its lines with ReadTextLines, checks them through CheckDragTable and fills the table with
 * BuildDragTable; LoadedDragTableName is the cache key that lets a repeated name skip all of this.
 * ComputeHumidity finds its table, HumidityFromTable reads the two 42-byte rows around the
 * dry-bulb temperature with pread, and HumidityFromRows interpolates between them. Both paths
 * report failure through the shared FileErrorState.
 */
#include "DragTables.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Helpers.h"
#include "PrjConst.h"
#include "RecordFiles.h"

TDragTable LoadedDragTable;
// Set only after a table is built; cleared whenever a load fails, so the next call with any name
// reads the file again.
std::string LoadedDragTableName;

namespace {

// The constant exists only so that the registration runs during static initialisation.
[[maybe_unused]] const bool kResetRegistered = RegisterStateReset(&ResetDragTableState);

constexpr int kReadChunk = 1024;
constexpr char kHumidityTableName[] = "wdtable.tsr";

// A ReadOpenMode of 0 counts as unset and falls back to kReadOpenMode.
int ReadMode() {
  return ReadOpenMode != 0 ? ReadOpenMode : kReadOpenMode;
}

// The whole text as a decimal integer (optional sign); 0 when it is not one or does not fit.
int IntegerOrZero(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // An empty text, or a sign alone, is no number.
  if (i == text.size()) return 0;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    // The bound is max + 1 so that "-2147483648" still passes; stopping early also keeps a long
    // digit string from overflowing the 64-bit sum.
    if (value > static_cast<std::int64_t>(std::numeric_limits<int>::max()) + 1) return 0;
  }
  if (negative) value = -value;
  // This is what rejects "2147483648", which passed the loop check at max + 1 but is positive.
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return 0;
  return static_cast<int>(value);
}

std::string VelocityText(const std::string& line) {
  return TrimText(TextBefore(line, ','));
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// Reads exactly n bytes at offset; the number of bytes read, or -1 on an I/O error.
long ReadAt(int fd, std::uint8_t* buffer, long n, long offset) {
  long done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, buffer + done, static_cast<std::size_t>(n - done), offset + done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // End of file: the short count is returned, and the caller reports it as a table that is too
    // short.
    if (r == 0) break;
    done += r;
  }
  return done;
}

}  // namespace

int DragLineVelocity(const std::string& line) {
  return IntegerOrZero(VelocityText(line));
}

double DragLineValue(const std::string& line) {
  // A text that is not a number gives 0.0, which CheckDragLines then rejects as below 0.0001.
  return TextToDouble(LocalizeDecimalPoint(TrimText(TextAfter(line, ','))), 0.0);
}

bool ReadTextLines(const std::string& fileName, std::vector<std::string>& lines, int maxLines) {
  lines.clear();
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    FileErrorState = FileState::MissingFile;
    return false;
  }
  if (st.st_size == 0) {
    FileErrorState = FileState::InvalidLength;
    return false;
  }
  FileHandle file = OpenFileRetry(fileName, ReadMode());
  if (!file) {
    FileErrorState = FileState::CantOpen;
    return false;
  }
  std::string current;
  char chunk[kReadChunk];
  bool fault = false;
  // Reading stops once maxLines lines are collected, and the rest of the file is ignored.
  while (static_cast<int>(lines.size()) < maxLines) {
    const ssize_t got = ::read(file.fd(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      fault = true;
      break;
    }
    if (got == 0) break;
    for (ssize_t i = 0; i < got && static_cast<int>(lines.size()) < maxLines; ++i) {
      const char c = chunk[i];
      if (c == '\n') continue;
      // Only CR ends a line, so text after the last CR stays in current and is dropped.
      if (c == '\r') {
        std::string line = TrimText(current);
        if (!line.empty()) lines.push_back(std::move(line));
        current.clear();
      } else {
        current.push_back(c);
      }
    }
  }
  // The file is closed even after a read fault, and whether that close worked picks the reported
  // state.
  const bool closed = file.close();
  if (fault) {
    lines.clear();
    FileErrorState = closed ? FileState::Exception : FileState::CloseFailed;
    return false;
  }
  return true;
}

TDragCheck CheckDragLines(const std::vector<std::string>& lines) {
  TDragCheck check;
  if (lines.size() < 5) {
    check.State = FileState::InvalidLength;
    check.Text = "Table is not complete";
    return check;
  }
  const std::int64_t first = DragLineVelocity(lines[3]);
  const std::int64_t second = DragLineVelocity(lines[4]);
  for (std::size_t i = 3; i < lines.size(); ++i) {
    const std::int64_t expected = first + (second - first) * static_cast<std::int64_t>(i - 3);
    const std::string lineNo = std::to_string(i + 1);
    if (DragLineVelocity(lines[i]) != expected) {
      check.State = FileState::InvalidValue;
      check.Text = "Line " + lineNo + ":  The velocity is " + VelocityText(lines[i]) + " f/s, but expected " +
                   std::to_string(expected) + " f/s";
      return check;
    }
    // A step of 0 or less would divide by zero or index below the tables.
    if (i == 4 && second <= first) {
      check.State = FileState::InvalidValue;
      check.Text = "Line 5:  The velocity is " + VelocityText(lines[i]) + " f/s, but it must be above " +
                   std::to_string(first) + " f/s";
      return check;
    }
    // Nor may the step overflow the integer velocities it is kept in.
    if (i == 4 && second - first > std::numeric_limits<int>::max()) {
      check.State = FileState::InvalidValue;
      check.Text = "Line 5:  The velocity is " + VelocityText(lines[i]) + " f/s, but it must be at most " +
                   std::to_string(first + std::numeric_limits<int>::max()) + " f/s";
      return check;
    }
    // Runs on every data line, the first one included, before the step checks at index 4.
    if (DragLineValue(lines[i]) < 0.0001) {
      check.State = FileState::InvalidValue;
      check.Text = "Line " + lineNo + ":  The drag value is too low";
      return check;
    }
  }
  return check;
}

bool CheckDragTable(const std::vector<std::string>& lines) {
  TDragCheck check = CheckDragLines(lines);
  if (!check.Valid()) {
    FileErrorState = check.State;
    FileErrorText = check.Text;
    return false;
  }
  // Success leaves FileErrorState as it was; LoadDragTable has already set it to 0.
  FileErrorText.clear();
  return true;
}

bool BuildDragTable(const std::vector<std::string>& lines, TDragTable& table) {
  if (!CheckDragLines(lines).Valid()) return false;
  // The check guarantees at least two data lines and a positive step; the line limit keeps the
  // values within the array.
  const std::size_t points = std::min<std::size_t>(lines.size() - 3, kDragTableSize - 2);
  TDragTable t;
  t.MinVelocity = DragLineVelocity(lines[3]);
  t.VelocityStep = DragLineVelocity(lines[4]) - t.MinVelocity;
  // With points capped, the maximum is the last line that was actually kept.
  t.MaxVelocity = DragLineVelocity(lines[3 + points - 1]);
  t.Points = static_cast<int>(points);
  // In 64 bits: the lowest integer velocity in steps of 1 has no index below it.
  t.FirstIndex = static_cast<int>(std::max<std::int64_t>(std::int64_t{t.MinVelocity} / t.VelocityStep - 1,
                                                         std::numeric_limits<int>::min()));
  t.Values[0] = 0;
  for (std::size_t j = 1; j <= points; ++j) t.Values[j] = DragLineValue(lines[3 + j - 1]);
  // The last value is repeated at Points + 1, which is at most index 1003.
  t.Values[points + 1] = t.Values[points];
  // Built in a local copy and assigned whole, so the caller's table never holds a half-built
  // state.
  table = t;
  return true;
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
  // This rejects ".." anywhere in the name, "a..b" included.
  if (name.find("..") != std::string_view::npos) return false;
  // An embedded NUL would cut the name short when it is passed on as a C string.
  return name.find('\0') == std::string_view::npos;
}

std::string FindFileNoCase(const std::string& folder, const std::string& fileName) {
  if (!IsPlainFileName(fileName)) return {};
  // folder must already end in its separator, since it is joined by plain concatenation.
  const std::string exact = folder + fileName;
  if (FileExists(exact)) return exact;
  // An empty folder means the current directory.
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return {};
  std::string best;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view candidate(entry->d_name);
    if (!EqualNoCase(candidate, fileName)) continue;
    // Of several spellings take the first in byte order, so the choice does not depend on the
    // order of the folder listing.
    if (best.empty() || candidate < best) best = std::string(candidate);
  }
  ::closedir(dir);
  // The entry that matched is checked once more with FileExists before its path is returned.
  if (best.empty() || !FileExists(folder + best)) return {};
  return folder + best;
}

void LoadDragTable(const std::string& name) {
  // The error state is reset before the cache check, so a cache hit reports success.
  FileErrorState = 0;
  FileErrorText.clear();
  // An empty name never matches the cache, because the cache key is empty only when no table is
  // loaded.
  if (!name.empty() && name == LoadedDragTableName) return;

  std::vector<std::string> lines;
  if (!IsPlainFileName(name)) {
    // A name that would reach outside the program folder is treated as a missing table.
    FileErrorState = FileState::MissingFile;
    FileErrorText = ErrorStateText(FileErrorState);
  } else {
    const std::string fileName = name + ".dct";
    std::string path = FindFileNoCase(ProgramFolder, fileName);
    // When no spelling is found, the exact path is still read so that ReadTextLines reports why it
    // failed.
    if (path.empty()) path = ProgramFolder + fileName;
    if (!ReadTextLines(path, lines, kDragTableMaxLines)) {
      if (FileErrorState == 0) FileErrorState = FileState::MissingFile;
      FileErrorText = ErrorStateText(FileErrorState);
    } else if (!CheckDragTable(lines)) {
      // The general text of the state goes before the line-specific message left by
      // CheckDragTable.
      FileErrorText = ErrorStateText(FileErrorState) + "\r\n" + FileErrorText;
    } else {
      // The result is ignored: CheckDragTable has just passed on the same lines, which is the only
      // check BuildDragTable makes.
      BuildDragTable(lines, LoadedDragTable);
      LoadedDragTableName = name;
    }
  }
  if (FileErrorState != 0) {
    // These names are references into LoadedDragTable, so a failed load zeroes the limits of
    // whatever table was loaded before.
    DragMaxVelocity = 0;
    DragMinVelocity = 0;
    DragVelocityStep = 0;
    DragPoints = 0;
    DragFirstIndex = 0;
    LoadedDragTableName.clear();
  }
}

void ResetDragTableState() {
  LoadedDragTable = TDragTable{};
  LoadedDragTableName.clear();
}

double HumidityFromRows(double dC, double wC, const std::uint8_t* row, const std::uint8_t* next) {
  const double d = dC - wC;
  // kd counts the whole half-degree steps of the depression; NaN fails the next test and gives 0.
  const double kd = std::trunc(d / 0.5);
  if (!(kd <= 40)) return 0;
  // Depressions below half a degree lie before the first column: saturated air.
  if (kd < 1) return 100;
  const int k = static_cast<int>(kd);
  // dC + 11 maps -10 °C to row 1 and 40 °C to row 51; m is the fraction toward the next row.
  const int rowNo =
      std::clamp(static_cast<int>(std::trunc(std::clamp(dC + 11, 1.0, 51.0))), 1, kHumidityRows);
  const double m = dC + 11 - rowNo;
  auto at = [&](int column) { return row[column] + m * (next[column] - row[column]); };
  const double u = at(k - 1);
  const double w = at(k);
  // For example, dC 20.3 and wC 17.1 give d 3.2 and k 6, so u and w come from columns 5 and 6 and
  // the result is u - 0.4 x (u - w).
  return u - (u - w) / 0.5 * (d - k * 0.5);
}

THumidityResult HumidityFromTable(double dryF, double wetF, const std::string& tablePath) {
  THumidityResult result;
  if (!std::isfinite(dryF) || !std::isfinite(wetF)) {
    result.State = FileState::OutOfRange;
    return result;
  }
  // Wet above dry, or within 1 °F of it, counts as saturated without reading the table.
  if (dryF < wetF || dryF - wetF < 1) {
    result.Value = 100;
    return result;
  }
  const double dC = (dryF - 32) * 5 / 9;
  const double wC = (wetF - 32) * 5 / 9;
  if (dC < -10 || dC > 40) {
    result.State = FileState::OutOfRange;
    return result;
  }
  const int row = std::clamp(static_cast<int>(std::trunc(dC + 11)), 1, kHumidityRows);
  // The last row has no row after it, so it is used as its own neighbour.
  const int next = row > kHumidityRows - 1 ? row : row + 1;

  if (!FileExists(tablePath)) {
    result.State = FileState::MissingFile;
    return result;
  }
  FileHandle file = OpenFileRetry(tablePath, ReadMode());
  if (!file) {
    result.State = FileState::CantOpen;
    return result;
  }
  std::uint8_t rowBytes[kHumidityRowBytes];
  std::uint8_t nextBytes[kHumidityRowBytes];
  const long a =
      ReadAt(file.fd(), rowBytes, kHumidityRowBytes, static_cast<long>(row - 1) * kHumidityRowBytes);
  // The second read is skipped once the first has failed.
  const long b = a < 0 ? -1
                       : ReadAt(file.fd(), nextBytes, kHumidityRowBytes,
                                static_cast<long>(next - 1) * kHumidityRowBytes);
  const bool closed = file.close();
  if (a < 0 || b < 0) {
    result.State = closed ? FileState::Exception : FileState::CloseFailed;
    return result;
  }
  // A file too short for either row is reported as a length error, not as an I/O fault.
  if (a < kHumidityRowBytes || b < kHumidityRowBytes) {
    result.State = FileState::InvalidLength;
    return result;
  }
  result.Value = HumidityFromRows(dC, wC, rowBytes, nextBytes);
  return result;
}

double ComputeHumidity(double dryF, double wetF) {
  // Only this resets the state; on a failure result.Value is 0.
  FileErrorState = 0;
  std::string path = FindFileNoCase(ProgramFolder, kHumidityTableName);
  if (path.empty()) path = ProgramFolder + kHumidityTableName;
  const THumidityResult result = HumidityFromTable(dryF, wetF, path);
  if (result.State != 0) FileErrorState = result.State;
  return result.Value;
}
