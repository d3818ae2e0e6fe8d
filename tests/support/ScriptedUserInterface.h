// A user interface for tests: records every box and hook call, answers boxes from a script, and
// fails the test on any box it was not told to expect.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "UserInterface.h"

class ScriptedUserInterface : public UserInterface {
 public:
  struct Shown {
    std::string text;
    MsgKind kind;
    MsgButtons buttons;
  };

  ScriptedUserInterface() { SetUserInterface(this); }
  ~ScriptedUserInterface() override { SetUserInterface(nullptr); }
  ScriptedUserInterface(const ScriptedUserInterface&) = delete;
  ScriptedUserInterface& operator=(const ScriptedUserInterface&) = delete;

  // Answers for the next boxes, in order. A box with no scripted answer fails the test unless
  // allowUnexpectedBoxes is set, and then gets DefaultAnswer.
  std::deque<MsgResult> answers;
  bool allowUnexpectedBoxes = false;
  std::deque<std::string> textAnswers;  // for AskText; empty deque = Cancel

  std::vector<Shown> shown;
  std::vector<std::string> asked;
  int pumps = 0;
  int beeps = 0;
  std::vector<std::string> shellOpened;
  bool shellResult = true;
  std::map<std::string, std::string> captions;
  std::vector<FilterListItem> filterItems;
  int filterListFills = 0;
  std::string testNameField;
  std::vector<std::string> converterRuns;
  bool converterResult = false;
  // Called on every ProcessMessages; lets a test act while the core waits.
  std::function<void()> onPump;

  MsgResult ShowMessage(std::string_view text, MsgKind kind, MsgButtons buttons) override {
    shown.push_back({std::string(text), kind, buttons});
    if (answers.empty()) {
      if (!allowUnexpectedBoxes) ADD_FAILURE() << "unexpected message box: " << text;
      return DefaultAnswer(buttons);
    }
    MsgResult r = answers.front();
    answers.pop_front();
    return r;
  }
  bool AskText(std::string_view caption, std::string_view prompt, std::string& value) override {
    asked.push_back(std::string(caption) + "|" + std::string(prompt));
    if (textAnswers.empty()) return false;
    value = textAnswers.front();
    textAnswers.pop_front();
    return true;
  }
  void ProcessMessages() override {
    ++pumps;
    if (onPump) onPump();
  }
  void Beep() override { ++beeps; }
  bool ShellOpen(const std::string& file, const std::string& parameters, const std::string& folder) override {
    shellOpened.push_back(file + "|" + parameters + "|" + folder);
    return shellResult;
  }
  void SetLabelCaption(std::string_view label, std::string_view caption) override {
    captions[std::string(label)] = std::string(caption);
  }
  void SetPressureFilterLists(const std::vector<FilterListItem>& items) override {
    filterItems = items;
    ++filterListFills;
  }
  std::string TestNameFieldText() override { return testNameField; }
  bool RunFileConverter(const std::string& file) override {
    converterRuns.push_back(file);
    return converterResult;
  }
};
