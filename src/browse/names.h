#pragma once
// The names of the location picker and its controls, spelled once: the form table, the
// handlers and the tests use them, as mainfrm/names.h does for the main window.

#include <string_view>

namespace browse::names {

inline constexpr std::string_view kForm = "BROWSE";

inline constexpr std::string_view kDriveList = "Drive1";
inline constexpr std::string_view kDirectoryList = "Dir1";
inline constexpr std::string_view kFileList = "File1";
inline constexpr std::string_view kOkButton = "Command1";
inline constexpr std::string_view kCancelButton = "Command2";

}  // namespace browse::names
