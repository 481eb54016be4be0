// The archiver's record reading, without running it: the Reader stays failed after a short
// read, a central directory decodes only when it is exactly its records (ZIP64 fields taken
// where a field is saturated), and every message's blanks are ones the table fills.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/pkzip/archive_index.h"
#include "tools/pkzip/bytes.h"
#include "tools/pkzip/failure.h"
#include "tools/pkzip/messages.h"
#include "tools/pkzip/reader.h"

namespace {

using pkzip::Bytes;

TEST(PkzipReader, TakesFieldsInOrderAndStaysFailedAfterAShortRead) {
  const Bytes bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  pkzip::Reader reader(bytes);
  EXPECT_EQ(reader.u16(), 0x0201U);
  EXPECT_EQ(reader.u32(), 0x06050403U);
  EXPECT_TRUE(reader.ok());
  EXPECT_EQ(reader.u16(), 0U);  // one byte left
  EXPECT_FALSE(reader.ok());
  EXPECT_EQ(reader.bytes(0).size(), 0U);
  EXPECT_FALSE(reader.ok());
  EXPECT_EQ(reader.remaining(), 0U);
  EXPECT_FALSE(pkzip::Reader(bytes).at(8).ok());
  pkzip::Reader signed_bytes(bytes);
  EXPECT_FALSE(signed_bytes.magic("\x01\x03"));
  EXPECT_FALSE(signed_bytes.ok());
}

// One central record: name "A", the given sizes and offset, and the given extra field.
Bytes central_record(std::uint32_t compressed, std::uint32_t uncompressed, std::uint32_t offset,
                     const Bytes& extra) {
  Bytes record;
  pkzip::append_bytes(record, std::string_view("PK\x01\x02", 4));
  pkzip::append_number(record, 0x031E, 2);  // made by
  pkzip::append_number(record, 20, 2);      // needed
  pkzip::append_number(record, 0, 2);       // flags
  pkzip::append_number(record, 8, 2);       // method
  pkzip::append_number(record, 0x6000, 2);  // time
  pkzip::append_number(record, 0x50CF, 2);  // date
  pkzip::append_number(record, 0xCAFEF00D, 4);
  pkzip::append_number(record, compressed, 4);
  pkzip::append_number(record, uncompressed, 4);
  pkzip::append_number(record, 1, 2);  // name
  pkzip::append_number(record, extra.size(), 2);
  pkzip::append_number(record, 2, 2);  // comment
  pkzip::append_number(record, 0, 2);  // disk
  pkzip::append_number(record, 0, 2);  // internal attributes
  pkzip::append_number(record, 0x81A40000, 4);
  pkzip::append_number(record, offset, 4);
  pkzip::append_bytes(record, "A");
  record.insert(record.end(), extra.begin(), extra.end());
  pkzip::append_bytes(record, "hi");
  return record;
}

Bytes zip64_field(const std::vector<std::uint64_t>& values, std::size_t declared) {
  Bytes field;
  pkzip::append_number(field, 0x0001, 2);
  pkzip::append_number(field, declared, 2);
  for (const std::uint64_t value : values) pkzip::append_number(field, value, 8);
  return field;
}

TEST(PkzipCentralDirectory, DecodesOnlyWhatIsExactlyItsRecords) {
  constexpr std::uint32_t kSaturated = 0xFFFFFFFF;
  struct Case {
    const char* label;
    Bytes directory;
    std::uint64_t count;
    std::optional<std::uint64_t> uncompressed;  // nothing: not decoded
    std::uint64_t offset = 0;
  };
  const Bytes plain = central_record(5, 7, 100, {});
  Bytes with_trailing = plain;
  with_trailing.push_back(0);
  Bytes truncated = plain;
  truncated.pop_back();
  const Case cases[] = {
      {"a plain record", plain, 1, 7, 100},
      {"ZIP64 sizes and offset",
       central_record(kSaturated, kSaturated, kSaturated,
                      zip64_field({1ULL << 33, 1ULL << 32, 1ULL << 34}, 24)),
       1, 1ULL << 33, 1ULL << 34},
      {"a ZIP64 field shorter than the saturated fields need",
       central_record(5, kSaturated, kSaturated, zip64_field({9}, 8)), 1, std::nullopt},
      {"an extra field that runs past its record", central_record(5, 7, 100, zip64_field({9}, 12)),
       1, std::nullopt},
      {"a byte after the last record", with_trailing, 1, std::nullopt},
      {"a record cut short", truncated, 1, std::nullopt},
      {"fewer records than announced", plain, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto records = pkzip::decode_central_directory(c.directory, c.count);
    ASSERT_EQ(records.has_value(), c.uncompressed.has_value());
    if (!records) continue;
    const pkzip::CentralRecord& record = records->front();
    EXPECT_EQ(record.uncompressed_size, *c.uncompressed);
    EXPECT_EQ(record.local_offset, c.offset);
    EXPECT_TRUE(record.size_known);
    EXPECT_EQ(record.name(), "A");
    const auto comment = record.comment();
    EXPECT_EQ(std::string(comment.begin(), comment.end()), "hi");
    EXPECT_EQ(record.crc, 0xCAFEF00DU);
    EXPECT_EQ(record.external_attributes, 0x81A40000U);
    EXPECT_EQ(Bytes(record.bytes.begin(), record.bytes.end()), c.directory);
  }
}

TEST(PkzipMessages, EveryBlankIsOneTheTableFills) {
  const pkzip::MessageFields filled{.archive = "#",
                                    .file = "#",
                                    .reason = "#",
                                    .count = "#",
                                    .record = "#",
                                    .command = "#",
                                    .owner = 0};
  for (int at = 0; at <= static_cast<int>(pkzip::Message::kArchiveMadeMeanwhile); ++at) {
    const std::string text = pkzip::message_text(static_cast<pkzip::Message>(at), filled);
    EXPECT_FALSE(text.empty()) << at;
    EXPECT_EQ(text.find_first_of("{}"), std::string::npos) << text;
  }
}

// A failure carries what failed; its reason is made from the errno, the DOS layer's error or
// the clause, and the owner's name from the user, only when it is printed; the DOS layer's own
// words of a refusal stand as they are.
TEST(PkzipMessages, FailuresAreTextOnlyWhenPrinted) {
  using pkzip::Message;
  struct Case {
    const char* label;
    pkzip::Failure failure;
    std::string text;
  };
  const std::vector<Case> cases{
      {"errno", pkzip::failure(Message::kCannotOpen, {.archive = "A.ZIP", .error = ENOENT}),
       "Cannot open A.ZIP: No such file or directory"},
      {"full disk", pkzip::write_failure(ENOSPC, "A.ZIP"),
       "Disk full writing A.ZIP; archive left unchanged"},
      {"clause",
       pkzip::failure(Message::kArchiveRefused, {.archive = "A.ZIP", .clause = Message::kLinkLoop}),
       "A.ZIP is a link that leads on through too many links; left as it is"},
      {"clause with errno and count",
       pkzip::failure(Message::kArchiveRefused,
                      {.archive = "A.ZIP", .error = EPERM, .clause = Message::kCopyOwnerNotKept}),
       "A.ZIP cannot be rewritten with its owner and group kept (Operation not permitted); left "
       "unchanged"},
      {"clause with count",
       pkzip::failure(Message::kDamaged,
                      {.archive = "A.ZIP", .count = "3", .clause = Message::kDamageExtraField}),
       "A.ZIP is damaged: the central record of entry 3 has a malformed extra field; left "
       "unchanged"},
      {"run-time error of the DOS layer",
       pkzip::failure(Message::kBadFileName, {.file = "B", .dos_error = 64}), "B: Bad file name"},
      {"owner", pkzip::failure(Message::kForeignFile, {.file = "B", .owner = 0}),
       "B belongs to another user (user root) and lies in a folder others may write; it is not "
       "added, and the archive is left unchanged"},
      {"sentence of the DOS layer",
       pkzip::failure(Message::kForeignPathLink, {.archive = "A.ZIP", .reason = "X is a link."}),
       "A.ZIP: X is a link. Nothing was changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const pkzip::Failure copy = c.failure;  // owns what it names: no view into the caller
    EXPECT_EQ(pkzip::message_text(copy.message, copy.fields()), c.text);
  }
}

}  // namespace
