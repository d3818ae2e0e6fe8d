#include "ReportFiles.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "FileNames.h"
#include "Helpers.h"

namespace fs = std::filesystem;

namespace {

std::string FolderOf(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? std::string("./") : name.substr(0, slash + 1);
}

// A complete temporary copy of the bytes in folder; empty with the reason on failure.
std::string WriteTemporary(const std::string& folder, std::string_view bytes, std::string& reason) {
  std::string templ = folder + ".report_XXXXXX";
  const int fd = ::mkstemp(templ.data());
  if (fd < 0) {
    reason = std::strerror(errno);
    return {};
  }
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = std::strerror(errno);
      ::close(fd);
      ::unlink(templ.c_str());
      return {};
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::fchmod(fd, 0644) != 0) {
    reason = std::strerror(errno);
    ::close(fd);
    ::unlink(templ.c_str());
    return {};
  }
  if (::close(fd) != 0) {
    reason = std::strerror(errno);
    ::unlink(templ.c_str());
    return {};
  }
  return templ;
}

std::string NumberedName(const std::string& name, int i) {
  if (name.size() < 4) return name + "_" + std::to_string(i);
  return name.substr(0, name.size() - 4) + "_" + std::to_string(i) + name.substr(name.size() - 4);
}

}  // namespace

SaveFileResult SaveOutputFile(const std::string& name, std::string_view bytes) {
  SaveFileResult result;
  const std::string temp = WriteTemporary(FolderOf(name), bytes, result.reason);
  if (temp.empty()) return result;
  std::string lastReason;
  for (int i = 0; i <= 99; ++i) {
    const std::string candidate = i == 0 ? name : NumberedName(name, i);
    std::error_code ec;
    const auto st = fs::symlink_status(candidate, ec);
    if (fs::exists(st) && fs::is_directory(st)) {
      lastReason = "a folder has that name";
      continue;
    }
    if (::rename(temp.c_str(), candidate.c_str()) == 0) {
      result.ok = true;
      result.file = candidate;
      result.reason.clear();
      return result;
    }
    lastReason = std::strerror(errno);
  }
  ::unlink(temp.c_str());
  result.reason = lastReason;
  return result;
}

std::string GroupOutputFileName(const std::string& folder, std::string_view testName, int group,
                                std::string_view suffix) {
  return folder + FileNameFromRecordText(MakeFileNameSafe(TrimText(testName))) + " Group " +
         std::to_string(group) + std::string(suffix);
}
