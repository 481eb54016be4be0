// Stamps each archive of List1 with its line of Text1: FILE_ID.DIZ in the archive
// directory gets the line, then the archiver puts it into the archive. Everything that can
// be known beforehand is checked first; a batch that cannot run says why and changes
// nothing.
#include <vector>

#include "mainfrm/batch_checks.h"
#include "mainfrm/batch_command.h"
#include "mainfrm/batch_description_file.h"
#include "mainfrm/batch_hand_off.h"
#include "mainfrm/batch_lines.h"
#include "mainfrm/mainfrm.h"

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

}  // namespace

void run_batch(forms::Runtime& runtime) {
  forms::Control& specification = runtime.control(kFormName, "Text2");
  forms::Control& description_file = runtime.control(kFormName, "Text3");
  forms::Control& list = runtime.control(kFormName, "List1");
  forms::Control& box = runtime.control(kFormName, "Text1");

  const dos::Text directory = archive_directory(specification.text());
  const std::size_t count = list.item_count();
  if (auto refusal = batch_refusal(BatchInput{directory, items_of(list), box.text()})) {
    runtime.message_box(specification.form().description().caption, *refusal);
    return;
  }

  for (std::size_t done = 0; done < count; ++done) {
    const TakenLine taken = take_line(box.text());
    // Lines beyond the last archive belong to no archive.
    box.set_text(done + 1 == count ? dos::Text() : taken.rest);
    write_description_file(directory, taken.line);
    const dos::Text command_line = archiver_command_line(directory, list.item(0));
    list.remove_item(0);
    list.redraw();
    run_with_plain_screen(runtime, command_line);
  }

  specification.set_text(dos::Text());
  description_file.set_text(dos::Text());
  runtime.set_focus(specification);
}

}  // namespace mainfrm
