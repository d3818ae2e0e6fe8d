/*
 * Converts file names between the file system's bytes and QString through QFile's encoding, and
 * through Windows-1252 for record and message text.
 */
#include "FileNames.h"

#include <QByteArray>
#include <QFile>

#include "Cp1252.h"

QString FileNameText(const std::string& name) {
  return QFile::decodeName(QByteArray::fromStdString(name));
}

std::string FileNameBytes(const QString& name) {
  return QFile::encodeName(name).toStdString();
}

std::string FileNameFromRecordText(std::string_view text) {
  return FileNameBytes(FromCp1252(text));
}

std::string FileNameAsMessageText(const std::string& name) {
  return ToCp1252(FileNameText(name));
}
