// The check every parameter edit of the setup page passes when the operator leaves it: a minimum
// length for the three names, a range check in displayed units for the numeric parameters with
// the number text put back in the parameter's format, and the error box "Error No: 0024".
#pragma once

#include <array>
#include <string>

#include "PrjConst.h"

// What kind of check a parameter gets on leaving its edit.
enum class EntryCheck { None, Length, Range };
EntryCheck EntryCheckOf(int k);
// The unit that follows each limit in the range box (" feet", " %", "", " PC/PSI", ...).
std::string EntryUnit(int k);

// The outcome of one check: whether it failed, the text to put back into the edit and, for a
// failure, the box text.
struct TSetupEntryResult {
  bool error = false;
  std::string result;
  std::string message;
};

// The check alone: nothing is shown and no state changes.
//  - names: the trimmed text must have at least ParamMinRange[k] characters;
//  - numbers: the text is read in single precision (a text that is no number gives the default
//    in displayed units), put into the parameter's format, and the value of that formatted text
//    must lie within the limits (both inclusive). A number too large for single precision, or a
//    value that cannot be read back, fails the check;
//  - all other parameters keep the trimmed text.
// A failure keeps the trimmed text as the result.
TSetupEntryResult CheckSetupEntryText(int k, const std::string& text);

// The check of an edit: sets EntryError, shows the error box (OK) on a failure, and gives the
// text to put back into the edit. Returns whether the entry passed.
bool CheckSetupEntry(int k, const std::string& text, std::string& result);

// The 37 parameter edits and the parameter each one checks.
struct TEntryEdit {
  const char* edit;
  int parameter;
};
extern const std::array<TEntryEdit, 37> kEntryEdits;
// The parameter of an edit by its name; 0 when it is none of the 37.
int EntryParameterOfEdit(const std::string& edit);
// The four distance edits, whose exit renews the equipment picture's labels.
inline bool IsDistanceParameter(int k) {
  return k == 2 || k == 3 || k == 5 || k == 6;
}

// The controls the setup page enables for editing and disables for display, and the buttons of
// the equipment pictures shown only in display mode.
extern const std::array<const char*, 50> kSetupEditControls;
extern const std::array<const char*, 8> kDisplayModeButtons;
