#pragma once
// Real archives for the tests, made and read by the tools users have: zip, Python's
// zipfile and unzip.

#include <filesystem>
#include <string>

namespace test_support {

enum class ZipMaker { kZip, kPython };

// An archive at path holding one file, member.txt, with the bytes inside; false (and the
// tool's output in problem) when the tool failed.
bool make_zip_archive(const std::filesystem::path& path, const std::string& inside, ZipMaker maker,
                      std::string* problem = nullptr);

// FILE_ID.DIZ inside the archive, read back by unzip; "<none>" when it holds none.
std::string description_in(const std::filesystem::path& archive);

}  // namespace test_support
