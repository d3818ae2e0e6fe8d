// Saving a whole file, all or nothing: the program's one way to give a file a new content in one
// step (the temporary test file after every shot, the settings file, the PDF reports and the
// workbooks). The new content goes to a temporary file beside the file (in the folder of its real
// path: through a symbolic link the file it names is saved), "." + the file's name + ".save-" +
// six letters or digits, always a new file of its own; it is written and flushed, renamed over
// the file, and the folder is flushed, every step through the write layer (WriteLayer.h). A kill
// or a power cut leaves the old file or the new one under the name, never a mix or none.
//
// A new file gets the mode that the umask (and the folder's default ACL) gives a created file; an
// existing file keeps its mode, its owner and its group, or it is not replaced.
#pragma once

#include <cstddef>
#include <string>

enum class SaveResult {
  Done,        // the file holds the new content, on the disk
  DiskFull,    // the disk or the file size limit is full: the file is as it was
  Failed,      // an I/O error: the file is as it was
  NoFolder,    // the folder takes no new file (missing, not ours to write, read-only): nothing was done
  Refused,     // the file under the name cannot be replaced keeping what it is (a folder or another
               // kind of file is there, its owner cannot be kept, the rename is refused): nothing
               // was done
  NotLasting,  // the file holds the new content, but its folder could not be flushed: a power cut
               // may still bring the old one back
};

struct SaveOutcome {
  SaveResult result = SaveResult::Failed;
  int error = 0;  // the system's error number of a failure
  bool Done() const { return result == SaveResult::Done; }
};

// Saves size bytes of data as the whole content of the file. With lockedFd (not -1), the file is
// the one open as lockedFd, whose exclusive lock (flock) the caller holds: it is the file that is
// replaced, and the temporary files that saves of it cut short by a kill left behind are removed
// first (no save of ours is under way while the lock is held).
SaveOutcome SaveWholeFile(const std::string& file, const void* data, std::size_t size, int lockedFd = -1);

// True for the name of a temporary file of a save of the file named `base` (no folder).
bool IsSaveTemporaryOf(const std::string& name, const std::string& base);
// Removes the temporary files that saves of the file cut short left behind (regular files under
// the names of IsSaveTemporaryOf only). The caller holds the file's exclusive lock, or has
// deleted the file.
void RemoveSaveLeftovers(const std::string& file);
