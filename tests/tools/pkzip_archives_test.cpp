// The data-file cases: the real PKZIP.EXE run on archives that zip, 7z, Python's zipfile and
// a byte-by-byte writer make (tests/tools/archives/make_archives.py), sound, refused and
// damaged, each to the outcome its paragraph of tests/tools/archives/cases.txt gives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "support/trimmed.h"
#include "tools/archive_cases.h"
#include "tools/pkzip/archive_index.h"
#include "tools/pkzip/entry_check.h"
#include "tools/pkzip/new_tail.h"
#include "tools/pkzip_fixture.h"

namespace {

using namespace pkzip_testing;
namespace fs = std::filesystem;

const ArchiveCases& table() {
  static const ArchiveCases read = read_archive_cases(QUILLET_ARCHIVE_CASES);
  return read;
}

test_support::RunOptions in_folder(const fs::path& folder,
                                   std::vector<std::string> environment = {}) {
  environment.push_back(python_path());
  return {.environment = environment, .file_size_limit = std::nullopt, .working_directory = folder};
}

test_support::Finished python(const fs::path& folder, const std::vector<std::string>& arguments) {
  return test_support::run_python(arguments, folder);
}

// FILE_ID.DIZ as Python's zipfile reads it, held exactly once in any case, and no link, no
// folder and no set-user, set-group or sticky file.
constexpr const char* kReadDiz =
    "import stat, sys, zipfile\n"
    "with zipfile.ZipFile(sys.argv[1]) as z:\n"
    "  held = [i for i in z.infolist() if i.filename.upper() == 'FILE_ID.DIZ']\n"
    "  if len(held) != 1: sys.exit(f'{len(held)} entries of FILE_ID.DIZ')\n"
    "  mode = held[0].external_attr >> 16\n"
    "  if stat.S_ISLNK(mode) or stat.S_ISDIR(mode) or mode & 0o7000:\n"
    "    sys.exit(f'FILE_ID.DIZ has the mode {mode:o}')\n"
    "  sys.stdout.buffer.write(z.read(held[0]))\n";

using test_support::trimmed;

// How the three readers take an archive: unzip's and 7z's status of a test of every entry.
// An archive whose offsets leave out a program in front of it gets a warning from unzip and
// none of 7z's reading, before and after an update alike; Python reads it.
struct Readers {
  int unzip = 0;
  int seven_zip = 0;
  bool operator==(const Readers&) const = default;
};

Readers readers_of(const fs::path& archive) {
  return {test_support::run("/usr/bin/unzip", {"-tq", "-P", "secret", archive.string()}, {}).status,
          test_support::run("/usr/bin/7z", {"t", "-psecret", archive.string()}, {}).status};
}

void expect_diz(const fs::path& archive, const std::string& content, const Readers& readers) {
  if (readers.unzip == 0) {
    const auto unzipped =
        test_support::run("/usr/bin/unzip", {"-C", "-p", archive.string(), "FILE_ID.DIZ"}, {});
    EXPECT_EQ(unzipped.status, 0) << unzipped.output;
    EXPECT_EQ(unzipped.output, content) << "as unzip reads it";
  }
  const auto read = python(archive.parent_path(), {"-c", kReadDiz, archive.string()});
  EXPECT_EQ(read.status, 0) << read.output;
  EXPECT_EQ(read.output, content) << "as Python reads it";
}

// Every entry, FILE_ID.DIZ included, unpacks to its CRC: 7z reads every method made here.
void expect_sound(const fs::path& archive) {
  const auto tested = test_support::run("/usr/bin/7z", {"t", "-psecret", archive.string()}, {});
  EXPECT_EQ(tested.status, 0) << tested.output;
}

// Where the archive's central directory says FILE_ID.DIZ begins.
std::uint64_t diz_offset(const fs::path& archive) {
  const int fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  const pkzip::ArchiveIndex index =
      pkzip::read_index(fd, static_cast<std::uint64_t>(fs::file_size(archive)));
  close(fd);
  const std::optional<std::size_t> found = index.find("FILE_ID.DIZ");
  EXPECT_TRUE(found.has_value()) << "no FILE_ID.DIZ in the archive made";
  return found ? (*index.records)[*found].local_offset : 0;
}

bool libzip_opens(const fs::path& archive) {
  int error = 0;
  zip_t* opened = zip_open(archive.c_str(), ZIP_RDONLY, &error);
  if (opened != nullptr) zip_discard(opened);
  return opened != nullptr;
}

struct ReadIndex {
  pkzip::ArchiveIndex index;
  std::vector<pkzip::EntryExtent> extents;
};

ReadIndex index_of(const fs::path& archive) {
  const int fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  ReadIndex read{.index = pkzip::read_index(fd, fs::file_size(archive)), .extents = {}};
  if (read.index.records) {
    auto extents = pkzip::entry_extents(fd, read.index);
    if (extents) read.extents = std::move(*extents);
  }
  close(fd);
  return read;
}

// A kept entry's local header, data and data descriptor, and its central record with its
// offset aside, are the bytes the archive held before.
void expect_kept_bytes(const std::string& before, const fs::path& archive,
                       const std::vector<std::string>& kept) {
  const fs::path copy = archive.parent_path() / "before.bin";
  write_file(copy, before);
  const ReadIndex old_index = index_of(copy);
  fs::remove(copy);
  const ReadIndex new_index = index_of(archive);
  const std::string after = read_file(archive);
  ASSERT_TRUE(old_index.index.records && new_index.index.records);
  ASSERT_EQ(new_index.extents.size(), new_index.index.records->size());
  for (const std::string& name : kept) {
    const auto old_at = old_index.index.find(name);
    const auto new_at = new_index.index.find(name);
    ASSERT_TRUE(old_at && new_at) << name;
    const pkzip::EntryExtent& was = old_index.extents[*old_at];
    const pkzip::EntryExtent& is = new_index.extents[*new_at];
    EXPECT_TRUE(before.substr(was.begin, was.end - was.begin) ==
                after.substr(is.begin, is.end - is.begin))
        << name << ": its local header, data or descriptor changed";
    EXPECT_TRUE(pkzip::moved_record((*old_index.index.records)[*old_at], 0) ==
                pkzip::moved_record((*new_index.index.records)[*new_at], 0))
        << name << ": its central record changed";
  }
}

class PkzipArchives : public ::testing::TestWithParam<ArchiveCase> {
 protected:
  // The case's folder, made by the generator.
  fs::path make_case(const std::string& name) const {
    const auto made = python(scratch_.path(), {QUILLET_MAKE_ARCHIVES, scratch_.path(), name});
    EXPECT_EQ(made.status, 0) << made.output;
    return scratch_ / name;
  }

