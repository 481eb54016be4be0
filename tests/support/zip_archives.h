#pragma once
// Real archives for the tests, made and read by the tools users have: zip, Python's
// zipfile and unzip.

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

enum class ZipMaker { kZip, kPython };

// An archive at path holding one file, member.txt, with the bytes inside; false (and the
// tool's output in problem) when the tool failed.
bool make_zip_archive(const std::filesystem::path& path, const std::string& inside, ZipMaker maker,
                      std::string* problem = nullptr);

// An archive named archive, made by zip in folder from the files there, as zip is given them;
// false (and zip's output in problem) when zip failed.
bool zip_files(const std::filesystem::path& folder, const std::string& archive,
               const std::vector<std::string>& files, std::string* problem = nullptr);

// make_zip_archive, failing the running test when the tool fails.
void make_archive(const std::filesystem::path& path, const std::string& inside,
                  ZipMaker maker = ZipMaker::kZip);

// FILE_ID.DIZ inside the archive, read back by unzip; "<none>" when it holds none.
std::string description_in(const std::filesystem::path& archive);

}  // namespace test_support
