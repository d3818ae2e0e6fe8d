// The order of sorted name lists: the desktop's text order without regard to case. Letters
// sort alphabetically with their accented forms, after the digits, which sort after blanks and
// the other symbols; hyphens and apostrophes count only between names that are otherwise equal;
// names that differ only in the case of their letters are equal. Texts are Windows-1252.
#pragma once

#include <string>
#include <string_view>

// A key whose byte order (std::string comparison) is that order; equal keys for names equal
// in it.
std::string NameSortKey(std::string_view text);
// The same key appended to out.
void AppendNameSortKey(std::string& out, std::string_view text);
