// Feeds arbitrary bytes to PKZIP as the archive to update: its index is read from them, and
// the runs of a few files (a FILE_ID.DIZ dated long ago or now, a file of another name, both
// together; in either mode, the archive writable or not) are planned on it. Nothing may read
// out of bounds, and every plan must be a refusal with its failure or fit the index:
// decisions number the files and name held entries that are there, and an in-place update
// cuts the file within its entries, behind the bytes that prove its undo record, at the
// entry it replaces.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dos/machine.h"
#include "tools/pkzip/archive_index.h"
#include "tools/pkzip/bytes.h"
#include "tools/pkzip/entry_check.h"
#include "tools/pkzip/input_file.h"
#include "tools/pkzip/plan.h"
#include "tools/pkzip/undo_record.h"

namespace {

using pkzip::Action;
using pkzip::ArchiveIndex;
using pkzip::InputFile;
using pkzip::Plan;
using pkzip::Route;

constexpr std::time_t kLongAgo = 473385600;  // 1985-01-01

void require(bool holds) {
  if (!holds) std::abort();
}

void write_file(const std::filesystem::path& path, std::string_view bytes, std::time_t when) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  require(fd >= 0 && pkzip::write_at(fd, 0, reinterpret_cast<const unsigned char*>(bytes.data()),
                                     bytes.size()));
  const timespec times[2] = {{when, 0}, {when, 0}};
  require(::futimens(fd, times) == 0);
  ::close(fd);
}

InputFile open_input(const char* dos_name) {
  auto opened = InputFile::open(dos_name);
  require(opened.has_value());
  return std::move(*opened);
}

// Drive X: on a folder of its own: OLD\FILE_ID.DIZ dated long ago, NEW\FILE_ID.DIZ and
// NEW\README.TXT dated now; the runs put in one of them or two. The folder is removed when
// the fuzzer ends.
struct Files {
  std::filesystem::path root;
  std::vector<std::vector<InputFile>> runs;

  Files() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qfXXXXXX").string();
    require(::mkdtemp(pattern.data()) != nullptr);
    root = pattern;
    std::filesystem::create_directory(root / "OLD");
    std::filesystem::create_directory(root / "NEW");
    write_file(root / "OLD" / "FILE_ID.DIZ", "An old description", kLongAgo);
    write_file(root / "NEW" / "FILE_ID.DIZ", "A new description", std::time(nullptr));
    write_file(root / "NEW" / "README.TXT", "Read me", std::time(nullptr));
    dos::install_machine(dos::Machine({"DOSDRIVE_X=" + root.string()}, "/nonexistent-z", root));
    runs.emplace_back().push_back(open_input("X:\\OLD\\FILE_ID.DIZ"));
    runs.emplace_back().push_back(open_input("X:\\NEW\\FILE_ID.DIZ"));
    runs.emplace_back().push_back(open_input("X:\\NEW\\README.TXT"));
    runs.emplace_back().push_back(open_input("X:\\NEW\\FILE_ID.DIZ"));
    runs.back().push_back(open_input("X:\\NEW\\README.TXT"));
  }
  ~Files() {
    runs.clear();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;
};

const Files& files() {
  static const Files made;
  return made;
}

bool changes(Action action) {
  return action == Action::kAdd || action == Action::kReplace;
}

// What the index tells holds together.
void check_index(const ArchiveIndex& index, std::uint64_t size) {
  if (index.layout != pkzip::Layout::kArchive) {
    require(!index.records);
    return;
  }
  const pkzip::ArchiveEnd& end = index.end;
  require(end.end_offset < size);
  if (!index.records) return;
  const std::vector<pkzip::CentralRecord>& records = *index.records;
  require(records.size() == end.entry_count);
  require(!index.entries.last || *index.entries.last < records.size());
  if (index.entries.in_front_of_directory) {
    for (const pkzip::CentralRecord& record : records) {
      require(record.local_offset < end.directory_offset);
    }
  }
}

