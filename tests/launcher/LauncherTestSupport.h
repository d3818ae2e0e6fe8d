// Stand-in programs for the launcher tests: small scripts that leave a note of how they were
// started, and a scripted interface whose starts succeed or fail one by one.
#pragma once

#include <QFile>
#include <QTest>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

#include "ScriptedUserInterface.h"
#include "TempFolder.h"

// An executable script `name` in the folder that writes its working directory and arguments to
// `name`.started (written whole, then renamed, so a reader never sees half of it).
inline void WriteStandInProgram(const std::string& folder, const std::string& name) {
  const std::string path = folder + name;
  {
    std::ofstream out(path);
    out << "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > '" << path << ".part'\nmv '" << path << ".part' '"
        << path << ".started'\n";
  }
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// An executable shell script at `path` with that body.
inline void WriteScript(const std::string& path, const std::string& body) {
  {
    std::ofstream out(path);
    out << "#!/bin/sh\n" << body;
  }
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// The note the stand-in left ("" when it has not run within the time).
inline std::string StandInNote(const std::string& folder, const std::string& name, int timeoutMs = 60000) {
  const QString note = QString::fromStdString(folder + name + ".started");
  for (int waited = 0; waited < timeoutMs && !QFile::exists(note); waited += 10) QTest::qWait(10);
  return ReadFileBytes(note.toStdString());
}

// Starts succeed or fail in the scripted order (then succeed).
class LaunchScript : public ScriptedUserInterface {
 public:
  std::deque<bool> starts;
  bool ShellOpen(const std::string& file, const std::string& parameters, const std::string& folder) override {
    ScriptedUserInterface::ShellOpen(file, parameters, folder);
    if (starts.empty()) return true;
    bool ok = starts.front();
    starts.pop_front();
    return ok;
  }
};
