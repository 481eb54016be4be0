/*
 * Looks processes up by reading /proc afresh at each call. One scan finds a parent's children by
 * their last argument, and one lookup tells whether a pid has ended. Both go through the same
 * reader of the stat line, and both treat a zombie as no longer running.
 */
#include "support/processes.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace test_support {

namespace {

// The state letter and the parent of a process from its stat line; nothing when it is gone.
bool state_of(pid_t pid, char& state, pid_t& parent) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The command name stands in parentheses and may hold blanks or a ')' of its own, so the last
  // ')' ends it: "7 (a) b) S 1" gives S and 1.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos || line.size() < close + 2) return false;
  std::istringstream fields(line.substr(close + 2));
  return static_cast<bool>(fields >> state >> parent);
}

}  // namespace

std::vector<pid_t> children_running(pid_t parent, const std::string& last_argument) {
  std::vector<pid_t> found;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    char state = 0;
    pid_t its_parent = 0;
    if (!state_of(pid, state, its_parent) || its_parent != parent || state == 'Z') continue;
    std::ifstream command_line(entry.path() / "cmdline");
    const std::string argv((std::istreambuf_iterator<char>(command_line)), {});
    // In cmdline a NUL follows the last argument too, so the text sought needs one as well.
    if (argv.ends_with(last_argument + std::string(1, '\0'))) found.push_back(pid);
  }
  return found;
}

bool ended(pid_t pid) {
  char state = 0;
  pid_t parent = 0;
  return !state_of(pid, state, parent) || state == 'Z';
}

}  // namespace test_support
