#pragma once
// A file list: the names of the files in its folder that match its pattern (the control's
// settings; "*.*" unless set), as DOS gives them, in the collating order of sorted lists,
// each once. Plain, read-only and archive files are listed; hidden and system files and
// folders are not. It starts at the DOS current directory of the DOS current drive. No line
// is selected until the user selects one; a disabled list is drawn but takes no selection.
//
// Keys and mouse as in a list box: arrows, PgUp, PgDn, Home and End, a press selects.

#include "forms/list_box.h"

namespace forms {

class FileList : public ListBox {
 public:
  FileList(Form& form, const ControlDescription& description);

  dos::Text path() const override { return path_; }
  // Takes the path relative to the list's own (list_path.h) and reads that folder again:
  // a folder that is missing or cannot be read gives an empty list. The selection is gone.
  // Raises 64 and 68 for a path that names no folder of any drive.
  void set_path(const dos::Text& path) override;
  dos::Text file_name() const override { return ListBox::text(); }

 private:
  void read();

  dos::Text path_;
};

}  // namespace forms
