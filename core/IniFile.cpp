#include "IniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "DurableWrites.h"
#include "FileHandle.h"
#include "WholeFileSave.h"

namespace {
constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// "[name]" (blanks around allowed): true and the trimmed name.
bool SectionHeader(std::string_view line, std::string_view& name) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return false;
  t.remove_prefix(1);
  auto close = t.find(']');
  name = Trim(close == std::string_view::npos ? t : t.substr(0, close));
  return true;
}

// "key=value": true, the trimmed key and the position of the "=" in the line. Comment lines
// (";" or "#" first) and lines without "=" are no key lines.
bool KeyLine(std::string_view line, std::string_view& key, std::size_t& equals) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[') return false;
  equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  key = Trim(line.substr(0, equals));
  return !key.empty();
}

std::string OneLine(std::string_view value) {
  std::string out(value);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

bool WriteAll(int fd, const std::string& data) {
  return WriteBytesAt(fd, data.data(), data.size(), 0) == data.size();
}

// Takes the exclusive lock of the file open as fd, waiting a little for another save. The lock
// only keeps two saves of ours apart; a save goes on without it.
bool LockForSave(int fd) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::seconds(2);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Writes the text over the file open as fd, in place: keeps the file, its owner and its mode.
// The new text goes first and the old tail is cut after it.
bool WriteInPlace(int fd, const std::string& text) {
  return WriteAll(fd, text) && CutFile(fd, static_cast<std::int64_t>(text.size())) && FlushFile(fd);
}

}  // namespace

IniFile::IniFile(std::string path) {
  Load(std::move(path));
}

bool IniFile::Load(std::string path) {
  path_ = std::move(path);
  lines_.clear();
  found_ = false;
  readFailed_ = false;
  modified_ = false;

  // Non-blocking so that a FIFO in the file's place cannot stall the program.
  int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return true;
    found_ = readFailed_ = true;
    return false;
  }
  found_ = true;
  struct stat st {};
  std::string data;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    char buf[8192];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      data.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (!ok) {
    readFailed_ = true;
    return false;
  }

  std::size_t pos = 0;
  while (pos < data.size()) {
    std::size_t nl = data.find('\n', pos);
    Line line;
    if (nl == std::string::npos) {
      line.text = data.substr(pos);
      pos = data.size();
    } else {
      std::size_t end = nl;
      if (end > pos && data[end - 1] == '\r') --end;
      line.text = data.substr(pos, end - pos);
      line.eol = data.substr(end, nl + 1 - end);
      pos = nl + 1;
    }
    lines_.push_back(std::move(line));
  }
  return true;
}

bool IniFile::FindSection(std::string_view section, Range& range) const {
  std::string_view name;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    std::string_view text = lines_[i].text;
    if (i == 0 && text.starts_with(kBom)) text.remove_prefix(kBom.size());
    if (!SectionHeader(text, name) || !SameName(name, section)) continue;
    range.header = i;
    range.end = i + 1;
    while (range.end < lines_.size() && !SectionHeader(lines_[range.end].text, name)) ++range.end;
    return true;
  }
  return false;
}

std::size_t IniFile::FindKey(const Range& range, std::string_view key) const {
  std::string_view name;
  std::size_t equals = 0;
  for (std::size_t i = range.header + 1; i < range.end; ++i)
    if (KeyLine(lines_[i].text, name, equals) && SameName(name, key)) return i;
  return std::string::npos;
}

