// The setup fields as a table, for the record transfer without a window.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "RecordTransfer.h"

class FakeSetupFields : public TSetupFields {
 public:
  std::map<std::string, std::string> texts;
  int timeBase = 0;
  std::vector<int> filters[2] = {{1, 2, 3, 5}, {1, 2, 3, 5}};
  int selected[2] = {-1, -1};
  std::vector<std::string> note;

  std::string Text(const char* field) override { return texts[field]; }
  void SetText(const char* field, const std::string& text) override { texts[field] = text; }
  int TimeBasePosition() override { return timeBase; }
  void SetTimeBasePosition(int p) override { timeBase = p; }
  std::vector<int> FilterNumbers(int channel) override { return filters[channel]; }
  int SelectedFilterItem(int channel) override { return selected[channel]; }
  void SelectFilterItem(int channel, int item) override { selected[channel] = item; }
  std::vector<std::string> NoteLines() override { return note; }
  void SetNoteText(const std::string& text) override {
    note.clear();
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find("\r\n", start);
      if (end == std::string::npos) {
        note.push_back(text.substr(start));
        break;
      }
      note.push_back(text.substr(start, end - start));
      start = end + 2;
    }
  }
};
