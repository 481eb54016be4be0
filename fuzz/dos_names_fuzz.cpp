// Feeds arbitrary names to the path canonicalisation and the wildcard matcher. Neither may
// crash, and canonicalisation may only refuse a name with 64 or 68; an accepted name must
// be a full path within the length limit that canonicalises to itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dos/error.h"
#include "dos/path.h"
#include "dos/pattern.h"

namespace {

const dos::Machine& fuzz_machine() {
  static const dos::Machine machine({"DOSDRIVE_D=/nonexistent-d"}, "/nonexistent-z", "/");
  return machine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\n');
  const std::string_view name = input.substr(0, split);
  const std::string_view other = split == std::string_view::npos ? input : input.substr(split + 1);
  (void)dos::matches_pattern(name, other);
  if (name.size() > dos::kTextMax) return 0;
  try {
    const dos::Text full = dos::canonicalize(dos::Text(name), fuzz_machine());
    if (full.size() > 129 || full.size() < 3 || full.view()[1] != ':') std::abort();
    if (!(dos::canonicalize(full, fuzz_machine()) == full)) std::abort();
  } catch (const dos::RuntimeError& error) {
    if (error.number() != 64 && error.number() != 68) std::abort();
  }
  return 0;
}
