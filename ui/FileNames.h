// File and folder names between the file system and the widgets: the file system's own bytes in
// the settings and the records, text in the file system's encoding in the windows.
#pragma once

#include <QString>
#include <string>

QString FileNameText(const std::string& name);
std::string FileNameBytes(const QString& name);
