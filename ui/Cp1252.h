// Record and settings texts are Windows-1252; widgets speak Unicode. Conversions happen here, at
// the widget boundary, and nowhere in the core.
#pragma once

#include <QString>
#include <string>
#include <string_view>

QString FromCp1252(std::string_view text);
// Characters Windows-1252 cannot hold become "?".
std::string ToCp1252(const QString& text);
