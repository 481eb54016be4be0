/*
 * Builds the archive as a fresh copy and puts it in place last. The changed files are measured
 * first, then the kept entries are copied, the directory slots are worked out from where those
 * entries landed, and the tail is appended. Positions tie the steps together: records, extents and
 * new offsets share one index, while the list of replaced records runs parallel to the new
 * entries' data and sources. An error in an earlier step returns before the copy is put in place.
 */
#include "tools/pkzip/whole_route.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "tools/pkzip/archive_copy.h"
#include "tools/pkzip/new_tail.h"
#include "tools/pkzip/write_steps.h"

namespace pkzip {

namespace {

bool changes(const Decision& decision) {
  return decision.action == Action::kAdd || decision.action == Action::kReplace;
}

// Whether the record carries a changed file's name, in any case (carries_name).
bool dropped(const CentralRecord& record, const WholeRequest& request) {
  // Both the copying and the directory slots ask this question, and their answers must agree: a
  // record with a slot but no copied entry would get offset 0.
  return std::ranges::any_of(*request.decisions, [&](const Decision& decision) {
    return changes(decision) &&
           carries_name(record, (*request.inputs)[decision.input].stored_name());
  });
}

// The new entries, in the order of the decisions, their data measured, and the slot a replaced
// record leaves.
struct NewEntries {
  std::vector<EntryData> data;
  std::vector<EntrySource> sources;
  std::vector<std::optional<std::size_t>> replaces;  // the old record each takes the place of
};

// Takes two passes because each source points into entries.data: push_back may move the elements,
// so no address is taken until that vector is full. Moving the struct afterwards leaves the
// elements where they are.
Result<NewEntries, Failure> measure_new_entries(const WholeRequest& request) {
  NewEntries entries;
  std::uint64_t keep_up_to = kKeptDataSize;
  for (const Decision& decision : *request.decisions) {
    if (!changes(decision)) continue;
    const InputFile& input = (*request.inputs)[decision.input];
    auto data = measure_data(input.fd(), static_cast<std::uint64_t>(input.status().st_size),
                             input.dos_path(), keep_up_to);
    if (!data) return std::move(data.error());
    // One allowance serves the whole run: with 100 left, a kept file of 60 leaves 40 for the next.
    // Data kept beyond the allowance would wrap this unsigned subtraction.
    if (data->kept) keep_up_to -= data->size;
    entries.data.push_back(std::move(*data));
  }
  // Counts changed decisions only, as the first pass did, so that each source meets its own data.
  std::size_t at = 0;
  for (const Decision& decision : *request.decisions) {
    if (!changes(decision)) continue;
    const InputFile& input = (*request.inputs)[decision.input];
    // Without an index there is no old record to point at, so the entry is added under the input's
    // own name.
    const bool replaces = decision.action == Action::kReplace && request.index != nullptr;
    entries.sources.push_back(EntrySource{
        .name = replaces ? decision.held_name : input.stored_name(),
        .data = &entries.data[at++],
        .mtime = input.status().st_mtime,
        .mode = input.status().st_mode,
        .replaced = replaces ? &(*request.index->records)[decision.held] : nullptr,
    });
    entries.replaces.push_back(replaces ? std::optional(decision.held) : std::nullopt);
  }
  return entries;
}

// Copies the kept entries in the order they lie in the file, runs of neighbours in one piece;
// the slots of the new central directory get their new offsets.
Result<void, Failure> copy_kept(const WholeRequest& request, ArchiveCopy& copy,
                                std::vector<std::uint64_t>& new_offsets) {
  const std::vector<CentralRecord>& records = *request.index->records;
  const std::vector<EntryExtent>& extents = *request.extents;
  std::vector<std::size_t> kept;
  for (std::size_t at = 0; at < records.size(); ++at) {
    if (!dropped(records[at], request)) kept.push_back(at);
  }
  // Directory order need not be file order, and neighbours can only be joined when visited by
  // position.
  std::ranges::sort(
      kept, [&](std::size_t a, std::size_t b) { return extents[a].begin < extents[b].begin; });
  new_offsets.assign(records.size(), 0);
  // The bytes in front of the first entry (a self-extracting program) stay as they stand.
  std::uint64_t run_begin = 0;
  std::uint64_t run_end = extents.empty() ? 0 : extents.front().begin;
  // The front part ends at the lowest extent of all, dropped entries included; otherwise a dropped
  // first entry would be copied along with it.
  for (const EntryExtent& extent : extents) run_end = std::min(run_end, extent.begin);
  for (const std::size_t at : kept) {
    const EntryExtent& extent = extents[at];
    // A gap ends the run. With 100 bytes in front, A at 100..200, B at 200..300 dropped and C at
    // 300..400, the run 0..200 is copied here and a new one starts at 300.
    if (extent.begin != run_end) {
      if (auto done = copy.copy_from(request.fd, run_begin, run_end - run_begin); !done)
        return done;
      run_begin = extent.begin;
      run_end = extent.begin;
    }
    // The current run is not yet written, so the entry lands at the copy's size plus its distance
    // into the run: for C above, 200 + (300 - 300) = 200.
    new_offsets[at] = copy.size() + (extent.begin - run_begin);
    run_end = extent.end;
  }
  // The last run is still pending here; with no entry kept it is just the front part.
  return copy.copy_from(request.fd, run_begin, run_end - run_begin);
}

// A kept record's slot: a run of one where its entry did not move.
DirectorySlot moved_or_not(const CentralRecord& record, std::size_t at, std::uint64_t offset) {
  if (offset == record.local_offset) {
    return {.kind = DirectorySlot::Kind::kUnmoved, .at = at, .count = 1, .offset = 0};
  }
  return {.kind = DirectorySlot::Kind::kMoved, .at = at, .count = 1, .offset = offset};
}

std::vector<DirectorySlot> slots_of(const WholeRequest& request, const NewEntries& entries,
                                    const std::vector<std::uint64_t>& new_offsets) {
  std::vector<DirectorySlot> slots;
  const auto added = [](std::size_t at) {
    return DirectorySlot{.kind = DirectorySlot::Kind::kAdded, .at = at, .count = 1, .offset = 0};
  };
  if (request.index != nullptr) {
    const std::vector<CentralRecord>& records = *request.index->records;
    for (std::size_t at = 0; at < records.size(); ++at) {
      // Looked up before dropped, since a replaced record can carry the changed file's name too
      // and would then lose its place to nothing. With records A, B, C, B replaced and D added,
      // the slots are A, new entry 0, C, new entry 1.
      const auto replacing = std::ranges::find(entries.replaces, std::optional(at));
      if (replacing != entries.replaces.end()) {
        slots.push_back(added(static_cast<std::size_t>(replacing - entries.replaces.begin())));
      } else if (!dropped(records[at], request)) {
        slots.push_back(moved_or_not(records[at], at, new_offsets[at]));
      }
    }
  }
  for (std::size_t at = 0; at < entries.replaces.size(); ++at) {
    if (!entries.replaces[at]) slots.push_back(added(at));
  }
  return slots;
}

}  // namespace

Result<std::vector<EntryExtent>, Failure> checked_extents(int fd, const ArchiveIndex& index,
                                                          const std::string& archive_dos) {
  auto extents = entry_extents(fd, index);
  if (!extents) {
    return failure(Message::kDamaged, {.archive = archive_dos, .damage = &extents.error()});
  }
  return std::move(*extents);
}

Result<void, Failure> rewrite_whole(const WholeRequest& request) {
  // Measured before the copy is created, so that an input that fails here leaves nothing begun on
  // the disk.
  auto measured = measure_new_entries(request);
  if (!measured) return std::move(measured.error());
  NewEntries& entries = *measured;

  const ArchiveFacts& archive = *request.archive;
  ArchiveCopy copy(request.target, archive.dos_path,
                   archive.exists ? std::optional(archive.status) : std::nullopt);
  if (auto done = copy.create(); !done) return done;
  std::vector<std::uint64_t> new_offsets;
  if (request.index != nullptr) {
    if (auto done = copy_kept(request, copy, new_offsets); !done) return done;
  }
  step_done(WriteStep::kCopyEntries);
  std::vector<DirectorySlot> slots = slots_of(request, entries, new_offsets);
  // The tail starts where the copied entries end, so its start is read only after copy_kept. The
  // sources are moved out, but the data they point to stays in entries, which must live until
  // write_tail returns.
  const Tail tail = build_tail(TailRequest{.index = request.index,
                                           .slots = std::move(slots),
                                           .sources = std::move(entries.sources),
                                           .start = copy.size()});
  const auto put = [&copy](std::span<const unsigned char> bytes) { return copy.append(bytes); };
  if (auto done = write_tail(tail, put); !done) return done;
  return copy.put_in_place();
}

}  // namespace pkzip
