// The core's user interface on Qt: message boxes with the classic button sets, the event pump,
// the beep and the shell's open. The main window derives from it for its hooks; the two small
// programs use it as it is. A program installs it with SetUserInterface; it uninstalls itself
// when destroyed.
#pragma once

#include <QString>

#include "UserInterface.h"

class QMessageBox;
class QWidget;

class QtUserInterface : public UserInterface {
 public:
  QtUserInterface();
  ~QtUserInterface() override;
  QtUserInterface(const QtUserInterface&) = delete;
  QtUserInterface& operator=(const QtUserInterface&) = delete;

  MsgResult ShowMessage(std::string_view text, MsgKind kind, MsgButtons buttons) override;
  bool AskText(std::string_view caption, std::string_view prompt, std::string& value) override;
  void ProcessMessages() override;
  void Beep() override;
  bool ShellOpen(const std::string& file, const std::string& parameters, const std::string& folder) override;

  void SetLabelCaption(std::string_view, std::string_view) override {}
  void SetPressureFilterLists(const std::vector<FilterListItem>&) override {}
  std::string TestNameFieldText() override { return {}; }
  bool RunFileConverter(const std::string&) override { return false; }
};

// The window a box or dialog opened now belongs to: the active modal window, else the active one.
QWidget* ActiveParentWindow();

// Makes a message box wide enough for its caption to show in full in a window manager's title bar,
// beside the title bar's buttons, however short its text.
void FitCaption(QMessageBox& box);

// The caption of a box of that kind ("Error", "Warning", "Information", "Confirm").
QString MessageCaption(MsgKind kind);

// The shell's open: a program (an executable file, by absolute path) is started detached with the
// parameters split into arguments as a command line is, never through a command shell; a
// document or a web address goes to the desktop's viewer. True when it was started.
bool ShellOpenDetached(const QString& file, const QString& parameters, const QString& folder);
