#include "ReportFiles.h"

#include <cerrno>
#include <cstring>

#include "FileNames.h"
#include "Helpers.h"
#include "WholeFileSave.h"

namespace {

std::string NumberedName(const std::string& name, int i) {
  if (name.size() < 4) return name + "_" + std::to_string(i);
  return name.substr(0, name.size() - 4) + "_" + std::to_string(i) + name.substr(name.size() - 4);
}

std::string ReasonOf(const SaveOutcome& saved) {
  if (saved.result == SaveResult::Refused && saved.error == EISDIR) return "a folder has that name";
  if (saved.result == SaveResult::NotLasting)
    return std::string("the file was written, but its folder could not be flushed to disk: ") +
           std::strerror(saved.error);
  return std::strerror(saved.error);
}

}  // namespace

SaveFileResult SaveOutputFile(const std::string& name, std::string_view bytes) {
  SaveFileResult result;
  for (int i = 0; i <= 99; ++i) {
    const std::string candidate = i == 0 ? name : NumberedName(name, i);
    const SaveOutcome saved = SaveWholeFile(candidate, bytes.data(), bytes.size());
    if (saved.Done()) {
      result.ok = true;
      result.file = candidate;
      result.reason.clear();
      return result;
    }
    result.reason = ReasonOf(saved);
    // Only a file that cannot be replaced sends the report to the next name; a folder that takes
    // no file, a full disk or an I/O error fail it at once.
    if (saved.result != SaveResult::Refused) return result;
  }
  return result;
}

std::string GroupOutputFileName(const std::string& folder, std::string_view testName, int group,
                                std::string_view suffix) {
  return folder + FileNameFromRecordText(MakeFileNameSafe(TrimText(testName))) + " Group " +
         std::to_string(group) + std::string(suffix);
}
