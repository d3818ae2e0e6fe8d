// Reading and writing spans of bytes of an open record file, for the listings, the name list
// and the file converter, which read only the fields they show.
#pragma once

#include <cstddef>
#include <cstdint>

// An I/O error on an open file; the operation closes the file and records state 3 (or 4).
struct RecordIoError {};

// Reads up to size bytes at offset; the number read (fewer at the end of the file).
std::size_t ReadSpan(int fd, void* buf, std::size_t size, std::int64_t offset);
// Writes size bytes at offset; the number written (fewer when the disk is full).
std::size_t WriteSpan(int fd, const void* buf, std::size_t size, std::int64_t offset);
// The size of the open file.
std::int64_t OpenFileSize(int fd);
