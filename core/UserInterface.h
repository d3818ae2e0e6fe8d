// The one way the core reaches the user and the main window: message boxes, the event pump,
// the beep, the shell, and the few main-window hooks the data routines need. The GUI installs
// its implementation at start-up; tools use the console one, tests a scripted one.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class MsgKind { Error, Warning, Information, Confirmation };
enum class MsgButtons {
  Ok,
  OkCancel,
  YesNo,
  YesNoCancel,
  AbortRetry,
  AbortRetryIgnore,
  RetryCancel,
  Abort,
  Cancel,
  Close
};
enum class MsgResult { Ok, Cancel, Yes, No, Abort, Retry, Ignore, Close };

// An item of a pressure-filter drop-down list: display text and the filter index it carries.
struct FilterListItem {
  std::string text;
  int filter = 0;
};

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // A modal message box; texts are Windows-1252 as the records hold them.
  virtual MsgResult ShowMessage(std::string_view text, MsgKind kind, MsgButtons buttons) = 0;
  // Asks for a line of text (OK / Cancel); false on Cancel.
  virtual bool AskText(std::string_view caption, std::string_view prompt, std::string& value) = 0;
  // Lets the window process its pending messages (timers, input) during a wait.
  virtual void ProcessMessages() = 0;
  // The default beep.
  virtual void Beep() = 0;
  // The shell's "open" of a program, document or web page, without waiting; true on success.
  // Programs are started by absolute path and never through a command shell.
  virtual bool ShellOpen(const std::string& file, const std::string& parameters,
                         const std::string& folder) = 0;

  // Main-window hooks.
  // Caption of a label beside an entry field (unit captions, by the label's name).
  virtual void SetLabelCaption(std::string_view label, std::string_view caption) = 0;
  // The two pressure-filter lists of channels A and B: replaced whole.
  virtual void SetPressureFilterLists(const std::vector<FilterListItem>& items) = 0;
  // Text of the main window's test-name field.
  virtual std::string TestNameFieldText() = 0;
  // Runs the old test file converter on the file (modal); true when it converted the file.
  virtual bool RunFileConverter(const std::string& file) = 0;
};

// Quiet implementation: boxes answer with their first button's "no harm" choice, hooks do nothing.
class NullUserInterface : public UserInterface {
 public:
  MsgResult ShowMessage(std::string_view text, MsgKind kind, MsgButtons buttons) override;
  bool AskText(std::string_view, std::string_view, std::string&) override { return false; }
  void ProcessMessages() override {}
  void Beep() override {}
  bool ShellOpen(const std::string&, const std::string&, const std::string&) override { return false; }
  void SetLabelCaption(std::string_view, std::string_view) override {}
  void SetPressureFilterLists(const std::vector<FilterListItem>&) override {}
  std::string TestNameFieldText() override { return {}; }
  bool RunFileConverter(const std::string&) override { return false; }
};

// For command-line tools: messages go to standard error.
class ConsoleUserInterface : public NullUserInterface {
 public:
  MsgResult ShowMessage(std::string_view text, MsgKind kind, MsgButtons buttons) override;
};

// The answer a box without a user gets: Cancel, No or Abort where the box has one, else OK.
MsgResult DefaultAnswer(MsgButtons buttons);

// The interface in use; a NullUserInterface until one is installed. Not owned.
UserInterface& UI();
void SetUserInterface(UserInterface* ui);
