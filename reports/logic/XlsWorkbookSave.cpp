// Saving a workbook: the BIFF8 stream as the "Workbook" stream of an OLE2 compound file written
// by libgsf into a temporary file beside the target, which is renamed into place once it is
// complete and on disk.
#include <fcntl.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "XlsWorkbook.h"

namespace {

void InitGsfOnce() {
  static const bool done = [] {
    gsf_init();
    return true;
  }();
  (void)done;
}

std::string SystemReason(int err) {
  return std::strerror(err);
}

std::string GsfReason(GsfOutput* output, const char* fallback) {
  const GError* e = output ? gsf_output_error(output) : nullptr;
  return e && e->message ? std::string(e->message) : std::string(fallback);
}

// Drops a reference of a GObject when leaving the scope.
template <class T>
struct GsfRef {
  T* p = nullptr;
  explicit GsfRef(T* q) : p(q) {}
  GsfRef(const GsfRef&) = delete;
  GsfRef& operator=(const GsfRef&) = delete;
  ~GsfRef() {
    if (p) g_object_unref(p);
  }
};

// Writes the compound file into the open file; empty on success, else the reason.
std::string WriteCompoundFile(FILE* file, const std::string& name, const std::vector<std::uint8_t>& stream) {
  GsfRef<GsfOutput> sink(gsf_output_stdio_new_FILE(name.c_str(), file, TRUE));
  if (!sink.p) return "the compound file writer could not take the file";
  GsfRef<GsfOutfile> ole(gsf_outfile_msole_new(sink.p));
  if (!ole.p) return "the compound file writer could not start";
  GsfRef<GsfOutput> child(gsf_outfile_new_child(ole.p, "Workbook", FALSE));
  if (!child.p) {
    gsf_output_close(GSF_OUTPUT(ole.p));
    return "the compound file writer could not add the workbook stream";
  }
  std::string reason;
  if (!gsf_output_write(child.p, stream.size(), stream.data()))
    reason = GsfReason(child.p, "the workbook stream could not be written");
  if (!gsf_output_close(child.p) && reason.empty())
    reason = GsfReason(child.p, "the workbook stream could not be closed");
  if (!gsf_output_close(GSF_OUTPUT(ole.p)) && reason.empty())
    reason = GsfReason(GSF_OUTPUT(ole.p), "the compound file could not be completed");
  if (reason.empty() && gsf_output_error(sink.p)) reason = GsfReason(sink.p, "the file could not be written");
  return reason;
}

std::string Variant(const std::string& path, int n) {
  if (n == 0 || path.size() < 4) return path;
  return path.substr(0, path.size() - 4) + "_" + std::to_string(n) + path.substr(path.size() - 4);
}

void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string XlsWorkbook::Save(const std::string& path, int fallbackVariants) const {
  const std::vector<std::uint8_t> stream = Biff8Stream();
  InitGsfOnce();

  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  std::string temp = path + ".tmp-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw XlsError("cannot create a file in the folder " + folder + ": " + SystemReason(errno));
  auto fail = [&](const std::string& reason) {
    ::unlink(temp.c_str());
    throw XlsError(reason);
  };

  // The permissions a newly created file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0) {
    const int err = errno;
    ::close(fd);
    fail("cannot set the permissions of the file: " + SystemReason(err));
  }
  FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    const int err = errno;
    ::close(fd);
    fail("cannot open the file for writing: " + SystemReason(err));
  }
  std::string reason = WriteCompoundFile(file, temp, stream);
  if (reason.empty() && std::fflush(file) != 0) reason = "cannot write the file: " + SystemReason(errno);
  if (reason.empty() && std::ferror(file)) reason = "cannot write the file";
  if (reason.empty() && ::fsync(::fileno(file)) != 0)
    reason = "cannot write the file to disk: " + SystemReason(errno);
  if (std::fclose(file) != 0 && reason.empty()) reason = "cannot close the file: " + SystemReason(errno);
  if (!reason.empty()) fail(reason);

  int firstError = 0;
  for (int n = 0; n <= (fallbackVariants > 0 ? fallbackVariants : 0); ++n) {
    const std::string target = Variant(path, n);
    if (::rename(temp.c_str(), target.c_str()) == 0) {
      SyncFolder(folder);
      return target;
    }
    if (firstError == 0) firstError = errno;
  }
  fail("cannot put the file in place: " + SystemReason(firstError));
  return {};
}
