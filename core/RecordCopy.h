// The copy of test records into another test file (the Tools menu's copy), in all-or-nothing
// pieces of records through the write layer's journals.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Copies test records of `from`, by number and in the list's order, into `to` (created when
// missing): a live record of the same name and group there (the first one, as FindTestRecord
// finds it) is overwritten in place, any other record is appended after the last live one, and
// every record sees the ones copied before it. The records go to the disk in all-or-nothing
// pieces of several records each, so a kill leaves whole records, old or new, and the same copy
// run again ends as one copy that ran through. The number of records copied; the first error
// ends the copy and stays in FileErrorState (a record that cannot be read is left out, and its
// error ends the copy at the next record read; 9 when the disk is full, after every record that
// still fits). progress(done, total) follows each piece on the disk.
using CopyProgress = std::function<void(std::size_t done, std::size_t total)>;
int CopyTestRecordsInto(const std::string& from, const std::vector<int>& records, const std::string& to,
                        const CopyProgress& progress = {});
