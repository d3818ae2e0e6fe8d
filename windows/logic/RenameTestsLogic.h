// Renaming stored tests by one of the rename dialog's four options: the chosen group, the
// test's template, all its groups, or all its groups and its template. The new name must be
// free for what the option renames; the records are renamed in the test file through
// RenameTestRecords, and the open test keeps its name in step.
#pragma once

#include <string>

#include "UserInterface.h"

enum class RenameOption { SelectedGroup = 0, Template = 1, AllGroups = 2, GroupsAndTemplate = 3 };

// What `EditNewGroup` shows for the option.
std::string RenameGroupText(RenameOption option, int currentGroup);

// Whether a record of that group is one the option renames.
bool GroupFitsRenameOption(int group, RenameOption option, int currentGroup);

struct TRenameOutcome {
  bool renamed = false;
  std::string message;  // the error box's text when not renamed
};

// Renames the records of oldName in the test file. Refuses a new name that is empty after
// trimming or that the option would make a duplicate; FileErrorState is cleared before the file
// is asked, so an error code shown is the one of this rename.
TRenameOutcome RenameStoredTests(const std::string& testFile, const std::string& oldName, int currentGroup,
                                 const std::string& newName, RenameOption option);

// After a rename: the TestName of CurrentTest becomes the new name when it carried the old one
// and its group fits the option.
void RenameCurrentTest(const std::string& oldName, const std::string& newName, RenameOption option,
                       int currentGroup);

// The name comparison of renaming: trimmed, ASCII letters without case.
bool SameTestName(const std::string& a, const std::string& b);