void check_decisions(const Plan& plan, const std::vector<InputFile>& inputs,
                     const ArchiveIndex& index) {
  require(plan.decisions.size() == inputs.size());
  for (std::size_t at = 0; at < plan.decisions.size(); ++at) {
    const pkzip::Decision& decision = plan.decisions[at];
    require(decision.input == at);
    if (decision.action != Action::kReplace && decision.action != Action::kCurrent) continue;
    require(index.records && decision.held < index.records->size());
    require(pkzip::carries_name((*index.records)[decision.held], decision.held_name));
    require(pkzip::same_name_but_case(decision.held_name, inputs[at].stored_name()));
  }
}

void check_cut(const Plan& plan, const ArchiveIndex& index, std::uint64_t size) {
  const pkzip::InPlaceCut& cut = plan.in_place;
  require(index.records.has_value());
  require(cut.cut >= pkzip::kMinProofBytes && cut.cut <= index.end.directory_offset &&
          cut.cut < size);
  const auto change = std::find_if(plan.decisions.begin(), plan.decisions.end(),
                                   [](const pkzip::Decision& d) { return changes(d.action); });
  if (change->action == Action::kAdd) {
    require(!cut.replaced && cut.cut == index.end.directory_offset);
    return;
  }
  require(cut.replaced && *cut.replaced < index.records->size() && *cut.replaced == change->held);
  require((*index.records)[*cut.replaced].local_offset == cut.cut);
}

void check_plan(const pkzip::Result<Plan, pkzip::Failure>& planned,
                const std::vector<InputFile>& inputs, const pkzip::ArchiveFacts& facts,
                const ArchiveIndex& index, std::uint64_t size) {
  if (!planned) {
    const pkzip::Failure& refusal = planned.error();
    require(refusal.exit_status() != 0 &&
            !pkzip::message_text(refusal.message, refusal.fields()).empty());
    return;
  }
  const Plan& plan = *planned;
  require(index.layout == pkzip::Layout::kArchive);
  require(index.records.has_value());
  check_decisions(plan, inputs, index);
  const auto changed = std::count_if(plan.decisions.begin(), plan.decisions.end(),
                                     [](const pkzip::Decision& d) { return changes(d.action); });
  switch (plan.route) {
    case Route::kNothingToDo:
      require(changed == 0);
      break;
    case Route::kRewrite:
      require(changed > 0);
      break;
    case Route::kInPlace:
      require(changed == 1 && facts.writable);
      check_cut(plan, index, size);
      break;
  }
}

// Reads the archive in fd (size bytes) as PKZIP does, and plans every run on it.
void check_archive(int fd, std::uint64_t size) {
  // plan_update takes the index as a run holds it, where nothing stands for no archive.
  const std::optional<ArchiveIndex> index = pkzip::read_index(fd, size);
  check_index(*index, size);
  // The check of the entries against their local headers: when the whole check finds nothing,
  // neither does the check of any one entry, and every entry begins in front of the directory.
  if (index->records) {
    const bool sound = !pkzip::entries_damage(fd, *index).has_value();
    for (std::size_t entry = 0; entry < index->records->size(); ++entry) {
      const bool entry_sound = pkzip::entry_end(fd, *index, entry).has_value();
      require(!sound || entry_sound);
      require(!sound || (*index->records)[entry].local_offset < index->end.directory_offset);
    }
  }
  pkzip::ArchiveFacts facts{
      .dos_path = "X:\\A.ZIP", .exists = true, .status = {}, .writable = false};
  require(::fstat(fd, &facts.status) == 0);
  for (const std::vector<InputFile>& inputs : files().runs) {
    for (const pkzip::Mode mode : {pkzip::Mode::kAdd, pkzip::Mode::kUpdate}) {
      for (const bool writable : {false, true}) {
        facts.writable = writable;
        check_plan(pkzip::plan_update(inputs, mode, facts, index), inputs, facts, *index, size);
      }
    }
  }
}

int archive_fd() {
  static const int fd = ::memfd_create("archive", MFD_CLOEXEC);
  require(fd >= 0);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = archive_fd();
  require(::ftruncate(fd, 0) == 0 && pkzip::write_at(fd, 0, data, size));
  check_archive(fd, size);
  return 0;
}
