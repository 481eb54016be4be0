/*
 * Fills a list box with the matching file names of one folder. The constructor and set_path() both
 * settle path_ first and then call read(), which replaces the lines as a whole.
 */
#include "forms/file_list.h"

#include <algorithm>

#include "dos/collate.h"
#include "dos/error.h"
#include "dos/pattern.h"
#include "dos/search.h"
#include "forms/list_path.h"

namespace forms {

FileList::FileList(Form& form, const ControlDescription& description)
    : ListBox(form, description), path_(starting_list_path()) {
  read();
}

void FileList::set_path(const dos::Text& path) {
  // If resolving raises, path_ and the lines are still the old ones.
  path_ = resolve_list_path(path, path_);
  read();
}

void FileList::read() {
  std::vector<dos::Entry> entries;
  try {
    entries = dos::list_directory(path_);
  } catch (const dos::RuntimeError&) {
    // A folder that cannot be read lists nothing.
  }
  const std::string& pattern = description().settings.pattern;
  std::vector<dos::Text> names;
  for (const dos::Entry& entry : entries) {
    if (entry.kind == dos::EntryKind::kFile && !entry.hidden &&
        dos::matches_pattern(pattern, entry.dos_name.view())) {
      names.push_back(entry.dos_name);
    }
  }
  std::ranges::stable_sort(names, dos::collates_before);
  // Drops only equal neighbours, so the sort has to come first.
  const auto [first, last] = std::ranges::unique(names);
  names.erase(first, last);
  set_items(std::move(names));
}

}  // namespace forms
