// Report output files: saved whole through SaveWholeFile (WholeFileSave.h), so an old report of
// the same name stays as it was until the new one is complete and on the disk.
#pragma once

#include <string>
#include <string_view>

struct SaveFileResult {
  bool ok = false;
  std::string file;    // the name written
  std::string reason;  // why it failed
};

// Writes the bytes as the file `name`. When a file of that name is there and cannot be replaced
// (a folder of that name, a file whose owner cannot be kept, a file that refuses the rename), the
// names with "_1" .. "_99" before the 4-character extension are tried in turn. A folder that
// takes no file fails at once; on every failure no file of those names is changed (but for a
// folder that could not be flushed after the rename: the reason says so).
SaveFileResult SaveOutputFile(const std::string& name, std::string_view bytes);

// The name of a file named after a group (its reports and workbooks): folder + the trimmed test
// name made file-name safe + " Group " + group + suffix (".pdf", " Raw.pdf", ".xls", " Raw.xls").
// The test name is record text and is converted to the file system's encoding; the folder is a
// setting, in that encoding already.
std::string GroupOutputFileName(const std::string& folder, std::string_view testName, int group,
                                std::string_view suffix);
