#pragma once
// A directory list: its path (see list_path.h) with the folders from the root down to it,
// each line indented one more than the one before, and below them its subfolders, in the
// collating order of sorted lists; hidden and system folders are left out. It starts at
// the DOS current directory of the DOS current drive and never changes the DOS current
// directory.
//
// Keys: Up, Down, PgUp, PgDn, Home and End move the highlight; Enter opens the highlighted
// folder. Mouse: a press highlights a line, a double-click opens it; the wheel scrolls.
// A folder that cannot be opened any more sounds the bell and leaves the path as it was.

#include <vector>

#include "dos/names.h"
#include "forms/list_box.h"

namespace forms {

class DirectoryList : public ListBox {
 public:
  DirectoryList(Form& form, const ControlDescription& description);

  dos::Text path() const override { return path_; }
  // Cleans the given path and takes it relative to the list's own (list_path.h), checks
  // that the folder exists and shows it; reports kChange when the path differs from the
  // old one. Raises 64, 68 and 76 "Path not found"; the list is then unchanged.
  void set_path(const dos::Text& path) override;
  // The folder of a line: an ancestor, the path itself, or a subfolder.
  dos::Text line_path(long index) const;
  // The line of the path itself (its depth below the root).
  long current_line() const { return static_cast<long>(ancestors_.size()); }

  bool key(const KeyEvent& key) override;
  void mouse_double_press(int row, int column) override;

 private:
  void show(const dos::Text& path, const std::vector<dos::Entry>& entries);
  void open(long index);

  dos::Text path_;
  std::vector<dos::Text> ancestors_;  // the folder names from the root down to the path
  std::vector<dos::Text> subfolders_;
};

}  // namespace forms
