// The picker's lists follow one another: a drive change moves the directory list, a
// directory change moves the file list.
#include "browse/browse.h"
#include "browse/names.h"
#include "dos/error.h"
#include "dos/text.h"

namespace browse {

void drive_changed(forms::Runtime& runtime) {
  forms::Control& drive = runtime.control(names::kForm, names::kDriveList);
  forms::Control& directory = runtime.control(names::kForm, names::kDirectoryList);
  try {
    directory.set_path(drive.text());
  } catch (const dos::RuntimeError&) {
    // No disk, or a folder gone from under the drive: stay on the drive shown before.
    drive.set_text(dos::left(directory.path(), 2));
    runtime.bell();
  }
}

void directory_changed(forms::Runtime& runtime) {
  runtime.control(names::kForm, names::kFileList)
      .set_path(runtime.control(names::kForm, names::kDirectoryList).path());
}

}  // namespace browse
