// Saving a workbook: the BIFF8 stream as the "Workbook" stream of an OLE2 compound file built by
// libgsf in memory, saved whole through SaveWholeFile (a temporary file beside the target,
// flushed, renamed into place, the folder flushed).
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "WholeFileSave.h"
#include "XlsWorkbook.h"

namespace {

void InitGsfOnce() {
  // A function-local static is initialized once, so gsf_init runs on the first call only, even
  // when first calls come from several threads at once.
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
  // Prefers the message libgsf recorded on the output, and uses the given text when there is none
  // or the output is null.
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
  // Each wrapper drops the one reference it holds, so every early return in WriteCompoundFile
  // releases the sink, the outfile and the child.
  ~GsfRef() {
    if (p) g_object_unref(p);
  }
};

// Writes the compound file into memory; empty on success, else the reason.
std::string WriteCompoundFile(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& stream) {
  GsfRef<GsfOutput> sink(gsf_output_memory_new());
  if (!sink.p) return "the compound file writer could not start";
  GsfRef<GsfOutfile> ole(gsf_outfile_msole_new(sink.p));
  if (!ole.p) return "the compound file writer could not start";
  // The compound file gets a single stream named Workbook holding the BIFF8 bytes; FALSE asks for
  // a stream rather than a storage.
  GsfRef<GsfOutput> child(gsf_outfile_new_child(ole.p, "Workbook", FALSE));
  if (!child.p) {
    gsf_output_close(GSF_OUTPUT(ole.p));
    return "the compound file writer could not add the workbook stream";
  }
  std::string reason;
  // The child is closed before its parent outfile, and the sink's error is checked last; each step
  // runs even after a failure, but only the first failure's reason is kept.
  if (!gsf_output_write(child.p, stream.size(), stream.data()))
    reason = GsfReason(child.p, "the workbook stream could not be written");
  if (!gsf_output_close(child.p) && reason.empty())
    reason = GsfReason(child.p, "the workbook stream could not be closed");
  if (!gsf_output_close(GSF_OUTPUT(ole.p)) && reason.empty())
    reason = GsfReason(GSF_OUTPUT(ole.p), "the compound file could not be completed");
  if (reason.empty() && gsf_output_error(sink.p)) reason = GsfReason(sink.p, "the file could not be written");
  if (!reason.empty()) return reason;
  // The bytes are read only after the outfile is closed, when the sink holds the complete file; a
  // size of 0 with a null pointer is accepted.
  const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.p));
  const auto size = static_cast<std::size_t>(gsf_output_size(sink.p));
  if (size > 0 && !bytes) return "the file could not be written";
  out.assign(bytes, bytes + size);
  return {};
}

std::string Variant(const std::string& path, int n) {
  // Inserts _n before the last four characters: "report.xls" with n = 2 gives "report_2.xls"; n =
  // 0 or a path shorter than four characters is returned unchanged.
  if (n == 0 || path.size() < 4) return path;
  return path.substr(0, path.size() - 4) + "_" + std::to_string(n) + path.substr(path.size() - 4);
}

}  // namespace

std::string XlsWorkbook::Save(const std::string& path, int fallbackVariants) const {
  // The whole file is built in memory before the disk is touched, so a failure while building
  // throws without creating any file.
  const std::vector<std::uint8_t> stream = Biff8Stream();
  InitGsfOnce();
  std::vector<std::uint8_t> file;
  const std::string reason = WriteCompoundFile(file, stream);
  if (!reason.empty()) throw XlsError(reason);

  std::string folder = std::filesystem::path(path).parent_path().string();
  // A bare file name has no parent path, so the messages name the current folder.
  if (folder.empty()) folder = ".";
  int firstError = 0;
  // n = 0 tries the path itself, then each variant in turn; a negative count tries only the path.
  for (int n = 0; n <= (fallbackVariants > 0 ? fallbackVariants : 0); ++n) {
    const std::string target = Variant(path, n);
    const SaveOutcome saved = SaveWholeFile(target, file.data(), file.size());
    switch (saved.result) {
      case SaveResult::Done:
        return target;
      case SaveResult::Refused:
        // Only the first refusal's error is kept for the final message; every other outcome ends
        // the loop at once.
        if (firstError == 0) firstError = saved.error;
        continue;  // the next name
      case SaveResult::NoFolder:
        throw XlsError("cannot create a file in the folder " + folder + ": " + SystemReason(saved.error));
      case SaveResult::DiskFull:
      case SaveResult::Failed:
        throw XlsError("cannot write the file: " + SystemReason(saved.error));
      case SaveResult::NotLasting:
        throw XlsError("the file " + target + " was written, but its folder could not be flushed to disk: " +
                       SystemReason(saved.error));
    }
  }
  // Reached only when every name tried was refused.
  throw XlsError("cannot put the file in place: " + SystemReason(firstError));
}
