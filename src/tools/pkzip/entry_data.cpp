#include "tools/pkzip/entry_data.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include <unistd.h>

namespace pkzip {

namespace {

constexpr std::size_t kPieceSize = std::size_t{256} << 10;

// zlib's deflate state holds a window of 2^bits bytes twice over (the bytes and their match
// chains) and a hash and a pending output of 2^(level + 9) bytes in all, and clears the hash as
// it starts: 256 KiB at the largest window (15 bits) and level 8, whatever the content's size.
// Content that fits a smaller window, with the look-ahead zlib keeps behind a match, gets the
// smallest that holds it and the level in the same proportion, so a description of a few
// dozen bytes takes a state of a few KiB. Both reads of a file derive the same shape from its
// size, so the write deflates to the very bytes the measuring read counted.
constexpr int kSmallestWindowBits = 9;  // the least zlib takes for a raw stream
constexpr int kLargestWindowBits = 15;
constexpr std::uint64_t kLookAhead = 262;  // the longest match (258), the shortest (3), one more
constexpr int kLevelBelowWindow = 7;       // level 8 to a window of 15 bits, at least 1

struct DeflateShape {
  int window_bits = kLargestWindowBits;
  int memory_level = kLargestWindowBits - kLevelBelowWindow;
};

DeflateShape deflate_shape(std::uint64_t size) {
  int bits = kSmallestWindowBits;
  while (bits < kLargestWindowBits && (std::uint64_t{1} << bits) < size + kLookAhead) ++bits;
  return {.window_bits = bits, .memory_level = std::max(1, bits - kLevelBelowWindow)};
}

// A raw deflate stream, fed piece by piece, for content of size bytes: its output goes out in
// pieces no larger than a piece of input deflates to.
class Deflater {
 public:
  explicit Deflater(std::uint64_t size) : Deflater(size, deflate_shape(size)) {}
  Deflater(std::uint64_t size, DeflateShape shape)
      : ready_(deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -shape.window_bits,
                            shape.memory_level, Z_DEFAULT_STRATEGY) == Z_OK) {
    if (ready_) {
      out_.resize(
          deflateBound(&stream_, static_cast<uLong>(std::min<std::uint64_t>(size, kPieceSize))));
    }
  }
  ~Deflater() {
    if (ready_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  bool ready() const { return ready_; }

  // Deflates input, the last piece when finish, handing each piece of output to put. A
  // failure of zlib, which only running out of memory can cause, is one of reading the file.
  template <typename Put>
  Result<void, Failure> feed(std::span<const unsigned char> input, bool finish, Put&& put,
                             const std::string& file_dos) {
    stream_.next_in = const_cast<Bytef*>(input.data());
    stream_.avail_in = static_cast<uInt>(input.size());
    for (;;) {
      stream_.next_out = out_.data();
      stream_.avail_out = static_cast<uInt>(out_.size());
      const int status = deflate(&stream_, finish ? Z_FINISH : Z_NO_FLUSH);
      if (status == Z_STREAM_ERROR) {
        return failure(Message::kCannotReadFile, {.file = file_dos, .error = ENOMEM});
      }
      const std::size_t made = out_.size() - stream_.avail_out;
      if (made > 0) {
        if (auto done = put(std::span<const unsigned char>(out_.data(), made)); !done) return done;
      }
      if (finish ? status == Z_STREAM_END : stream_.avail_out != 0) return {};
    }
  }

 private:
  z_stream stream_{};
  bool ready_ = false;
  Bytes out_;
};

// Reads the first size bytes of the file in full pieces of kPieceSize (the last one shorter),
// handing each to take with whether it is the last; a failure when a read fails or the file
// ends before.
template <typename Take>
Result<void, Failure> read_pieces(int fd, std::uint64_t size, const std::string& file_dos,
                                  Take&& take) {
  Bytes buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, kPieceSize)));
  std::uint64_t offset = 0;
  while (offset < size) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, kPieceSize));
    std::size_t filled = 0;
    while (filled < piece) {
      const ssize_t got =
          pread(fd, buffer.data() + filled, piece - filled, static_cast<off_t>(offset + filled));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return failure(Message::kCannotReadFile, {.file = file_dos, .error = errno});
      if (got == 0) return failure(Message::kFileChanged, {.file = file_dos});
      filled += static_cast<std::size_t>(got);
    }
    offset += piece;
    if (auto done = take(std::span<const unsigned char>(buffer.data(), piece), offset == size);
        !done) {
      return done;
    }
  }
  return {};
}

void append_span(Bytes& to, std::span<const unsigned char> bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

}  // namespace

Result<EntryData, Failure> measure_data(int fd, std::uint64_t size, std::string file_dos,
                                        std::uint64_t keep_up_to) {
  EntryData data;
  data.fd = fd;
  data.file_dos = std::move(file_dos);
  data.size = size;
  data.kept = size <= keep_up_to;
  Bytes content;
  Bytes deflated;
  // Deflated only while that makes it smaller: the data is stored once it does not. An empty
  // file is stored, and needs no deflate state.
  std::optional<Deflater> deflater;
  if (size > 0) deflater.emplace(size);
  bool deflating = deflater && deflater->ready();
  std::uint64_t deflated_size = 0;
  std::uint32_t deflated_crc = crc32_start();
  std::uint32_t crc = crc32_start();
  const auto count = [&](std::span<const unsigned char> out) -> Result<void, Failure> {
    deflated_size += out.size();
    deflated_crc = crc32_on(deflated_crc, out);
    if (data.kept) append_span(deflated, out);
    return {};
  };
  auto read =
      read_pieces(fd, size, data.file_dos, [&](std::span<const unsigned char> piece, bool last) {
        crc = crc32_on(crc, piece);
        if (data.kept) append_span(content, piece);
        if (deflating) {
          const auto fed = deflater->feed(piece, last, count, data.file_dos);
          deflating = fed && deflated_size < size;
        }
        return Result<void, Failure>{};
      });
  if (!read) return std::move(read.error());
  data.crc = crc;
  data.deflated = deflating;
  data.stored_size = deflating ? deflated_size : size;
  data.stored_crc = deflating ? deflated_crc : crc;
  if (data.kept) data.stored = deflating ? std::move(deflated) : std::move(content);
  return data;
}

Result<void, Failure> write_data(const EntryData& data, const DataSink& sink) {
  if (data.kept) return sink(data.stored);
  // A deflate state only for data stored deflated.
  std::optional<Deflater> deflater;
  if (data.deflated) {
    deflater.emplace(data.size);
    if (!deflater->ready()) {
      return failure(Message::kCannotReadFile, {.file = data.file_dos, .error = ENOMEM});
    }
  }
  std::uint32_t crc = crc32_start();
  std::uint64_t written = 0;
  std::uint32_t written_crc = crc32_start();
  const auto put = [&](std::span<const unsigned char> out) {
    written += out.size();
    written_crc = crc32_on(written_crc, out);
    return sink(out);
  };
  auto read = read_pieces(data.fd, data.size, data.file_dos,
                          [&](std::span<const unsigned char> piece, bool last) {
                            crc = crc32_on(crc, piece);
                            if (!data.deflated) return put(piece);
                            return deflater->feed(piece, last, put, data.file_dos);
                          });
  if (!read) return read;
  if (crc != data.crc || written != data.stored_size || written_crc != data.stored_crc) {
    return failure(Message::kFileChanged, {.file = data.file_dos});
  }
  return {};
}

}  // namespace pkzip
