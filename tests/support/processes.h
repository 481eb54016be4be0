#pragma once
// Processes of a test as /proc shows them.

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

// The running processes whose parent is parent and whose last argument is last_argument.
std::vector<pid_t> children_running(pid_t parent, const std::string& last_argument);

// Whether the process has ended: gone, or left unreaped by the parent it has now.
bool ended(pid_t pid);

}  // namespace test_support
