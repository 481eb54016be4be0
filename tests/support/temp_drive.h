#pragma once
// A temporary host folder installed as drive C: of the process's DOS machine, removed at
// the end of the test.

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "dos/error.h"
#include "dos/machine.h"
#include "support/error_of.h"
#include "support/scratch.h"

namespace dos {

// Texts in test messages.
inline void PrintTo(const Text& text, std::ostream* out) {
  *out << '"' << text.view() << '"';
}

}  // namespace dos

namespace dos::testing {

class TempDrive {
 public:
  // working: the working directory below the folder ("" for its root).
  explicit TempDrive(std::string_view working = "") {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillet-dos-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(root_ / working);
    install(working);
  }
  ~TempDrive() {
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root_, ignored);
  }
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // Installs a machine with drive C: on the folder and the working directory below it.
  void install(std::string_view working) const {
    install_machine(Machine({"DOSDRIVE_C=" + root_.string()}, "/nonexistent-z", root_ / working));
  }

  // Creates a file (and its folders) with the given bytes.
  std::filesystem::path file(const std::string& relative, std::string_view bytes = "") const {
    const std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    test_support::write_file(path, bytes);
    return path;
  }

  std::filesystem::path folder(const std::string& relative) const {
    std::filesystem::create_directories(root_ / relative);
    return root_ / relative;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace dos::testing
