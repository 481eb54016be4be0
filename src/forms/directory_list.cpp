/*
 * Shows a path as lines of a list box: the root, the folders down to the path, then the
 * subfolders. show() rebuilds path_, ancestors_, subfolders_ and the lines together, and
 * line_path() turns a line number back into a folder by the same layout, so the two must change
 * together. Enter and a double-click go through open() to set_path(), which reads the folder
 * before it changes the list.
 */
#include "forms/directory_list.h"

#include <algorithm>

#include "dos/collate.h"
#include "dos/error.h"
#include "dos/search.h"
#include "forms/form.h"
#include "forms/list_path.h"
#include "forms/runtime.h"

namespace forms {

namespace {

constexpr char kOpenGlyph = '\x1F';    // a folder on the way down to the path
constexpr char kClosedGlyph = '\x10';  // a subfolder

// The folder names of a list path: "C:\DATA\OLD" gives DATA and OLD.
std::vector<dos::Text> names_below_root(const dos::Text& path) {
  std::vector<dos::Text> names;
  const std::string& bytes = path.bytes();
  // Skips the drive, colon and backslash; a root such as "C:\" is three bytes long and so gives no
  // names.
  std::size_t start = 3;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\\', start);
    if (end == std::string::npos) end = bytes.size();
    names.emplace_back(std::string_view(bytes).substr(start, end - start));
    start = end + 1;
  }
  return names;
}

}  // namespace

DirectoryList::DirectoryList(Form& form, const ControlDescription& description)
    : ListBox(form, description) {
  path_ = starting_list_path();
  std::vector<dos::Entry> entries;
  try {
    entries = dos::list_directory(path_);
  } catch (const dos::RuntimeError&) {
    // The current directory vanished: the list shows the way down to it, no subfolders.
  }
  show(path_, entries);
}

void DirectoryList::set_path(const dos::Text& path) {
  const dos::Text resolved = resolve_list_path(path, path_);
  // Reads the folder before anything is stored: if this raises, the old path and lines remain.
  const std::vector<dos::Entry> entries = dos::list_directory(resolved);
  const bool changed = resolved != path_;
  // Runs for an unchanged path too, which brings the subfolders up to date without an event.
  show(resolved, entries);
  if (changed) report(Event::kChange);
}

// The lines are the root, one for each ancestor, then the subfolders in sorted order. Sorting
// subfolders_ itself keeps its positions equal to those of the lines made from it.
void DirectoryList::show(const dos::Text& path, const std::vector<dos::Entry>& entries) {
  path_ = path;
  ancestors_ = names_below_root(path);
  subfolders_.clear();
  for (const dos::Entry& entry : entries) {
    if (entry.kind == dos::EntryKind::kFolder && !entry.hidden) {
      subfolders_.push_back(entry.dos_name);
    }
  }
  std::ranges::stable_sort(subfolders_, dos::collates_before);

  std::vector<dos::Text> lines;
  lines.emplace_back(std::string{kOpenGlyph} + path.bytes().substr(0, 3));
  for (std::size_t level = 0; level < ancestors_.size(); ++level) {
    lines.emplace_back(std::string(level + 1, ' ') + kOpenGlyph + ancestors_[level].bytes());
  }
  const std::string indent(ancestors_.size() + 1, ' ');
  for (const dos::Text& name : subfolders_) {
    lines.emplace_back(indent + kClosedGlyph + name.bytes());
  }
  set_items(std::move(lines));
  // The selection goes to the path's own line, after the new lines are in place.
  select(current_line());
}

dos::Text DirectoryList::line_path(long index) const {
  if (index < 0) dos::raise(dos::ErrorCode::kIllegalFunctionCall);
  const auto line = static_cast<std::size_t>(index);
  if (line > ancestors_.size()) {
    const std::size_t sub = line - ancestors_.size() - 1;
    return sub < subfolders_.size() ? join_list_path(path_, subfolders_[sub]) : dos::Text();
  }
  dos::Text folder(path_.bytes().substr(0, 3));
  for (std::size_t level = 0; level < line; ++level) {
    folder = join_list_path(folder, ancestors_[level]);
  }
  return folder;
}

void DirectoryList::open(long index) {
  // Also covers -1, when nothing is selected, which line_path() would refuse with an error.
  if (index < 0 || static_cast<std::size_t>(index) >= item_count()) return;
  try {
    set_path(line_path(index));
  } catch (const dos::RuntimeError&) {
    // Removed meanwhile, or refused: stay where the list is.
    form().runtime().bell();
  }
}

bool DirectoryList::key(const KeyEvent& key) {
  if (key.key == Key::kEnter) {
    open(selected());
    return true;
  }
  return ListBox::key(key);
}

void DirectoryList::mouse_double_press(int row, int column) {
  // Taken before the press is handled, from the rows as the user saw them. If the press leaves
  // another line selected, nothing is opened.
  const long before = static_cast<long>(top_row()) + row;
  ListBox::mouse_press(row, column);
  if (selected() == before) open(selected());
}

}  // namespace forms
