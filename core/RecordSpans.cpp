/*
 * Reads spans with pread at explicit offsets, so the file position is left unchanged, and gets the
 * open file's size from fstat; both throw RecordIoError when the call fails.
 */
#include "RecordSpans.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

std::size_t ReadSpan(int fd, void* buf, std::size_t size, std::int64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t r = ::pread(fd, static_cast<char*>(buf) + done, size - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw RecordIoError{};
    }
    // A return of 0 is the end of the file, so a short count comes back rather than an error.
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

std::int64_t OpenFileSize(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) throw RecordIoError{};
  return static_cast<std::int64_t>(st.st_size);
}
