#include "RecordDeletion.h"

#include <algorithm>
#include <climits>
#include <cstring>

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
std::string FailureText(const KindInfo& k, const std::string& file, const std::string& reason,
                        const char* outcome) {
  return std::string("Error while deleting ") + k.word + " records: " + reason + "\r\n\r\n" + file + "\r\n" +
         outcome + "\r\nError No: " + k.openError;
}

// The state's text with the system's word on the error, when there is one.
std::string SystemReason(int error) {
  std::string text = ErrorStateText(FileState::Exception);
  if (error != 0) text += std::string(" (") + std::strerror(error) + ")";
  return text;
}

}  // namespace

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
  bool changed = false;  // the file was written to before the failure
  std::string reason;    // why, when not the state's own text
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
          reason = SystemReason(errno);
        } else {
          DiscardSideFiles(file);
          FlushFolderOf(file);
        }
      } else {
        // The moved records land in their holes; the marked records and the old places of the
        // moved ones all lie past the new end, which the same change cuts off.
        MoveCommitInfo info;
        switch (CommitRecordMoves(h.fd(), file, k.size, RecordMovesOf(plan), plan.last * k.size, &info)) {
          case CommitResult::Done:
            break;
          case CommitResult::DiskFull:
            state = FileState::ShortWrite;
            reason = "The disk is full";
            break;
          case CommitResult::Failed:
            state = FileState::Exception;
            changed = info.changed;
            reason = info.refused ? "The records cannot be moved as planned" : SystemReason(info.error);
            break;
        }
      }
    }
    if (!h.close() && state == FileState::None) state = FileState::CloseFailed;
  } catch (...) {
    state = h.close() ? FileState::Exception : FileState::CloseFailed;
  }
  if (state != FileState::None) {
    FileErrorState = state;
    if (reason.empty()) reason = ErrorStateText(state);
    // A compaction begun and then interrupted is finished by its journal at the file's next open.
    const char* outcome = JournalPending(file) ? "The deletion is finished when the file is opened again."
                          : changed            ? "The deletion may be incomplete."
                                               : "No record was deleted.";
    Box(beforeBox, FailureText(k, file, reason, outcome));
  }
}
