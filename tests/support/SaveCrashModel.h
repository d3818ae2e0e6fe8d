// A kill and a power cut for the saves of whole files (SaveWholeFile): the write layer's hook
// ends the saving program at its n-th step, and for a power cut a model of the disk says what of
// the files and names lasts. A file's bytes last as they were at its last flush (a file never
// flushed keeps none), and a folder's names as they were at the folder's last flush. The sweep
// saves a file cut at every step and checks that the name then holds its old content or its new
// one, never a mix or none, and the new one after a save reported done.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "WholeFileSave.h"
#include "WriteLayer.h"

namespace save_crash {

// The whole content of a file; nullopt when there is none under the name.
inline std::optional<std::string> Content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void Put(const std::string& path, const std::optional<std::string>& content) {
  std::filesystem::remove(path);
  if (!content) return;
  std::ofstream out(path, std::ios::binary);
  out << *content;
}

// Ends the program at step `at` (1-based; every step from it on fails, doing nothing) and models
// what a power cut there leaves of `file`, watching the folder it lies in. Flushes are counted
// done without reaching the disk.
class SaveCut : public WriteLayerHook {
 public:
  SaveCut(const std::string& file, long at) : file_(file), at_(at) {
    folder_ = std::filesystem::path(file).parent_path().string();
    struct stat st {};
    if (::stat(file_.c_str(), &st) == 0) {
      lastingName_ = st.st_ino;
      lastingData_[st.st_ino] = *Content(file_);
    }
    SetWriteLayerHook(this);
  }
  ~SaveCut() override { SetWriteLayerHook(nullptr); }
  SaveCut(const SaveCut&) = delete;
  SaveCut& operator=(const SaveCut&) = delete;

  StepAction Before(WriteStep step, int fd, std::int64_t, std::size_t&) override {
    if (++steps >= at_) {
      cut = true;
      return StepAction::Stop;
    }
    struct stat st {
    }, folder{};
    if (step == WriteStep::Flush && ::fstat(fd, &st) == 0) {
      // The descriptor may be open for writing only: its bytes are read through the process's
      // own view of it.
      const auto bytes = Content("/proc/self/fd/" + std::to_string(fd));
      if (bytes) lastingData_[st.st_ino] = *bytes;
    }
    if (step == WriteStep::FlushFolder && ::fstat(fd, &st) == 0 && ::stat(folder_.c_str(), &folder) == 0 &&
        st.st_ino == folder.st_ino) {
      struct stat now {};
      lastingName_ = ::stat(file_.c_str(), &now) == 0 ? std::optional<ino_t>(now.st_ino) : std::nullopt;
    }
    if (step == WriteStep::Rename)
      for (const auto& e : std::filesystem::directory_iterator(folder_))
        if (e.path().string() != file_) namesAtRename.push_back(e.path().filename().string());
    return step == WriteStep::Flush || step == WriteStep::FlushFolder ? StepAction::Skip : StepAction::Do;
  }

  // The file as the disk has it after the power came back.
  void LoseWhatDidNotLast() const {
    std::optional<std::string> content;
    if (lastingName_) {
      auto it = lastingData_.find(*lastingName_);
      content = it == lastingData_.end() ? std::string() : it->second;
    }
    Put(file_, content);
  }

  long steps = 0;
  bool cut = false;
  std::vector<std::string> namesAtRename;  // the folder's other names before each rename

 private:
  std::string file_, folder_;
  long at_;
  std::optional<ino_t> lastingName_;
  std::map<ino_t, std::string> lastingData_;
};

// A program's way to save a whole file: save(version) writes that version of the file and says
// whether it reported success.
struct Saver {
  std::string name;
  std::string file;
  std::function<bool(int version)> save;
};

// For a file that holds version 1 (or none, with `fromNothing`), saves version 2 killed and cut
// by a power cut at every step of the save, and once more with nothing cut.
inline void SweepKillsAndPowerCuts(const Saver& s, bool fromNothing) {
  SCOPED_TRACE(s.name + (fromNothing ? " (a new file)" : " (over an old file)"));
  const std::string folder = std::filesystem::path(s.file).parent_path().string();
  auto reset = [&] {
    for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(e.path());
  };
  reset();
  ASSERT_TRUE(s.save(1));
  const auto old = fromNothing ? std::nullopt : Content(s.file);
  ASSERT_TRUE(s.save(2));
  const auto fresh = Content(s.file);
  ASSERT_TRUE(fresh && fresh != old);
  for (int power = 0; power < 2; ++power) {
    for (long at = 1;; ++at) {
      SCOPED_TRACE((power ? "a power cut at step " : "a kill at step ") + std::to_string(at));
      reset();
      Put(s.file, old);
      bool ok, cut;
      std::vector<std::string> names;
      {
        SaveCut hook(s.file, at);
        ok = s.save(2);
        cut = hook.cut;
        names = hook.namesAtRename;
        if (power) hook.LoseWhatDidNotLast();
      }
      const auto now = Content(s.file);
      EXPECT_TRUE(now == old || now == fresh) << "a mixed file, or none where there was one";
      if (ok) {
        EXPECT_EQ(now, fresh) << "a save reported done is lost";
      }
      if (!cut) {
        EXPECT_TRUE(ok);
        // The save's temporary file is the one name beside the file when it is renamed.
        const std::string base = std::filesystem::path(s.file).filename().string();
        EXPECT_EQ(names.size(), 1u) << "renames seen by the write layer";
        for (const std::string& name : names) EXPECT_TRUE(IsSaveTemporaryOf(name, base)) << name;
        break;
      }
    }
  }
}

}  // namespace save_crash
