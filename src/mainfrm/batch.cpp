// Stamps each archive of List1 with its line of Text1: FILE_ID.DIZ in the archive
// directory gets the line, then the archiver puts it into the archive. Everything that can
// be known beforehand is checked first; a batch that cannot run says why and changes
// nothing. Before each run the archive's name must still lead to the file that was listed;
// when the batch ends, it says how many archives were stamped and why the others were not.
// FILE_ID.DIZ is left as the batch found it: the user's own file back, or none.
#include <optional>
#include <string_view>
#include <vector>

#include "dos/fatal.h"
#include "dos/files.h"
#include "dos/held_file.h"
#include "dos/listed_archive.h"
#include "dos/machine.h"
#include "dos/path.h"
#include "dos/pinned_folder.h"
#include "mainfrm/batch_checks.h"
#include "mainfrm/batch_command.h"
#include "mainfrm/batch_description_file.h"
#include "mainfrm/batch_hand_off.h"
#include "mainfrm/batch_lines.h"
#include "mainfrm/batch_report.h"
#include "mainfrm/listed_identity.h"
#include "mainfrm/load_record.h"
#include "mainfrm/mainfrm.h"
#include "mainfrm/names.h"

namespace mainfrm {

namespace {

std::vector<dos::Text> items_of(const forms::Control& list) {
  std::vector<dos::Text> items;
  const std::size_t count = list.item_count();
  items.reserve(count);
  for (std::size_t index = 0; index < count; ++index) {
    items.push_back(list.item(static_cast<long>(index)));
  }
  return items;
}

// Why the archive of the folder is no longer the file that was listed (its identity
// recorded as listed); empty when it still is, or when no identity was recorded.
std::string_view changed_since_listed(const dos::PinnedFolder& folder, const dos::Text& archive,
                                      const forms::ItemValue& listed) {
  if (listed.empty()) return {};
  const auto identity = folder.file_identity(archive);
  if (!identity && folder.refused_by_trust(archive)) {
    return "not stamped, it is a link that another user made in a folder others may write";
  }
  if (!identity) return "not stamped, it is no longer there";
  if (listed_identity(*identity) != listed) {
    return "not stamped, another file has taken its name";
  }
  return {};
}

// The box still holds the lines of an earlier description file after loading the one named
// now failed: they are not what the user asked for.
std::optional<dos::Text> stale_lines_refusal(const dos::Text& box, const dos::Text& tag) {
  if (!holds_lines_of_failed_load(box, tag)) return std::nullopt;
  return dos::Text(
      "The description file named in File ID could not be loaded;\r\n"
      "the box still holds the lines of an earlier file.\r\n"
      "Correct the name and load it again, or edit the box.\r\n"
      "Nothing was stamped.");
}

constexpr std::string_view kFolderChanged =
    "not stamped, the archive folder was renamed or replaced during the batch";

std::optional<dos::FileIdentity> as_identity(const forms::ItemValue& listed) {
  if (listed.empty()) return std::nullopt;
  return dos::FileIdentity{static_cast<dev_t>(listed.first), static_cast<ino_t>(listed.second)};
}

}  // namespace

void run_batch(forms::Runtime& runtime) {
  forms::Control& specification = runtime.control(kFormName, names::kSpecificationField);
  forms::Control& description_file = runtime.control(kFormName, names::kDescriptionFileField);
  forms::Control& list = runtime.control(kFormName, names::kArchiveList);
  forms::Control& box = runtime.control(kFormName, names::kDescriptionBox);

  // The search found the archives there, and the command lines name them there, by DOS names.
  const dos::Text directory = command_directory(dos::specification_directory(specification.text()));
  const std::size_t count = list.item_count();
  if (auto refusal = stale_lines_refusal(box.text(), box.tag())) {
    runtime.message_box(specification.form().description().caption, *refusal);
    return;
  }
  if (auto refusal = batch_refusal(BatchInput{directory, items_of(list), box.text()})) {
    runtime.message_box(specification.form().description().caption, *refusal);
    return;
  }

  // The folder is held open: FILE_ID.DIZ is written where the checks looked, and a folder
  // renamed or swapped meanwhile ends the stamping.
  const dos::PinnedFolder folder(directory);
  // FILE_ID.DIZ is this batch's alone until it ends, and the user's own file then returns,
  // also when the program ends by a failure or Break.
  std::optional<dos::HeldFile> held;
  try {
    held.emplace(folder.folder(), folder.full_directory(), dos::Text(kDescriptionFile));
  } catch (const dos::RuntimeError& error) {
    runtime.message_box(specification.form().description().caption,
                        hold_refusal(folder.full_directory(), error));
    return;
  }
  if (held->busy()) {
    runtime.message_box(specification.form().description().caption,
                        another_batch_refusal(folder.full_directory()));
    return;
  }
  bool folder_changed = false;
  BatchReport report(count, directory);
  for (std::size_t done = 0; done < count; ++done) {
    const TakenLine taken = take_line(box.text());
    // Lines beyond the last archive belong to no archive.
    box.set_text(done + 1 == count ? dos::Text() : taken.rest);
    const dos::Text archive = list.item(0);
    const forms::ItemValue listed = list.item_value(0);
    list.remove_item(0);
    list.redraw();
    folder_changed = folder_changed || !folder.unchanged();
    if (folder_changed) {
      report.skipped(archive, kFolderChanged);
      continue;
    }
    // The folder is the one the path leads to: the archive is looked up in it.
    const std::string_view changed = changed_since_listed(folder, archive, listed);
    if (!changed.empty()) {
      report.skipped(archive, changed);
      continue;
    }
    write_description_file(folder, taken.line);
    // PKZIP updates the listed file or nothing, whatever takes its name meanwhile.
    const auto environment =
        dos::with_listed_archive(dos::process_environment(), as_identity(listed));
    const dos::CommandRun run =
        run_with_plain_screen(runtime, archiver_command_line(directory, archive), environment);
    report.run_ended(archive, run.exit_status);
    if (run.interrupted) dos::break_exit(report.break_line(archive));
  }
  held->give_back();

  runtime.message_box(specification.form().description().caption, report.summary());
  specification.set_text(dos::Text());
  description_file.set_text(dos::Text());
  runtime.set_focus(specification);
}

}  // namespace mainfrm
