#include "RecordDeletion.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "DurableWrites.h"
#include "RecordFiles.h"
#include "UserInterface.h"

namespace {

struct KindInfo {
  std::int64_t size;
  std::string_view id;
  const char* word;
  const char* idError;    // "Error No: " of a foreign file
  const char* openError;  // "Error No: " of a file that cannot be opened or changed
};

const KindInfo& Info(StoredKind kind) {
  static const KindInfo tests{static_cast<std::int64_t>(kTestRecordSize), kTestFileID, "test", "0034",
                              "0035"};
  static const KindInfo guns{static_cast<std::int64_t>(kGunRecordSize), kGunFileID, "gun", "0036", "0037"};
  static const KindInfo loads{static_cast<std::int64_t>(kLoadRecordSize), kLoadFileID, "load", "0038",
                              "0039"};
  switch (kind) {
    case StoredKind::Tests:
      return tests;
    case StoredKind::Guns:
      return guns;
    case StoredKind::Loads:
      break;
  }
  return loads;
}

int LastRecordOf(const std::string& file, StoredKind kind) {
  switch (kind) {
    case StoredKind::Tests:
      return LastTestRecord(file);
    case StoredKind::Guns:
      return LastGunRecord(file);
    case StoredKind::Loads:
      break;
  }
  return LastLoadRecord(file);
}

constexpr std::int64_t kDeletedOffset = 11;

void Box(const std::function<void()>& beforeBox, const std::string& text) {
  if (beforeBox) beforeBox();
  UI().ShowMessage(text, MsgKind::Error, MsgButtons::Ok);
}

// The box of a deletion that failed once the file was open.
std::string FailureText(const KindInfo& k, const std::string& file, int state, bool nothingChanged) {
  return std::string("Error while deleting ") + k.word + " records: " + ErrorStateText(state) + "\r\n\r\n" +
         file + "\r\n" + (nothingChanged ? "No record was deleted." : "The deletion may be incomplete.") +
         "\r\nError No: " + k.openError;
}

}  // namespace

TCompactionPlan PlanCompaction(std::vector<std::uint8_t> del, const std::vector<int>& marks) {
  const int count = static_cast<int>(del.size()) - 1;
  TCompactionPlan plan;
  if (count < 1) return plan;
  int n = 0;  // the last live record before the deletion
  for (int j = count; j >= 1; --j)
    if (del[static_cast<std::size_t>(j)] == 0) {
      n = j;
      break;
    }
  for (int r : marks)
    if (r >= 1 && r <= count) del[static_cast<std::size_t>(r)] = kDeletedMark;
  auto at = [&](int j) -> std::uint8_t& { return del[static_cast<std::size_t>(j)]; };
  int last = n;
  for (int i = 1; i <= n; ++i) {
    if (i <= last) {
      for (int j = last; j >= i; --j)
        if (at(j) == 0) {
          last = j;
          break;
        }
    }
    if (last <= i) break;
    // Only holes made by a deletion (7) are filled; other deleted bytes stay where they are.
    if (at(i) == kDeletedMark) {
      plan.moves.emplace_back(i, last);
      at(i) = at(last);
      at(last) = kDeletedMark;
      --last;
    }
  }
  for (int j = n; j >= 1; --j)
    if (at(j) == 0) {
      plan.last = j;
      break;
    }
  return plan;
}

void DeleteStoredRecords(const std::string& file, StoredKind kind, const TSelectionList& selection,
                         const std::function<void()>& beforeBox) {
  const KindInfo& k = Info(kind);
  if (LastRecordOf(file, kind) < 1) return;
  auto foreign = [&] {
    Box(beforeBox,
        std::string("<<< Not a valid ") + k.word + " file >>>\r\n\r\n" + file + "\r\nError No: " + k.idError);
  };
  if (ReadFileID(file) != k.id) {
    foreign();
    return;
  }
  FileHandle h = OpenFileRetry(file, WriteOpenMode);
  if (!h) {
    Box(beforeBox, std::string("Could not open the ") + k.word + " file for read/write\r\n\r\n" + file +
                       "\r\nError No: " + k.openError);
    return;
  }

  int state = FileState::None;
  bool nothingChanged = true;
  bool committing = false;
  try {
    // Everything below is counted from the file as this open holds it.
    const std::int64_t size = OpenFileSize(h.fd());
    const int count = static_cast<int>(std::min<std::int64_t>(size / k.size, INT_MAX));
    ShortString<10> id{};
    if (size <= 9 || ReadSpan(h.fd(), &id, sizeof id, 0) != sizeof id || id.text() != k.id) {
      h.close();
      foreign();
      return;
    }
    std::vector<std::uint8_t> del(static_cast<std::size_t>(count) + 1, 0);
    for (int j = 1; j <= count; ++j)
      if (ReadSpan(h.fd(), &del[static_cast<std::size_t>(j)], 1, (j - 1) * k.size + kDeletedOffset) != 1)
        throw RecordIoError{};
    const bool anyLive = std::find(del.begin() + 1, del.end(), std::uint8_t{0}) != del.end();
    if (!anyLive) return;

    // Every number must name a record of the file before anything moves.
    std::vector<int> marks;
    for (const TSelectionItem& item : selection) {
      if (item.record < 1 || item.record > count) {
        state = FileState::NoSuchRecord;
        break;
      }
      marks.push_back(item.record);
    }
    if (state == FileState::None) {
      const TCompactionPlan plan = PlanCompaction(del, marks);
      if (plan.last == 0) {
        // No live record left: the file goes (under the lock, on the count just made).
        if (!RemoveFile(file)) {
          state = FileState::Exception;
        } else {
          DiscardSideFiles(file);
          FlushFolderOf(file);
        }
      } else {
        // The moved records land in their holes; the marked records and the old places of the
        // moved ones all lie past the new end, which the same change cuts off.
        FileBatch batch;
        auto buf = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(k.size));
        for (const auto& [to, from] : plan.moves) {
          if (batch.Read(h.fd(), (from - 1) * k.size, buf.get(), static_cast<std::size_t>(k.size)) != k.size)
            throw RecordIoError{};
          batch.Write((to - 1) * k.size, buf.get(), static_cast<std::size_t>(k.size));
        }
        batch.SetLength(plan.last * k.size);
        committing = true;
        switch (CommitFileBatch(h.fd(), file, batch)) {
          case CommitResult::Done:
            break;
          case CommitResult::DiskFull:
            state = FileState::ShortWrite;
            break;
          case CommitResult::Failed:
            state = FileState::Exception;
            nothingChanged = false;  // the journal puts it back at the next open
            break;
        }
      }
    }
    if (!h.close() && state == FileState::None) state = FileState::CloseFailed;
  } catch (...) {
    state = h.close() ? FileState::Exception : FileState::CloseFailed;
    nothingChanged = !committing;
  }
  if (state != FileState::None) {
    FileErrorState = state;
    Box(beforeBox, FailureText(k, file, state, nothingChanged));
  }
}
