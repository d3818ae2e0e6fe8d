// Spans of bytes of a file opened by OpenFileRetry (RecordFiles.h), for the record-file routines
// and for readers of only some fields of the records (the listings, the name list, the file
// converter). An I/O error throws RecordIoError; the operation then closes the file and records
// state 3 (or 4).
#pragma once

#include <cstddef>
#include <cstdint>

struct RecordIoError {};
// Reads up to size bytes at offset; the number read (fewer at the end of the file).
std::size_t ReadSpan(int fd, void* buf, std::size_t size, std::int64_t offset);
// The size of the open file.
std::int64_t OpenFileSize(int fd);
