#include "tools/pkzip/plan.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include "tools/pkzip/freshness.h"
#include "tools/pkzip/undo_record.h"
#include "tools/pkzip/zip_format.h"

namespace pkzip {

using namespace zip_format;

namespace {

// A held copy as a decision sees it; without a time it is always replaced.
struct HeldCopy {
  std::size_t index = 0;
  std::string name;  // as stored
  std::optional<std::time_t> mtime;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::size_t copies = 1;  // entries that carry the name, in any case
};
using HeldLookup = std::function<std::optional<HeldCopy>(const std::string& name)>;

constexpr auto kLayoutRefusals = std::to_array<std::pair<Layout, Message>>({
    {Layout::kEmptyFile, Message::kEmptyFile},
    {Layout::kSplit, Message::kSplitArchive},
    {Layout::kLeadingData, Message::kLeadingData},
    {Layout::kTrailingData, Message::kTrailingData},
    {Layout::kAmbiguousEnd, Message::kAmbiguousEnd},
    {Layout::kBadLocator, Message::kBadLocator},
    {Layout::kCutShort, Message::kCutShort},
    {Layout::kNoEndRecord, Message::kNotZip},
});

// A DOS date and time as the moment it names in local time.
std::time_t dos_moment(std::uint64_t date, std::uint64_t time) {
  std::tm local{};
  local.tm_isdst = -1;
  local.tm_year = static_cast<int>(((date >> 9) & 127) + 1980 - 1900);
  local.tm_mon = static_cast<int>(((date >> 5) & 15)) - 1;
  local.tm_mday = static_cast<int>(date & 31);
  local.tm_hour = static_cast<int>((time >> 11) & 31);
  local.tm_min = static_cast<int>((time >> 5) & 63);
  local.tm_sec = static_cast<int>((time << 1) & 62);
  return std::mktime(&local);
}

bool should_replace(const HeldCopy& held, const InputFile& input, Mode mode) {
  if (mode == Mode::kAdd || !held.mtime || held.copies > 1) return true;
  switch (compare_times(input.status().st_mtime, *held.mtime)) {
    case Freshness::kNewer:
      return true;
    case Freshness::kOlder:
      // A copy dated later than now was dated by another clock or time zone, and may be
      // older than the file all the same: only its content tells.
      if (compare_times(std::time(nullptr), *held.mtime) != Freshness::kOlder) return false;
      break;
    case Freshness::kSameGrain:
      break;
  }
  if (held.size != static_cast<std::uint64_t>(input.status().st_size)) return true;
  // A file that cannot be read is taken for changed: the update then fails on reading it.
  const Result<std::uint32_t> crc = input.crc();
  return !crc || *crc != held.crc;
}

bool is_the_archive(const InputFile& input, const ArchiveFacts& archive) {
  return archive.exists && input.status().st_dev == archive.status.st_dev &&
         input.status().st_ino == archive.status.st_ino;
}

// Whether the archive's end is one the in-place update covers.
bool end_covered(const ArchiveEnd& end) {
  if (!end.single_disk) return false;
  if (!end.end64_offset) return true;
  return end.record64.record_length == kEnd64RecordLength &&
         *end.end64_offset + kEnd64Size + kEnd64LocatorSize == end.end_offset;
}

// Where the in-place update of the one change cuts the archive; nothing when it is not
// covered (see plan.h).
std::optional<InPlaceCut> in_place_cut(const Decision& change, const InputFile& input,
                                       const ArchiveFacts& archive,
                                       const std::optional<ArchiveIndex>& index) {
  if (!index || index->layout != Layout::kArchive || !index->records || !archive.writable) {
    return std::nullopt;
  }
  const bool replaces = change.action == Action::kReplace;
  if (replaces && (change.held_name.empty() || change.duplicated)) return std::nullopt;
  const EntryLayout& entries = index->entries;
  if (!end_covered(index->end) || !entries.in_front_of_directory ||
      !entries.last_ends_at_directory ||
      static_cast<std::uint64_t>(input.status().st_size) >= kMaxInPlaceFileSize) {
    return std::nullopt;
  }
  InPlaceCut cut{.replaced = std::nullopt, .cut = index->end.directory_offset};
  if (replaces) {
    const std::vector<CentralRecord>& records = *index->records;
    const auto exact = std::find_if(records.begin(), records.end(), [&](const CentralRecord& r) {
      return r.name() == change.held_name;
    });
    if (index->count_exact(change.held_name) != 1 || !entries.last ||
        static_cast<std::size_t>(exact - records.begin()) != *entries.last) {
      return std::nullopt;
    }
    cut.replaced = *entries.last;
    cut.cut = records[*entries.last].local_offset;
  }
  // The undo record proves what it belongs to by bytes in front of the cut, and holds all
  // that lies behind it, in memory first: a large entry replaced is left to the rewrite.
  if (cut.cut < kMinProofBytes) return std::nullopt;
  const auto length = static_cast<std::uint64_t>(archive.status.st_size);
  if (cut.cut > length || length - cut.cut >= kMaxInPlaceFileSize) return std::nullopt;
  return cut;
}

std::vector<Decision> decide(const std::vector<InputFile>& inputs, Mode mode,
                             const ArchiveFacts& archive, const HeldLookup& lookup) {
  std::vector<Decision> decisions;
  for (std::size_t at = 0; at < inputs.size(); ++at) {
    const InputFile& input = inputs[at];
    Decision decision{
        .input = at, .action = Action::kAdd, .held = 0, .held_name = {}, .duplicated = false};
    if (is_the_archive(input, archive)) {
      decision.action = Action::kSkipSelf;
    } else if (const std::optional<HeldCopy> held = lookup(input.stored_name())) {
      decision.action = should_replace(*held, input, mode) ? Action::kReplace : Action::kCurrent;
      decision.held = held->index;
      decision.held_name = held->name;
      decision.duplicated = held->copies > 1;
    }
    decisions.push_back(std::move(decision));
  }
  return decisions;
}

Result<Plan, Failure> choose_route(std::vector<Decision> decisions,
                                   const std::vector<InputFile>& inputs,
                                   const ArchiveFacts& archive,
                                   const std::optional<ArchiveIndex>& index) {
  Plan plan;
  plan.decisions = std::move(decisions);
  std::vector<const Decision*> changes;
  for (const Decision& decision : plan.decisions) {
    if (decision.action == Action::kAdd || decision.action == Action::kReplace) {
      changes.push_back(&decision);
    }
  }
  if (changes.empty()) {
    plan.route = Route::kNothingToDo;
    return plan;
  }
  if (changes.size() == 1) {
    const Decision& change = *changes.front();
    if (auto cut = in_place_cut(change, inputs[change.input], archive, index)) {
      plan.route = Route::kInPlace;
      plan.in_place = *cut;
      return plan;
    }
  }
  // The rewrite replaces the file: a second name of it would keep the old archive.
  if (archive.exists && archive.status.st_nlink > 1) {
    return failure(Message::kArchiveHasLinks,
                   {.archive = archive.dos_path, .count = std::to_string(archive.status.st_nlink)});
  }
  plan.route = Route::kRewrite;
  return plan;
}

}  // namespace

Result<Plan, Failure> plan_update(const std::vector<InputFile>& inputs, Mode mode,
                                  const ArchiveFacts& archive,
                                  const std::optional<ArchiveIndex>& index) {
  if (index) {
    for (const auto& [layout, message] : kLayoutRefusals) {
      if (layout == index->layout) return failure(message, {.archive = archive.dos_path});
    }
    if (index->layout == Layout::kDamagedEnd) {
      return failure(Message::kDamaged,
                     {.archive = archive.dos_path, .clause = Message::kDamageEnd});
    }
    if (index->layout == Layout::kUnreadable) {
      return failure(Message::kRefusedLayout,
                     {.archive = archive.dos_path, .clause = Message::kLayoutUnreadable});
    }
  }
  const bool readable = index && index->records;
  if (index && index->layout == Layout::kArchive && !readable) {
    // Too large a directory is not read; one that does not decode is damaged.
    if (index->end.directory_size > kMaxDirectorySize) {
      return failure(Message::kRefusedLayout,
                     {.archive = archive.dos_path, .clause = Message::kDirectoryTooLarge});
    }
    const std::string count = std::to_string(index->malformed_extra ? *index->malformed_extra + 1
                                                                    : index->end.entry_count);
    const Message clause =
        index->malformed_extra ? Message::kDamageExtraField : Message::kDamageDirectory;
    return failure(Message::kDamaged,
                   {.archive = archive.dos_path, .count = count, .clause = clause});
  }
  const auto held = [&](const std::string& name) -> std::optional<HeldCopy> {
    const std::optional<std::size_t> at = readable ? index->find(name) : std::nullopt;
    if (!at) return std::nullopt;
    const CentralRecord& record = (*index->records)[*at];
    return HeldCopy{
        .index = *at,
        // The stored name when it is the file's in some case, not a path field's.
        .name = same_name_but_case(record.name(), name) ? std::string(record.name()) : name,
        .mtime = dos_moment(record.dos_date, record.dos_time),
        .size = record.uncompressed_size,
        .crc = record.crc,
        .copies = index->count_any_case(name)};
  };
  // A folder entry of a file's name would stand beside the new file: readers could not tell
  // which of the two the name means.
  for (const InputFile& input : inputs) {
    if (const auto folder = readable ? index->find_folder(input.stored_name()) : std::nullopt) {
      const CentralRecord& record = (*index->records)[*folder];
      return failure(Message::kFolderEntry, {.archive = archive.dos_path,
                                             .file = printable_name(record.name()),
                                             .count = std::to_string(*folder + 1)});
    }
  }
  return choose_route(decide(inputs, mode, archive, held), inputs, archive, index);
}

}  // namespace pkzip
