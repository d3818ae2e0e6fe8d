// File and folder names between the file system and the widgets: the file system's own bytes in
// the settings and the records, text in the file system's encoding in the windows.
#pragma once

#include <QString>
#include <string>
#include <string_view>

QString FileNameText(const std::string& name);
std::string FileNameBytes(const QString& name);

// A file name made of record text (Windows-1252, a test name): the same characters in the file
// system's encoding. Every file named after a record takes its name through here.
std::string FileNameFromRecordText(std::string_view text);
// A file name as message text (Windows-1252; a character it cannot hold becomes "?").
std::string FileNameAsMessageText(const std::string& name);
