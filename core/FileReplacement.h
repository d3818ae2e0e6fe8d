// Whole-file replacement of a record file, all or nothing: the whole content of a small file (the
// temporary test file, after every shot) saved through SaveWholeFile (WholeFileSave.h): a
// temporary file beside it, flushed, renamed over the file and the folder flushed. The file keeps
// its owner and mode.
#pragma once

#include <cstddef>
#include <string>

enum class ReplaceResult {
  Done,
  DiskFull,     // the file is as it was
  Failed,       // the file is as it was, or holds the new content without its folder flushed
  NotPossible,  // the file cannot be replaced keeping what it is (the folder takes no
                // temporary file, its owner cannot be kept, or it has other names): nothing was
                // done
};

// Replaces the content of the file open as fd (exclusive lock held) by size bytes of data.
ReplaceResult ReplaceFileContents(int fd, const std::string& file, const void* data, std::size_t size);
