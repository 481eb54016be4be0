/*
 * Gives the process environment a default COMSPEC; an entry already there stays, even an empty
 * one.
 */
#include <cstdlib>
#include <string_view>

#include "app/startup.h"

extern char** environ;

namespace app {

void ensure_comspec() {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::string_view(*entry).starts_with("COMSPEC=")) return;
  }
  ::setenv("COMSPEC", "Z:\\COMMAND.COM", 1);
}

}  // namespace app
