#include "mainfrm/batch_description_file.h"

#include "dos/files.h"
#include "mainfrm/batch_command.h"

namespace mainfrm {

void write_description_file(const dos::Text& directory, const dos::Text& line) {
  const dos::Text name = directory + dos::Text(kDescriptionFile);
  dos::File file = dos::File::create_unlinked(name);
  file.write(1, line);
  file.close();
}

}  // namespace mainfrm
