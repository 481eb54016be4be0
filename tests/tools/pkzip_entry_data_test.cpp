// The data of a file put in, measured and then written, without running the archiver: at
// every size the written bytes are the ones measured and inflate back to the file, whether
// they were kept from the first read or deflated again by the second.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "tools/pkzip/entry_data.h"

namespace {

// Text that deflates, of count bytes.
std::string text_of(std::size_t count) {
  std::string text;
  for (int line = 0; text.size() < count; ++line) {
    text += "Line " + std::to_string(line * 7919 % 10007) + " of the description\r\n";
  }
  text.resize(count);
  return text;
}

// A file that holds content, open for reading and writing.
int file_of(const std::string& content) {
  const int fd = memfd_create("entry", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  return fd;
}

// The content of a raw deflate stream, or "(corrupt)".
std::string inflated(const pkzip::Bytes& stream, std::size_t size) {
  z_stream inflater{};
  if (inflateInit2(&inflater, -15) != Z_OK) return "(corrupt)";
  std::string content(size + 1, '\0');
  inflater.next_in = const_cast<Bytef*>(stream.data());
  inflater.avail_in = static_cast<uInt>(stream.size());
  inflater.next_out = reinterpret_cast<Bytef*>(content.data());
  inflater.avail_out = static_cast<uInt>(content.size());
  const int status = inflate(&inflater, Z_FINISH);
  content.resize(content.size() - inflater.avail_out);
  inflateEnd(&inflater);
  return status == Z_STREAM_END ? content : "(corrupt)";
}

// Sizes on both sides of each change of the deflate state's window, which follows the size.
TEST(PkzipEntryData, WritesTheBytesMeasuredAtEverySizeKeptOrReadAgain) {
  constexpr std::size_t kSizes[] = {1, 100, 250, 251, 762, 763, 4096, 16122, 16123, 300000, 700000};
  for (const std::size_t size : kSizes) {
    for (const std::uint64_t keep_up_to : {pkzip::kKeptDataSize, std::uint64_t{0}}) {
      SCOPED_TRACE("size " + std::to_string(size) + (keep_up_to == 0 ? ", read again" : ", kept"));
      const std::string content = text_of(size);
      const int fd = file_of(content);
      auto data = pkzip::measure_data(fd, size, "X:\\FILE_ID.DIZ", keep_up_to);
      ASSERT_TRUE(data);
      if (size >= 250) {
        EXPECT_TRUE(data->deflated);
      }
      EXPECT_EQ(data->kept, keep_up_to != 0);
      pkzip::Bytes written;
      const auto done = pkzip::write_data(*data, [&written](std::span<const unsigned char> bytes) {
        written.insert(written.end(), bytes.begin(), bytes.end());
        return pkzip::Result<void, pkzip::Failure>{};
      });
      ASSERT_TRUE(done);
      EXPECT_EQ(written.size(), data->stored_size);
      EXPECT_EQ(static_cast<std::uint32_t>(crc32_z(0, written.data(), written.size())),
                data->stored_crc);
      if (data->deflated) {
        EXPECT_TRUE(inflated(written, size) == content);
      } else {
        EXPECT_TRUE(std::string(written.begin(), written.end()) == content);
      }
      close(fd);
    }
  }
}

}  // namespace
