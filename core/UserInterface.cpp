/*
 * Gives the core a user interface even when none is installed. UI() returns what SetUserInterface
 * last set, or else a file-level NullUserInterface whose boxes answer at once with DefaultAnswer.
 * The console variant prints the message to standard error before answering.
 */
#include "UserInterface.h"

#include <iostream>

MsgResult DefaultAnswer(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok:
      return MsgResult::Ok;
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel:
    case MsgButtons::RetryCancel:
    case MsgButtons::Cancel:
      return MsgResult::Cancel;
    case MsgButtons::YesNo:
      return MsgResult::No;
    case MsgButtons::AbortRetry:
    case MsgButtons::AbortRetryIgnore:
    case MsgButtons::Abort:
      return MsgResult::Abort;
    case MsgButtons::Close:
      return MsgResult::Close;
  }
  return MsgResult::Cancel;
}

MsgResult NullUserInterface::ShowMessage(std::string_view, MsgKind, MsgButtons buttons) {
  return DefaultAnswer(buttons);
}

MsgResult ConsoleUserInterface::ShowMessage(std::string_view text, MsgKind kind, MsgButtons buttons) {
  // Indexed by MsgKind's value, so its order must follow that enum.
  static constexpr const char* kKinds[] = {"Error", "Warning", "Information", "Confirmation"};
  std::cerr << kKinds[static_cast<int>(kind)] << ": " << text << '\n';
  return DefaultAnswer(buttons);
}

namespace {
NullUserInterface gNullUserInterface;
UserInterface* gUserInterface = &gNullUserInterface;
}  // namespace

UserInterface& UI() {
  return *gUserInterface;
}

void SetUserInterface(UserInterface* ui) {
  // Null puts back the built-in quiet interface, so UI() always has an object.
  gUserInterface = ui ? ui : &gNullUserInterface;
}
