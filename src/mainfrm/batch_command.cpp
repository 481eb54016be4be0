#include "mainfrm/batch_command.h"

namespace mainfrm {

dos::Text archive_directory(const dos::Text& specification) {
  const std::size_t last = specification.view().rfind('\\');
  if (last == std::string_view::npos) return dos::Text();
  return dos::left(specification, static_cast<long>(last + 1));
}

dos::Text archiver_command_line(const dos::Text& directory, const dos::Text& archive) {
  return dos::Text("PKZIP -U ") + directory + archive + " " + directory +
         dos::Text(kDescriptionFile);
}

}  // namespace mainfrm
