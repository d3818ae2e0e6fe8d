// Test, gun and load data files: flat files of fixed-size records, read and written whole by
// record number (1-based), searched by name through the record headers only.
//
// Every operation opens its file, does its work and closes it again before returning. A failing
// operation sets FileErrorState and never clears it: a caller that wants to know clears it first.
// Reads take a shared lock and writes an exclusive one (advisory flock): readers share a file, a
// writer excludes everybody, in this program and in any other that uses these routines. A lock
// that cannot be had counts as a failed open.
//
// Writes survive a kill or a power cut (DurableWrites.h): a record overwritten in place is kept
// in the file's journal "<file>.jnl" until the new one is on the disk; a file that holds nothing
// but record 1 (the temporary test file) gets its new content through a temporary file renamed
// over it (SaveWholeFile, WholeFileSave.h); an append past the end keeps the length it started from in the
// journal. A write reports success only once its record is on the disk. Every routine here that opens a file
// first undoes a write that was interrupted (under the file's exclusive lock), so no reader sees
// a record half old, half new; a journal that no longer describes its file is set aside beside
// it, and the operator told by the open that finds it. The file formats are unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FileHandle.h"
#include "RecordSpans.h"

// FileErrorState codes.
namespace FileState {
inline constexpr int None = 0;
inline constexpr int CantOpen = -1;
inline constexpr int OutOfRange = 1;
inline constexpr int MissingFile = 2;
inline constexpr int Exception = 3;
inline constexpr int CloseFailed = 4;
inline constexpr int InvalidLength = 5;
inline constexpr int NoSuchRecord = 6;
inline constexpr int InvalidFormat = 7;
inline constexpr int InvalidValue = 8;
inline constexpr int ShortWrite = 9;
inline constexpr int ShortRead = 10;
inline constexpr int CommPortNotOpen = 14;
inline constexpr int HeaderNotWritten = 15;
inline constexpr int NotConverted = 16;
inline constexpr int Trajectory = 111;
}  // namespace FileState

// The text shown for a FileErrorState code.
std::string ErrorStateText(int code);

// Records read into CurrentTest / CurrentGun / CurrentLoad; the working copy changes only when
// the whole record was read.
bool ReadTestRecord(const std::string& file, int n);
bool ReadGunRecord(const std::string& file, int n);
bool ReadLoadRecord(const std::string& file, int n);

// First live record whose trimmed, upper-cased name equals the name; FoundRecord := its number
// or 0. A group >= 0 must equal the record's group; a negative group matches any test group
// (Group > 0), never a template.
bool FindTestRecord(const std::string& file, const std::string& name, int group);
bool FindGunRecord(const std::string& file, const std::string& name);
bool FindLoadRecord(const std::string& file, const std::string& name);

// Writes CurrentTest / CurrentGun / CurrentLoad as record n; n = 0 appends after the last live
// record. FoundRecord := the number written. All or nothing, on the disk when true; state 9 when
// the disk is full (the file is then as it was).
bool WriteTestRecord(const std::string& file, int n);
bool WriteGunRecord(const std::string& file, int n);
bool WriteLoadRecord(const std::string& file, int n);

// Number of the last live record, 0 when none (or when the file cannot be read).
int LastTestRecord(const std::string& file);
int LastGunRecord(const std::string& file);
int LastLoadRecord(const std::string& file);

// Largest group of CurrentTest's name in Settings.TestFile plus 1; 0 when the file could not be
// read, or (state 1) when the largest group is 32767, the last one the group field holds.
int NextGroupNumber();

// Renames matching test headers. Mode 1: the group given; 2: every test group of the name;
// 3: the groups and the template. The headers change together or not at all.
bool RenameTestRecords(const std::string& file, const std::string& oldName, const std::string& newName,
                       int group, int mode);

// Reads the header of record n into TestHeader; true when it is live.
bool IsTestRecordLive(const std::string& file, int n);

// A live record of the name exists: group >= 0 that group, -1 any test group, any other negative
// value any record of the name (templates included). FoundRecord is left alone.
bool TestRecordExists(const std::string& file, const std::string& name, int group);

// False when the file is an old-format test file that the converter did not convert.
bool CheckTestFileConverted(const std::string& file);

// The FileID of record 1; empty for a file of 9 bytes or less or one that cannot be opened.
std::string ReadFileID(const std::string& file);

// Creates (or empties) the file and writes the two bytes 05 0A; failures are not reported. A
// journal or side file left beside the old content goes with it.
void CreateDataFile(const std::string& file);

// Size in bytes; 0 when the file does not exist, -1 when the lookup fails. An interrupted write
// is undone first when nobody holds the file.
std::int64_t FileSizeOf(const std::string& file);

// n > 0 cuts the file to n bytes (flushed), n <= 0 deletes it with its journal and side file.
// 0 done, -1 I/O error, -2 the close after the error failed too. A deletion that must be all or
// nothing cuts through CommitRecordMoves instead (DurableWrites.h).
int TruncateFile(const std::string& file, std::int64_t n);

// Deletes the file, read-only or not, with its journal and side file; true when it is gone (or
// was never there).
bool ForceDeleteFile(const std::string& file);

// Opens the file in an open mode (32 read, shared; 18 read and write, exclusive). When it cannot
// be opened it keeps trying for 1.1 s, letting the window process its messages, then asks
// Abort / Retry. An empty handle after Abort. A call made from the event pump while another one
// waits tries once and never asks. The file handed back is the one the name gives now, with any
// interrupted write undone; an interrupted write that cannot be undone yet counts as a failed
// open. The record deletion opens its file so, and compacts it through CommitRecordMoves.
FileHandle OpenFileRetry(const std::string& file, int mode);

// Waits the given seconds plus a random 0..199 ms, without processing window messages.
void RandomDelay(float seconds);

// Fills the list with the names (up to the first ".", upper-cased, sorted) of the files matching
// the mask ("/folder/*.dct"; the wildcards compare without case). A missing folder gives an empty
// list; false when the folder could not be read.
bool ListFileNames(const std::string& mask, std::vector<std::string>& list);
