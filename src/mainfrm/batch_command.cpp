/*
 * Joins directory and names as they stand; no separator is added, so the directory must bring its
 * own: "C:\A\" and "B.ZIP" give "PKZIP -U C:\A\B.ZIP C:\A\FILE_ID.DIZ".
 */
#include "mainfrm/batch_command.h"

#include "dos/dos_spelling.h"

namespace mainfrm {

namespace {

constexpr std::string_view kCurrentDirectory = ".\\";

}  // namespace

dos::Text command_directory(const dos::Text& typed_directory) {
  return dos::dos_spelling(typed_directory);
}

dos::Text archive_path(const dos::Text& directory, const dos::Text& archive) {
  if (directory.empty() && archive.view().starts_with('-')) {
    return dos::Text(kCurrentDirectory) + archive;
  }
  return directory + archive;
}

dos::Text archiver_command_line(const dos::Text& directory, const dos::Text& archive) {
  return dos::Text("PKZIP -U ") + archive_path(directory, archive) + " " + directory +
         dos::Text(kDescriptionFile);
}

}  // namespace mainfrm