  ScratchFolder scratch_;
};

TEST(PkzipArchiveTable, HoldsACaseForEachArchiveTheGeneratorMakes) {
  EXPECT_THAT(table().errors, ::testing::IsEmpty());
  const auto listed = python(fs::current_path(), {QUILLET_MAKE_ARCHIVES, "--list"});
  ASSERT_EQ(listed.status, 0) << listed.output;
  std::vector<std::string> made;
  std::istringstream lines(listed.output);
  for (std::string line; std::getline(lines, line);) made.push_back(line);
  std::vector<std::string> named;
  for (const ArchiveCase& c : table().cases) named.push_back(c.name);
  std::sort(made.begin(), made.end());
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named, made);
}

TEST_P(PkzipArchives, ComesToItsOutcome) {
  const ArchiveCase& c = GetParam();
  SCOPED_TRACE("cases.txt:" + std::to_string(c.line) + ": " + c.name);
  const fs::path folder = make_case(c.name);
  const fs::path archive = folder / "A.ZIP";
  ASSERT_TRUE(fs::exists(archive)) << "not made (are zip and 7z installed?)";
  const std::string bytes_before = read_file(archive);
  // libzip reads no archive whose offsets leave out a program in front of it; unzip, Python
  // and 7z do, and the bytes are compared all the same.
  const bool libzip_reads = libzip_opens(archive);
  const Readers readers = readers_of(archive);
  const Archive before = c.kept.empty() || !libzip_reads ? Archive{} : read_archive(archive);
  const std::uint64_t front = c.damaged ? diz_offset(archive) : 0;

  const auto finished = test_support::run(QUILLET_PKZIP_EXE, c.arguments,
                                          in_folder(folder, {"DOSDRIVE_X=" + folder.string()}));
  EXPECT_EQ(finished.status, c.status) << finished.output;
  for (const std::string& text : c.says) {
    EXPECT_THAT(finished.output, ::testing::HasSubstr(text));
  }
  if (c.ends) {
    EXPECT_THAT(trimmed(finished.output), ::testing::EndsWith(*c.ends));
  }
  if (c.unchanged) {
    EXPECT_TRUE(read_file(archive) == bytes_before) << "the archive changed";
  }
  EXPECT_THAT(temp_files(folder), ::testing::IsEmpty());
  if (c.unchanged || finished.status != 0) return;
  if (c.damaged) {
    EXPECT_TRUE(read_file(archive).substr(0, front) == bytes_before.substr(0, front))
        << "the entries in front of FILE_ID.DIZ changed";
    return;
  }

  // A program in front of the archive stays as it stood.
  if (fs::exists(folder / "STUB.BIN")) {
    const std::string stub = read_file(folder / "STUB.BIN");
    EXPECT_TRUE(read_file(archive).substr(0, stub.size()) == stub) << "the bytes in front changed";
  }
  expect_kept_bytes(bytes_before, archive, c.kept);
  if (c.diz) expect_diz(archive, *c.diz, readers);
  if (readers == Readers{}) {
    expect_sound(archive);
  } else {
    EXPECT_EQ(readers_of(archive), readers) << "the readers take the archive otherwise";
  }
  if (!libzip_reads) return;
  const Archive after = read_archive(archive);
  if (c.entries) {
    EXPECT_EQ(after.entries.size(), *c.entries);
  }
  for (const std::string& name : c.kept) {
    const Entry* held = find_entry(before, name);
    const Entry* kept = find_entry(after, name);
    ASSERT_NE(held, nullptr) << name << " is not in the archive made";
    ASSERT_NE(kept, nullptr) << name << " is gone";
    EXPECT_TRUE(*kept == *held) << name << " changed";
  }
  if (c.comment) {
    EXPECT_EQ(after.comment, *c.comment);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PkzipArchives, ::testing::ValuesIn(table().cases),
                         [](const ::testing::TestParamInfo<ArchiveCase>& param) {
                           std::string name = param.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
