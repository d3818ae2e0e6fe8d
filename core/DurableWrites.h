// Changes to data files that survive a killed program or a power cut: after either, a file holds
// its old content or its new content, never a mix, and a change reported done is on the disk.
//
// Four ways to change a file, each all or nothing:
// - CommitFileBatch (FileBatchCommit.h): a change in place, any number of writes at byte offsets plus
//   a final length, through the file's undo journal; an append through its append journal.
// - CommitRecordMoves (PlanJournal.h): a compaction of records, the deletion's change, through
//   the journal of its plan, finished forward when it was interrupted.
// - SaveWholeFile (WholeFileSave.h): the whole content of a file, through a temporary file
//   renamed over it (ReplaceFileContents, FileReplacement.h, for a record file; the settings
//   file, the reports and the workbooks too).
// - A batch that replaces and adds nothing (bytes written as they are) goes straight to the file.
//
// The journals, their side files and their recovery at the next open: Journal.h (the formats of
// the undo, append and plan journals: UndoJournal.h, AppendJournal.h, PlanJournal.h; what the
// write layer's own sources share: JournalInternals.h, which nothing else includes). Every change
// goes through the write layer (WriteLayer.h), which a test can watch and cut short.
#pragma once

#include "FileBatch.h"
#include "FileBatchCommit.h"
#include "FileReplacement.h"
#include "Journal.h"
#include "PlanJournal.h"
#include "WholeFileSave.h"
#include "WriteLayer.h"
