// A Windows-style INI file that keeps the file as it stands. Reads look sections and keys up
// without regard to ASCII letter case (the first section and the first key of a name win);
// names may hold blanks. Writes change only the value of the named key in place, append a
// missing key after the last key of its section and a missing section at the end, and leave
// every other byte alone: comments, unknown keys, blank lines, line ends and key order.
// Writes are collected in memory; Save() replaces the file in one step through a temporary
// file in the same folder, so a crash never leaves a truncated file behind. The file's own
// permissions decide whether it is saved, not the folder's (see Save).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class IniFile {
 public:
  IniFile() = default;
  // Loads the file; see Load.
  explicit IniFile(std::string path);

  // Reads the file. A missing file gives an empty document (every read gives its default) and
  // true; a file that exists but cannot be read (or is no regular file) gives an empty document
  // and false, and ReadFailed() then says so.
  bool Load(std::string path);

  const std::string& Path() const { return path_; }
  // The file was there when it was loaded.
  bool Found() const { return found_; }
  // The file was there but could not be read.
  bool ReadFailed() const { return readFailed_; }

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  // The value as written, without the blanks around it; def when the key is missing.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  // A whole decimal number (optional sign); def when the key is missing or its text is not a
  // whole number in the range of int.
  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  // The keys of a section with their values, in file order (each key once, its first line).
  std::vector<std::pair<std::string, std::string>> ReadSection(std::string_view section) const;

  // Sets the value of the key in memory. Line breaks in the value are turned into blanks.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // True when a write changed the document since it was loaded or saved.
  bool Modified() const { return modified_; }
  // Writes the document back when it was modified, through SaveWholeFile (WholeFileSave.h): to a
  // temporary file beside the file ("." + its name + ".save-" + 6 letters or digits), flushed,
  // renamed over it, and the folder flushed; the file keeps its owner and mode, a new one gets
  // what the umask gives. A file we may not write (or one without any
  // write permission, for the administrator too) is left alone. Where the folder takes no
  // temporary file, or the owner of another user's file cannot be kept, a file we may write is
  // written in place. Temporary files that an interrupted save of the same file left behind are
  // removed, under the file's lock so that a save of another program is never disturbed.
  // False when nothing was saved (the file is then as it was), or when the folder could not be
  // flushed after the rename (the file holds the new text, which a power cut may still take).
  bool Save();

  // The whole document as it would be saved.
  std::string Text() const;

 private:
  struct Line {
    std::string text;  // without its line end
    std::string eol;   // "\r\n", "\n", or empty for a last line without one
  };
  struct Range {
    std::size_t header;  // index of the section's header line
    std::size_t end;     // index one past its last line
  };

  bool FindSection(std::string_view section, Range& range) const;
  // Index of the key's line within the range, or npos.
  std::size_t FindKey(const Range& range, std::string_view key) const;
  std::string LineEnd() const;

  std::string path_;
  std::vector<Line> lines_;
  bool found_ = false;
  bool readFailed_ = false;
  bool modified_ = false;
};
