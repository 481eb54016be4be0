#pragma once
// The data of a file put into the archive, read in pieces and never whole. A first read
// measures it: the CRC of its content, and whether it is stored deflated (when that makes it
// smaller) and at what size, so that the entry's headers and the whole new tail are known before
// anything is written. The write then reads the file again, piece by piece, deflating it anew;
// data no larger than kKeptDataSize is kept from the first read instead and written as it is.
//
// Between the two reads the file may change: the write compares what it read with what was
// measured, and fails the run when they differ, so that no entry is left whose headers do
// not describe its data.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "tools/pkzip/bytes.h"
#include "tools/pkzip/failure.h"

namespace pkzip {

inline constexpr std::uint64_t kKeptDataSize = std::uint64_t{1} << 20;

struct EntryData {
  int fd = -1;             // the file, open for reading
  std::string file_dos;    // for messages
  std::uint64_t size = 0;  // of the content, from the file's status
  std::uint32_t crc = 0;   // of the content
  bool deflated = false;
  std::uint64_t stored_size = 0;  // as the data lies in the archive
  std::uint32_t stored_crc = 0;   // CRC-32 of the data as it lies in the archive
  bool kept = false;              // the data as it lies in the archive is in stored
  Bytes stored;
};

// Where written data goes, piece by piece.
using DataSink = std::function<Result<void, Failure>(std::span<const unsigned char>)>;

// Reads size bytes of the file fd from its start and measures them; they are kept when there
// are no more than keep_up_to (a run that puts in several files keeps kKeptDataSize in all).
Result<EntryData, Failure> measure_data(int fd, std::uint64_t size, std::string file_dos,
                                        std::uint64_t keep_up_to = kKeptDataSize);

// Writes the data as measured into sink: a failure when the file cannot be read or no longer
// gives the bytes measured, or when sink fails.
Result<void, Failure> write_data(const EntryData& data, const DataSink& sink);

}  // namespace pkzip
