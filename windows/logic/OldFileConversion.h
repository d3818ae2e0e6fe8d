// Converting a test file of the older format ("TestQLNP10", 49348-byte records with a 20-character
// test name) to the current one: the old file is kept under a backup name and every record,
// deleted ones included, is rewritten in the current layout under the old file's name, keeping
// its record number.
//
// The new file is written beside the old one under a temporary name ("<file>.cnv-XXXXXX"),
// flushed, and only then put in place: the old file gets its backup name as a second name (never
// over an existing file; a flushed copy where the file system has no second names), that name is
// made lasting, and the new file is renamed over the old name in one step. A kill or a power cut
// at any moment leaves the old or the new file under the name, and the backup whenever the new one
// is there. A conversion that fails leaves the old file under its own name as it was and no
// new-format file. A name that is a symbolic link stays a link: the file it names is converted
// where it lies (its temporary file beside it), the backup name is the one given. Records pass
// through buffers of the conversion's own.
#pragma once

#include <functional>
#include <string>

#include "Records.h"

// The backup name: for a name ending in ".qln" (any case), the name with ".qlb" in place of the
// extension, or with "-1" .. "-999" and ".qlb" when that is taken; empty when every one is taken
// or the extension is another.
std::string OldTestFileBackupName(const std::string& file);

// One old record in the current layout; both pressure filters of its gun become defaultFilter.
void ConvertOldTestRecord(const TOldTestRecord& old, TTestRecord& out, int defaultFilter);

enum class ConversionResult {
  Converted,
  RenameFailed,      // no backup name, or it is taken, or the old file could not be renamed
  ConversionFailed,  // a record could not be read (state 10 for a short read) or written (9);
                     // FileErrorState says why
};

// Converts the file, keeping the old one as `backup`. progress(done, count) follows the records.
ConversionResult ConvertOldTestFile(const std::string& file, const std::string& backup, int defaultFilter,
                                    const std::function<void(int done, int count)>& progress = {});

// Removes the temporary files that interrupted conversions of the file left beside it (those
// that no running conversion holds). Every conversion does it first; the converter when it opens.
void RemoveConversionLeftovers(const std::string& file);
