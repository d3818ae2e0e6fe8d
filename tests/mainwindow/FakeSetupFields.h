// The setup fields as a table, for the record transfer without a window.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "RecordTransfer.h"

class FakeSetupFields : public TSetupFields {
 public:
  std::map<std::string, std::string> texts;
  int timeBase = 0;
  // Both channels start with the same four filter numbers. selected holds each channel's chosen
  // item index, with -1 meaning none.
  std::vector<int> filters[2] = {{1, 2, 3, 5}, {1, 2, 3, 5}};
  int selected[2] = {-1, -1};
  std::vector<std::string> note;
  // The number fields shown from a stored value: the text shown and the value.
  std::map<std::string, std::pair<std::string, double>> shown;

  std::string Text(const char* field) override { return texts[field]; }
  void SetText(const char* field, const std::string& text) override {
    // Drops the remembered stored value unless the field is still unedited and gets the same text
    // again. For example, after ShowNumber("EditX", "2.50", 2.5), writing "2.50" keeps 2.5, but
    // writing "2.5" erases it.
    if (!UneditedNumber(field) || text != texts[field]) shown.erase(field);
    texts[field] = text;
  }
  void ShowNumber(const char* field, const std::string& text, double stored) override {
    texts[field] = text;
    shown[field] = {text, stored};
  }
  std::optional<double> UneditedNumber(const char* field) override {
    auto s = shown.find(field);
    // The stored value counts only while the field shows exactly the text ShowNumber put there. A
    // field never shown, or whose text has changed since, yields nullopt. Text reads go through
    // operator[], so a missing name is inserted as an empty text.
    if (s == shown.end() || s->second.first != texts[field]) return std::nullopt;
    return s->second.second;
  }
  int TimeBasePosition() override { return timeBase; }
  void SetTimeBasePosition(int p) override { timeBase = p; }
  std::vector<int> FilterNumbers(int channel) override { return filters[channel]; }
  int SelectedFilterItem(int channel) override { return selected[channel]; }
  void SelectFilterItem(int channel, int item) override { selected[channel] = item; }
  std::vector<std::string> NoteLines() override { return note; }
  void SetNoteText(const std::string& text) override {
    note.clear();
    std::size_t start = 0;
    // Splits on CRLF pairs. "a\r\n\r\nb" gives {"a", "", "b"}. A trailing "a\r\n" gives just
    // {"a"}, with no empty last line, and an empty text leaves no lines.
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
