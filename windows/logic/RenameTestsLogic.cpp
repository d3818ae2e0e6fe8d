/*
 * Renames stored tests, limited to one of four scopes: the selected group, the template (group 0),
 * every group above 0, or the groups and the template. RenameGroupText shows the scope as text and
 * GroupFitsRenameOption tests a group against it. RenameStoredTests trims both names and rejects
 * an empty new one. It then checks that the new name is not already taken in the scope, and only
 * then renames the file's records. RenameCurrentTest applies the same rename to the in-memory
 * CurrentTest when its name and group match.
 */
#include "RenameTestsLogic.h"

#include "Helpers.h"
#include "PrjConst.h"
#include "RecordFiles.h"

std::string RenameGroupText(RenameOption option, int currentGroup) {
  switch (option) {
    case RenameOption::SelectedGroup:
      return std::to_string(currentGroup);
    case RenameOption::Template:
      return "0";
    case RenameOption::AllGroups:
      return "> 0";
    case RenameOption::GroupsAndTemplate:
      break;
  }
  return "=> 0";
}

bool GroupFitsRenameOption(int group, RenameOption option, int currentGroup) {
  switch (option) {
    case RenameOption::SelectedGroup:
      return group == currentGroup;
    case RenameOption::Template:
      return group == 0;
    case RenameOption::AllGroups:
      return group > 0;
    case RenameOption::GroupsAndTemplate:
      break;
  }
  return true;
}

// Names match after trimming, ignoring ASCII case.
bool SameTestName(const std::string& a, const std::string& b) {
  return UpperAscii(TrimText(a)) == UpperAscii(TrimText(b));
}

TRenameOutcome RenameStoredTests(const std::string& testFile, const std::string& oldText, int currentGroup,
                                 const std::string& newText, RenameOption option) {
  TRenameOutcome out;
  const std::string oldName = TrimText(oldText);
  const std::string newName = TrimText(newText);
  if (newName.empty()) {
    out.message = "The new name must not be empty.";
    return out;
  }
  const std::string key = UpperAscii(newName);
  const std::string groupTaken =
      "Sorry, the new name for group number " + std::to_string(currentGroup) + " already exists.";
  const std::string templateTaken = "Sorry, the new name for the template already exists.";
  const std::string someGroupTaken = "Sorry, the new name for at least one group number already exists.";

  // Whether a live record of the new name exists: the name is taken. A search that fails says
  // nothing about the name, so the rename stops there.
  auto taken = [&](int group, const std::string& message) {
    // Cleared first so only this search's error is seen; NoSuchRecord counts as the name not being
    // found.
    FileErrorState = 0;
    if (TestRecordExists(testFile, key, group)) {
      out.message = message;
      return true;
    }
    if (FileErrorState != 0 && FileErrorState != FileState::NoSuchRecord) {
      out.message = "Error trying to rename.  Error Code: " + std::to_string(FileErrorState);
      return true;
    }
    return false;
  };
  switch (option) {
    case RenameOption::SelectedGroup:
      if (taken(currentGroup, groupTaken)) return out;
      break;
    case RenameOption::Template:
      if (taken(0, templateTaken)) return out;
      break;
    case RenameOption::AllGroups:
      if (taken(-1, someGroupTaken)) return out;
      break;
    case RenameOption::GroupsAndTemplate:
      // The template is checked before the groups; the first clash ends the rename.
      if (taken(0, templateTaken) || taken(-2, someGroupTaken)) return out;
      break;
  }

  // SelectedGroup and Template share mode 1 and differ only in the group passed: 0 for the
  // template, the current group otherwise.
  const int mode = option == RenameOption::AllGroups ? 2 : option == RenameOption::GroupsAndTemplate ? 3 : 1;
  const int group = option == RenameOption::Template ? 0 : currentGroup;
  FileErrorState = 0;
  if (!RenameTestRecords(testFile, oldName, newName, group, mode)) {
    out.message = "Error trying to rename.  Error Code: " + std::to_string(FileErrorState);
    return out;
  }
  out.renamed = true;
  return out;
}

void RenameCurrentTest(const std::string& oldName, const std::string& newName, RenameOption option,
                       int currentGroup) {
  // Matches the same way as the stored rename, trimmed and ignoring case, and within the same
  // scope.
  if (SameTestName(oldName, CurrentTest.TestName.text()) &&
      GroupFitsRenameOption(CurrentTest.Group, option, currentGroup))
    CurrentTest.TestName.assign(TrimText(newName));  // cut to 30 characters
}
