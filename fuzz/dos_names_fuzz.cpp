// Feeds arbitrary names to the path canonicalisation, the wildcard matcher and the naming
// rule. None may crash; canonicalisation may only refuse a name with 64 or 68, and an
// accepted name must be a full path within the length limit that canonicalises to itself.
// The lines of the input, as the host names of one folder, must get distinct DOS names,
// each a valid 8.3 name in capitals, and a host name in such capitals keeps its own.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dos/error.h"
#include "dos/names.h"
#include "dos/path.h"
#include "dos/pattern.h"

namespace {

const dos::Machine& fuzz_machine() {
  static const dos::Machine machine({"DOSDRIVE_D=/nonexistent-d"}, "/nonexistent-z", "/");
  return machine;
}

void check_naming(std::string_view input) {
  std::set<std::string> distinct;
  for (std::size_t start = 0; start <= input.size() && distinct.size() < 64;) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    const std::string_view line = input.substr(start, end - start);
    if (!line.empty() && line.find('\0') == std::string_view::npos && line != "." && line != ".." &&
        line.find('/') == std::string_view::npos) {
      distinct.emplace(line);
    }
    start = end + 1;
  }
  const std::vector<std::string> host_names(distinct.begin(), distinct.end());
  const std::vector<dos::Text> names = dos::short_names(host_names);
  std::set<std::string> given;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i].bytes();
    std::string capitals = name;
    for (char& c : capitals) c = dos::to_capital(c);
    if (!dos::is_dos_name(name) || capitals != name) std::abort();
    if (!given.insert(name).second) std::abort();
    if (dos::is_dos_name(host_names[i]) && capitals == host_names[i] && name != host_names[i]) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\n');
  const std::string_view name = input.substr(0, split);
  const std::string_view other = split == std::string_view::npos ? input : input.substr(split + 1);
  (void)dos::matches_pattern(name, other);
  check_naming(input);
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
