#include "FileNames.h"

#include <QByteArray>
#include <QFile>

QString FileNameText(const std::string& name) {
  return QFile::decodeName(QByteArray::fromStdString(name));
}

std::string FileNameBytes(const QString& name) {
  return QFile::encodeName(name).toStdString();
}
