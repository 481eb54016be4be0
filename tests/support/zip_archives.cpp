/*
 * Makes and reads archives by running zip, python3 or unzip as child processes. The makers judge
 * success by exit status 0 and hand the tool's output back when the caller gives a string for it.
 * One wrapper turns a failure into a failure of the running test.
 */
#include "support/zip_archives.h"

#include <gtest/gtest.h>

#include "support/python.h"
#include "support/scratch.h"

namespace test_support {

bool make_zip_archive(const std::filesystem::path& path, const std::string& inside, ZipMaker maker,
                      std::string* problem) {
  // The member is written beside the archive and removed again, so that folder must hold no
  // member.txt worth keeping.
  const std::filesystem::path member = path.parent_path() / "member.txt";
  write_file(member, inside);
  // Python is told the member's name and zip's -j drops the folders, so both archives hold plain
  // member.txt.
  const Finished made =
      maker == ZipMaker::kPython
          ? run_python({"-c",
                        "import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                        "    z.write(sys.argv[2], 'member.txt')\n",
                        path.string(), member.string()})
          : run(host_program("zip"), {"-q", "-j", path.string(), member.string()}, {});
  std::filesystem::remove(member);
  if (problem != nullptr) *problem = made.output;
  return made.status == 0;
}

bool zip_files(const std::filesystem::path& folder, const std::string& archive,
               const std::vector<std::string>& files, std::string* problem) {
  std::vector<std::string> arguments{"-q", archive};
  arguments.insert(arguments.end(), files.begin(), files.end());
  const Finished made =
      run(host_program("zip"), arguments,
          {.environment = {}, .file_size_limit = std::nullopt, .working_directory = folder});
  if (problem != nullptr) *problem = made.output;
  return made.status == 0;
}

void make_archive(const std::filesystem::path& path, const std::string& inside, ZipMaker maker) {
  std::string problem;
  if (!make_zip_archive(path, inside, maker, &problem)) {
    // This failure is not fatal: the test goes on after it.
    ADD_FAILURE() << "cannot make " << path << ": " << problem;
  }
}

std::string description_in(const std::filesystem::path& archive) {
  // -Z1 lists bare names, one to a line, so a missing description is told apart from an empty one.
  const Finished listed = run(host_program("unzip"), {"-Z1", archive.string()}, {});
  if (listed.output.find("FILE_ID.DIZ") == std::string::npos) return "<none>";
  return run(host_program("unzip"), {"-p", archive.string(), "FILE_ID.DIZ"}, {}).output;
}

}  // namespace test_support
