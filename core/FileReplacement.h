// Whole-file replacement, all or nothing: the whole content of a small file (the temporary test
// file, after every shot) written to a side file "<file>.new" (a new file of its own), flushed,
// renamed over the file and the folder flushed. The file keeps its owner and mode.
#pragma once

#include <cstddef>
#include <string>

enum class ReplaceResult {
  Done,
  DiskFull,     // the file is as it was
  Failed,       // the file is as it was
  NotPossible,  // the file cannot be replaced keeping what it is (the folder takes no side
                // file, its owner cannot be kept, or it has other names): nothing was done
};

// Replaces the content of the file open as fd (exclusive lock held) by size bytes of data.
ReplaceResult ReplaceFileContents(int fd, const std::string& file, const void* data, std::size_t size);
