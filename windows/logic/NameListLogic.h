// The names the name picker offers: the test names, or the names of the guns or loads used in
// the tests, of every record of a test file (deleted records and templates too), trimmed,
// sorted in the name order without regard to case, each once (written as in the first record
// that has it). Only the name field of each record is read, into a buffer of its own.
#pragma once

#include <string>
#include <vector>

// Kinds of names, as NameListKind holds them.
inline constexpr int kTestNames = 1;
inline constexpr int kGunNames = 2;
inline constexpr int kLoadNames = 3;

// The names; FileErrorState := 6 for a missing or empty file, -1 when it cannot be opened,
// 3 (or 4) after a read error, each with an empty list.
std::vector<std::string> ListStoredNames(const std::string& testFile, int kind);
