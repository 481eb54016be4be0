#include "tools/pkzip/prepared_run.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>
#include <utility>

#include <sys/stat.h>

#include "dos/error.h"
#include "dos/names.h"
#include "dos/path.h"
#include "tools/pkzip/archive_target.h"
#include "tools/pkzip/archive_trust.h"
#include "tools/pkzip/dos_names.h"
#include "tools/pkzip/in_place.h"
#include "tools/pkzip/output.h"
#include "tools/pkzip/partial_copies.h"
#include "tools/pkzip/undo_recovery.h"
#include "tools/pkzip/whole_route.h"
#include "tools/pkzip/write_steps.h"

namespace pkzip {

namespace {

// What a run says of an undo record it acted on.
constexpr auto kRecoveryLines = std::to_array<std::pair<Recovery, Message>>({
    {Recovery::kRestored, Message::kRestored},
    {Recovery::kFinished, Message::kRemovedFinished},
    {Recovery::kDiscarded, Message::kRemovedTorn},
    {Recovery::kStray, Message::kRemovedStray},
});

// Undoes an interrupted update the undo record beside the archive belongs to, and says so.
Result<void, Failure> recover_and_report(const std::filesystem::path& target, int fd,
                                         const std::string& archive_dos) {
  auto recovery = recover(target, fd);
  if (!recovery) {
    recovery.error().archive = archive_dos;
    return std::move(recovery.error());
  }
  const MessageFields about{.archive = archive_dos, .clause = recovery->reason};
  for (const auto& [outcome, line] : kRecoveryLines) {
    if (outcome == recovery->outcome) print_line(message_text(line, about));
  }
  flush_lines();  // what was done is shown, whatever follows
  return {};
}

// The facts of the locked archive; a failure when it is not a regular file.
Result<ArchiveFacts, Failure> archive_facts(const ArchiveLock& lock, std::string archive_dos) {
  ArchiveFacts facts{.dos_path = std::move(archive_dos),
                     .exists = false,
                     .status = {},
                     .writable = lock.writable()};
  if (lock.fd() < 0) return facts;
  if (fstat(lock.fd(), &facts.status) != 0) return open_failure(errno, facts.dos_path);
  if (S_ISDIR(facts.status.st_mode)) return names_folder(facts.dos_path);
  if (!S_ISREG(facts.status.st_mode)) {
    return failure(Message::kArchiveRefused,
                   {.archive = facts.dos_path, .clause = Message::kRecordNotRegular});
  }
  facts.exists = true;
  return facts;
}

Message decision_message(Action action) {
  switch (action) {
    case Action::kSkipSelf:
      return Message::kSkippingSelf;
    case Action::kCurrent:
      return Message::kCurrent;
    case Action::kAdd:
      return Message::kAdding;
    case Action::kReplace:
      return Message::kUpdating;
  }
  return Message::kAdding;
}

// Opens every file to put in.
Result<void, Failure> open_inputs(const Request& request, PreparedRun& run) {
  for (const dos::Text& name : request.files) {
    auto resolved = InputFile::open(name);
    if (!resolved) return std::move(resolved.error());
    run.inputs.push_back(std::move(*resolved));
  }
  return {};
}

// Finds the archive's file, locks it, undoes an interrupted update and takes its facts.
Result<void, Failure> lock_archive(const std::filesystem::path& host,
                                   const std::string& archive_dos, PreparedRun& run) {
  // Through a symbolic link the file it leads to is updated, and written beside.
  auto found = archive_target(host, archive_dos);
  if (!found) return std::move(found.error());
  run.target = std::move(*found);
  remove_stale_partials(run.target);
  const auto say_waiting = [&archive_dos] {
    print_line(message_text(Message::kWaitingForLock, {.archive = archive_dos}));
    flush_lines();
  };
  if (auto locked = run.lock.acquire(run.target, archive_dos, say_waiting,
                                     observer().lock_wait_s(kLockWait_s));
      !locked) {
    return locked;
  }
  if (auto trusted = archive_trust(run.lock.fd(), run.lock.status(), run.target, archive_dos);
      !trusted) {
    return trusted;
  }
  if (auto done = recover_and_report(run.target, run.lock.fd(), archive_dos); !done) return done;
  auto facts = archive_facts(run.lock, archive_dos);
  if (!facts) return std::move(facts.error());
  run.archive = std::move(*facts);
  return {};
}

Result<PreparedRun, Failure> prepare(const Request& request) {
  PreparedRun run;
  run.mode = request.mode;
  std::string archive_dos;
  std::filesystem::path archive_host;
  // The archive is one file: a wildcard would be taken for part of its name.
  if (request.archive.bytes().find_first_of("*?") != std::string::npos) {
    return failure(Message::kBadArchiveName,
                   {.archive = request.archive.bytes(),
                    .dos_error = static_cast<int>(dos::ErrorCode::kBadFileName)});
  }
  const auto refused = [&](const NameRefusal& refusal) {
    if (refusal.foreign_link) {
      return failure(Message::kForeignPathLink,
                     {.archive = archive_dos, .reason = refusal.sentence});
    }
    return failure(Message::kBadArchiveName,
                   {.archive = request.archive.bytes(), .dos_error = refusal.dos_error});
  };
  const auto full = dos_names([&] { return dos::canonicalize(request.archive); });
  if (!full) return refused(full.error());
  archive_dos = full->bytes();
  if (archive_dos.ends_with('\\')) return names_folder(archive_dos);
  auto host = dos_names([&] { return dos::host_path_of_full(*full); });
  if (!host) return refused(host.error());
  archive_host = std::move(*host);
  // An interrupted update is undone first, whatever the rest of the command line holds.
  if (auto done = lock_archive(archive_host, archive_dos, run); !done)
    return std::move(done.error());
  if (auto done = open_inputs(request, run); !done) return std::move(done.error());
  if (run.archive.exists) {
    run.index = read_index(run.lock.fd(), static_cast<std::uint64_t>(run.archive.status.st_size));
  }
  auto plan = plan_update(run.inputs, run.mode, run.archive, run.index);
  if (!plan) return std::move(plan.error());
  run.plan = std::move(*plan);
  return run;
}

}  // namespace

Result<PreparedRun, Failure> prepare_run(int argc, char** argv) {
  // A file size limit then fails the write, like a full disk, instead of ending the run.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto parsed = parse_arguments(arguments);
  if (!parsed) return std::move(parsed.error());
  return prepare(*parsed);
}

void print_decisions(const PreparedRun& run) {
  print_line(message_text(run.archive.exists ? Message::kUpdatingZip : Message::kCreatingZip,
                          {.archive = run.archive.dos_path}));
  for (const Decision& decision : run.plan.decisions) {
    print_line(message_text(decision_message(decision.action),
                            {.file = run.inputs[decision.input].stored_name()}));
  }
}

namespace {

Result<void, Failure> update_one_in_place(const PreparedRun& run) {
  const Decision* change = nullptr;
  for (const Decision& decision : run.plan.decisions) {
    if (decision.action == Action::kAdd || decision.action == Action::kReplace) change = &decision;
  }
  const InputFile& input = run.inputs[change->input];
  return update_in_place(InPlaceRequest{
      .fd = run.lock.fd(),
      .target = run.target,
      .archive_dos = run.archive.dos_path,
      .index = &*run.index,
      .cut = run.plan.in_place,
      .name = change->action == Action::kReplace ? change->held_name : input.stored_name(),
      .file_dos = input.dos_path(),
      .file_fd = input.fd(),
      .file_status = input.status(),
  });
}

}  // namespace

Result<void, Failure> take_route(const PreparedRun& run) {
  const Plan& plan = run.plan;
  // The whole route copies every entry by the extents its check finds: a damaged archive is
  // refused before anything of the plan is printed.
  std::vector<EntryExtent> extents;
  const bool whole = plan.route == Route::kRewrite;
  if (whole && run.index) {
    auto checked = checked_extents(run.lock.fd(), *run.index, run.archive.dos_path);
    if (!checked) return std::move(checked.error());
    extents = std::move(*checked);
  }
  print_decisions(run);
  if (plan.route == Route::kNothingToDo) {
    print_line(message_text(Message::kNothingToDo));
    return {};
  }
  flush_lines();  // shown before the archive changes, whatever ends the run then
  if (!whole) return update_one_in_place(run);
  return rewrite_whole(WholeRequest{
      .fd = run.lock.fd(),
      .target = run.target,
      .archive = &run.archive,
      .index = run.index ? &*run.index : nullptr,
      .extents = &extents,
      .decisions = &plan.decisions,
      .inputs = &run.inputs,
  });
}

int run_archiver(int argc, char** argv) {
  print_line(message_text(Message::kBanner));
  const auto prepared = prepare_run(argc, argv);
  if (!prepared) return print_failure(prepared.error());
  if (const auto done = take_route(*prepared); !done) return print_failure(done.error());
  return 0;
}

}  // namespace pkzip
