// A power cut for the write layer's hook: the power goes at the n-th flush of a file, and the
// writes into the file since its flush before are what a disk may lose.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DurableWrites.h"
#include "RecordFixtures.h"

// That flush and every step after it fail, and the writes into the file since its flush before
// are noted, for the test to lose some of their sectors as a disk would. Other flushes are
// counted done.
class PowerAtFlushOf : public WriteLayerHook {
 public:
  explicit PowerAtFlushOf(const std::string& file, int nth = INT_MAX) : file_(file), nth_(nth) {
    SetWriteLayerHook(this);
  }
  ~PowerAtFlushOf() override { SetWriteLayerHook(nullptr); }
  PowerAtFlushOf(const PowerAtFlushOf&) = delete;
  PowerAtFlushOf& operator=(const PowerAtFlushOf&) = delete;

  StepAction Before(WriteStep step, int fd, std::int64_t offset, std::size_t& size) override {
    if (cut) return StepAction::Stop;
    struct stat a {
    }, b{};
    const bool ofFile =
        fd >= 0 && ::fstat(fd, &a) == 0 && ::stat(file_.c_str(), &b) == 0 && a.st_ino == b.st_ino;
    if (ofFile && step == WriteStep::Write)
      written.emplace_back(offset, offset + static_cast<std::int64_t>(size));
    if (ofFile && step == WriteStep::Flush) {
      if (++flushes == nth_) {
        cut = true;
        return StepAction::Stop;
      }
      written.clear();
    }
    return step == WriteStep::Flush || step == WriteStep::FlushFolder ? StepAction::Skip : StepAction::Do;
  }
  // The sectors (512 bytes) of the unflushed writes at or past `from`, in order.
  std::vector<std::int64_t> SectorsFrom(std::int64_t from) const {
    std::set<std::int64_t> out;
    for (auto [begin, end] : written)
      for (std::int64_t p = std::max(begin, from); p < end; p = (p / 512 + 1) * 512) out.insert(p / 512);
    return {out.begin(), out.end()};
  }

  bool cut = false;
  int flushes = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> written;  // since the file's last flush

 private:
  std::string file_;
  int nth_;
};

// Loses sectors of an append past `oldLength` as a power cut does on a disk that keeps the new
// length before the data: lost(k, n) says which of the n sectors read as zeros; torn(k) the byte
// of the sector from which a kept one reads as zeros (0: none).
inline void LoseAppended(const std::string& file, std::int64_t oldLength,
                         const std::vector<std::int64_t>& sectors,
                         const std::function<bool(std::size_t, std::size_t)>& lost,
                         const std::function<std::int64_t(std::size_t)>& torn) {
  record_fixtures::Bytes f = record_fixtures::ReadBytes(file);
  for (std::size_t k = 0; k < sectors.size(); ++k) {
    const std::int64_t start = sectors[k] * 512, end = std::min<std::int64_t>(start + 512, std::ssize(f));
    const std::int64_t from = lost(k, sectors.size()) ? start : torn(k) > 0 ? start + torn(k) : end;
    for (std::int64_t p = std::max(from, oldLength); p < end; ++p) f[static_cast<std::size_t>(p)] = 0;
  }
  record_fixtures::WriteBytes(file, f);
}
