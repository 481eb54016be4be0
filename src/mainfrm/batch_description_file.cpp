/*
 * Rewrites the description file through the folder object the caller passes in, and words the two
 * refusals that report a batch as not started.
 */
#include "mainfrm/batch_description_file.h"

#include <string>

#include "dos/files.h"
#include "dos/host_walk.h"
#include "mainfrm/batch_command.h"

namespace mainfrm {

void write_description_file(const dos::PinnedFolder& folder, const dos::Text& line) {
  folder.rewrite(dos::Text(kDescriptionFile), line);
}

dos::Text another_batch_refusal(const dos::Text& full_directory) {
  return dos::Text("Another Quillet is stamping in ") + full_directory +
         dos::Text("; nothing was stamped.");
}

dos::Text hold_refusal(const dos::Text& full_directory, const dos::RuntimeError& error) {
  // The pointer form of the cast gives null for any other error instead of throwing; only a trust
  // refusal has a sentence of its own, the rest fall back to what().
  const auto* trust = dynamic_cast<const dos::TrustRefusal*>(&error);
  const std::string reason = trust != nullptr ? trust->sentence() : std::string(error.what());
  return dos::Text(std::string(kDescriptionFile) + " in " + full_directory.bytes() +
                   " cannot be set aside for the batch:" + std::string(dos::kCrLf) + reason +
                   std::string(dos::kCrLf) + "Nothing was stamped.");
}

}  // namespace mainfrm
