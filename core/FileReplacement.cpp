/*
 * Replaces a file's whole content through SaveWholeFile, first refusing a file with more than one
 * link, and folds SaveWholeFile's results into the four ReplaceResult values.
 */
#include "FileReplacement.h"

#include <sys/stat.h>

#include "WholeFileSave.h"

ReplaceResult ReplaceFileContents(int fd, const std::string& file, const void* data, std::size_t size) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return ReplaceResult::Failed;
  // A rename would part the file's other names from it.
  if (st.st_nlink != 1) return ReplaceResult::NotPossible;
  // Failed and NotLasting both leave the switch and end as Failed below it.
  switch (SaveWholeFile(file, data, size, fd).result) {
    case SaveResult::Done:
      return ReplaceResult::Done;
    case SaveResult::DiskFull:
      return ReplaceResult::DiskFull;
    case SaveResult::NoFolder:
    case SaveResult::Refused:
      return ReplaceResult::NotPossible;
    case SaveResult::Failed:
    case SaveResult::NotLasting:
      break;
  }
  return ReplaceResult::Failed;
}
