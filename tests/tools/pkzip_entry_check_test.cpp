// The check of entries against their central records, on archives built byte by byte: each
// descriptor form is taken, and each field that disagrees is the one named.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/pkzip/archive_index.h"
#include "tools/pkzip/bytes.h"
#include "tools/pkzip/entry_check.h"

namespace {

using pkzip::append_bytes;
using pkzip::append_number;
using pkzip::Bytes;

constexpr std::uint32_t kCrc = 0x11223344;

// A stored entry as its local header and its central record give it; the local fields start
// as the central ones and a case changes some of them.
struct EntryShape {
  std::string name = "A.TXT";
  std::string data = "hello";
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = kCrc;
  // The local header's own fields, where a case makes them differ.
  std::string local_name;  // empty: the central name
  std::optional<std::uint16_t> local_flags;
  std::optional<std::uint16_t> local_method;
  std::optional<std::uint32_t> local_compressed;
  // With bit 3: the descriptor's form and its CRC.
  bool signed_descriptor = true;
  bool wide_descriptor = false;
  std::optional<std::uint32_t> descriptor_crc;
  // The central record's offset, where a case moves it.
  std::optional<std::uint32_t> central_offset;
};

EntryShape named(std::string name, std::string data) {
  EntryShape entry;
  entry.name = std::move(name);
  entry.data = std::move(data);
  return entry;
}

Bytes build(const std::vector<EntryShape>& entries) {
  Bytes file;
  Bytes directory;
  for (const EntryShape& entry : entries) {
    const auto offset = static_cast<std::uint32_t>(file.size());
    const auto size = static_cast<std::uint32_t>(entry.data.size());
    const bool descriptor = (entry.flags & 8) != 0;
    const std::string local_name = entry.local_name.empty() ? entry.name : entry.local_name;
    append_bytes(file, std::string("PK\x03\x04", 4));
    append_number(file, 10, 2);
    append_number(file, entry.local_flags.value_or(entry.flags), 2);
    append_number(file, entry.local_method.value_or(entry.method), 2);
    append_number(file, 0, 4);  // time and date
    append_number(file, descriptor ? 0 : entry.crc, 4);
    append_number(file, descriptor ? 0 : entry.local_compressed.value_or(size), 4);
    append_number(file, descriptor ? 0 : size, 4);
    append_number(file, local_name.size(), 2);
    append_number(file, 0, 2);
    append_bytes(file, local_name);
    append_bytes(file, entry.data);
    if (descriptor) {
      if (entry.signed_descriptor) append_bytes(file, std::string("PK\x07\x08", 4));
      append_number(file, entry.descriptor_crc.value_or(entry.crc), 4);
      append_number(file, size, entry.wide_descriptor ? 8 : 4);
      append_number(file, size, entry.wide_descriptor ? 8 : 4);
    }
    append_bytes(directory, std::string("PK\x01\x02", 4));
    append_number(directory, 20, 2);
    append_number(directory, 10, 2);
    append_number(directory, entry.flags, 2);
    append_number(directory, entry.method, 2);
    append_number(directory, 0, 4);
    append_number(directory, entry.crc, 4);
    append_number(directory, size, 4);
    append_number(directory, size, 4);
    append_number(directory, entry.name.size(), 2);
    append_number(directory, 0, 8);  // extra and comment lengths, disk, internal attributes
    append_number(directory, 0, 4);
    append_number(directory, entry.central_offset.value_or(offset), 4);
    append_bytes(directory, entry.name);
  }
  const auto directory_offset = static_cast<std::uint32_t>(file.size());
  file.insert(file.end(), directory.begin(), directory.end());
  append_bytes(file, std::string("PK\x05\x06", 4));
  append_number(file, 0, 4);
  append_number(file, entries.size(), 2);
  append_number(file, entries.size(), 2);
  append_number(file, directory.size(), 4);
  append_number(file, directory_offset, 4);
  append_number(file, 0, 2);
  return file;
}

// The whole check's finding on the archive, or "" when it finds nothing.
std::string damage_of(const Bytes& archive) {
  const int fd = memfd_create("archive", MFD_CLOEXEC);
  EXPECT_TRUE(pkzip::write_at(fd, 0, archive.data(), archive.size()));
  const pkzip::ArchiveIndex index = pkzip::read_index(fd, archive.size());
  std::string found = "no records";
  if (index.records) {
    const auto damage = pkzip::entries_damage(fd, index);
    found = damage ? pkzip::damage_text(*damage) : "";
  }
  close(fd);
  return found;
}

TEST(PkzipEntryCheck, TakesEveryDescriptorFormAndNamesTheFieldThatDisagrees) {
  const auto with = [](auto change) {
    EntryShape entry;
    change(entry);
    return std::vector<EntryShape>{entry, named("FILE_ID.DIZ", "old")};
  };
  struct Case {
    const char* label;
    std::vector<EntryShape> entries;
    std::string damage;
  };
  const Case cases[] = {
      {"agrees", with([](EntryShape&) {}), ""},
      {"signed descriptor", with([](EntryShape& e) { e.flags = 8; }), ""},
      {"unsigned descriptor", with([](EntryShape& e) {
         e.flags = 8;
         e.signed_descriptor = false;
       }),
       ""},
      {"wide signed descriptor", with([](EntryShape& e) {
         e.flags = 8;
         e.wide_descriptor = true;
       }),
       ""},
      {"wide unsigned descriptor", with([](EntryShape& e) {
         e.flags = 8;
         e.signed_descriptor = false;
         e.wide_descriptor = true;
       }),
       ""},
      {"descriptor CRC", with([](EntryShape& e) {
         e.flags = 8;
         e.descriptor_crc = 7;
       }),
       "the data descriptor of entry 1 (A.TXT) gives another CRC than its central record"},
      {"name", with([](EntryShape& e) { e.local_name = "B.TXT"; }),
       "the local header of entry 1 (A.TXT) gives another name than its central record"},
      {"method", with([](EntryShape& e) { e.local_method = 8; }),
       "the local header of entry 1 (A.TXT) gives another method than its central record"},
      {"encryption", with([](EntryShape& e) { e.local_flags = 1; }),
       "the local header of entry 1 (A.TXT) gives another encryption flag than its central "
       "record"},
      {"descriptor flag", with([](EntryShape& e) { e.local_flags = 8; }),
       "the local header of entry 1 (A.TXT) gives another data descriptor flag than its "
       "central record"},
      {"compressed size", with([](EntryShape& e) { e.local_compressed = 4; }),
       "the local header of entry 1 (A.TXT) gives another compressed size than its central "
       "record"},
      {"past the entries", with([](EntryShape& e) { e.central_offset = 1000; }),
       "entry 1 (A.TXT) runs into the central directory"},
      {"control bytes in a name", with([](EntryShape& e) {
         e.name = "A\x1b[2J.TXT";
         e.local_method = 8;
       }),
       "the local header of entry 1 (A?[2J.TXT) gives another method than its central record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(damage_of(build(c.entries)), c.damage);
  }
}

// Two records that lead to entries lying over each other: the later one in the directory is
// named, with the one it overlaps.
TEST(PkzipEntryCheck, FindsEntriesThatOverlap) {
  std::vector<EntryShape> entries{named("A.TXT", std::string(40, 'a')), named("B.TXT", "b")};
  Bytes archive = build(entries);
  // B's local header copied into A's data, and B's record pointed at the copy.
  const std::size_t b_local = 30 + 5 + 40;
  std::copy(archive.begin() + b_local, archive.begin() + b_local + 30 + 5 + 1,
            archive.begin() + 30 + 5);
  entries[1].central_offset = 30 + 5;
  Bytes moved = build(entries);
  std::copy(archive.begin(), archive.begin() + b_local, moved.begin());
  EXPECT_EQ(damage_of(moved), "entry 2 (B.TXT) overlaps entry 1 (A.TXT)");
}

}  // namespace
