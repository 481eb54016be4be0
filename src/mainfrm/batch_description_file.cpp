#include "mainfrm/batch_description_file.h"

#include "dos/files.h"
#include "mainfrm/batch_command.h"

namespace mainfrm {

void write_description_file(const dos::PinnedFolder& folder, const dos::Text& line) {
  dos::File file = folder.create_unlinked(dos::Text(kDescriptionFile));
  file.write(1, line);
  file.close();
}

dos::Text another_batch_refusal(const dos::Text& full_directory) {
  return dos::Text("Another Quillet is stamping in ") + full_directory +
         dos::Text("; nothing was stamped.");
}

}  // namespace mainfrm