bool IniFile::SectionExists(std::string_view section) const {
  Range r{};
  return FindSection(section, r);
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  Range r{};
  return FindSection(section, r) && FindKey(r, key) != std::string::npos;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  Range r{};
  if (!FindSection(section, r)) return std::string(def);
  std::size_t i = FindKey(r, key);
  if (i == std::string::npos) return std::string(def);
  const std::string& text = lines_[i].text;
  return std::string(Trim(std::string_view(text).substr(text.find('=') + 1)));
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  if (!ValueExists(section, key)) return def;
  const std::string text = ReadString(section, key, "");
  std::string_view v = text;
  if (!v.empty() && v.front() == '+') {
    v.remove_prefix(1);
    if (!v.empty() && v.front() == '-') return def;
  }
  long long n = 0;
  auto res = std::from_chars(v.data(), v.data() + v.size(), n);
  if (res.ec != std::errc() || res.ptr != v.data() + v.size() || n < INT_MIN || n > INT_MAX) return def;
  return static_cast<int>(n);
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSection(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> out;
  Range r{};
  if (!FindSection(section, r)) return out;
  std::string_view name;
  std::size_t equals = 0;
  for (std::size_t i = r.header + 1; i < r.end; ++i) {
    if (!KeyLine(lines_[i].text, name, equals)) continue;
    bool seen = false;
    for (const auto& kv : out) seen = seen || SameName(kv.first, name);
    if (!seen)
      out.emplace_back(std::string(name),
                       std::string(Trim(std::string_view(lines_[i].text).substr(equals + 1))));
  }
  return out;
}

std::string IniFile::LineEnd() const {
  for (const Line& l : lines_)
    if (!l.eol.empty()) return l.eol;
  return "\n";
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const std::string v = OneLine(value);
  Range r{};
  if (FindSection(section, r)) {
    std::size_t i = FindKey(r, key);
    if (i != std::string::npos) {
      // Keep the key, the "=" and the blanks after it; replace the rest.
      std::string& text = lines_[i].text;
      std::size_t start = text.find('=') + 1;
      while (start < text.size() && IsBlank(text[start])) ++start;
      if (std::string_view(text).substr(start) != v) {
        text.replace(start, std::string::npos, v);
        modified_ = true;
      }
      return;
    }
    // After the section's last key line, or right after its header when it has none.
    std::size_t at = r.header + 1;
    std::string_view name;
    std::size_t equals = 0;
    for (std::size_t j = r.header + 1; j < r.end; ++j)
      if (KeyLine(lines_[j].text, name, equals)) at = j + 1;
    const std::string eol = LineEnd();
    if (lines_[at - 1].eol.empty()) lines_[at - 1].eol = eol;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::string(key) + "=" + v, eol});
    modified_ = true;
    return;
  }
  const std::string eol = LineEnd();
  if (!lines_.empty()) {
    if (lines_.back().eol.empty()) lines_.back().eol = eol;
    if (!Trim(lines_.back().text).empty()) lines_.push_back(Line{"", eol});
  }
  std::string header(1, '[');
  header.append(section);
  header += ']';
  lines_.push_back(Line{std::move(header), eol});
  lines_.push_back(Line{std::string(key) + "=" + v, eol});
  modified_ = true;
}

std::string IniFile::Text() const {
  std::string out;
  for (const Line& l : lines_) {
    out += l.text;
    out += l.eol;
  }
  return out;
}

bool IniFile::Save() {
  if (!modified_) return true;
  if (path_.empty()) return false;

  // Through a symbolic link the file it names is saved, not the link.
  const std::string target = RealPathOf(path_);
  const std::string text = Text();

  // The file's own permissions decide: a file we may not write is left as it is, and one
  // without any write permission counts as read-only for the administrator too.
  FileHandle file;
  struct stat st {};
  bool exists = false;
  int locked = -1;
  for (int round = 0; round < 4; ++round) {
    const int fd = OpenRetrying(target.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
      if (errno != ENOENT) return false;
      exists = false;
      break;
    }
    file = FileHandle(fd);
    exists = true;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) return false;
    // Another save that renamed its file into place while this one waited: lock that one.
    if (!LockForSave(fd)) break;
    if (IsFileAtPath(fd, target)) {
      locked = fd;
      break;
    }
  }

  const SaveOutcome saved = SaveWholeFile(target, text.data(), text.size(), locked);
  // A save whose folder could not be flushed may not last: not reported done.
  if (saved.result == SaveResult::NotLasting) return false;
  if (!saved.Done()) {
    // The folder takes no temporary file, or the owner of another user's file cannot be kept:
    // a file we may write is then written in place.
    const bool inPlace = (saved.result == SaveResult::NoFolder && IsPermissionError(saved.error)) ||
                         saved.result == SaveResult::Refused;
    if (!exists || !inPlace || !WriteInPlace(file.fd(), text)) return false;
    modified_ = false;
    return true;
  }
  modified_ = false;
  found_ = true;
  readFailed_ = false;
  return true;
}
