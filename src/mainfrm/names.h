#pragma once
// The names of the main window and its controls, and the values of the browse target, spelled
// once. The form table, the handlers, the location picker (which reaches these controls by
// name at run time) and the tests use them; a header of its own, so that the picker can use
// it without linking the main window.

#include <string_view>

namespace mainfrm::names {

inline constexpr std::string_view kForm = "Mainfrm";

inline constexpr std::string_view kSpecificationField = "Text2";    // the archives to stamp
inline constexpr std::string_view kDescriptionFileField = "Text3";  // the description file
inline constexpr std::string_view kDescriptionBox = "Text1";        // the description lines
inline constexpr std::string_view kArchiveList = "List1";
inline constexpr std::string_view kGoButton = "Command1";
inline constexpr std::string_view kBrowseButton = "Command2";  // its tag: the browse target
inline constexpr std::string_view kQuitButton = "Command3";
inline constexpr std::string_view kArchiveListLabel = "Label1";
inline constexpr std::string_view kDescriptionBoxLabel = "Label2";
inline constexpr std::string_view kSpecificationLabel = "Label3";
inline constexpr std::string_view kDescriptionFileLabel = "Label4";

// Browse targets, the tag of the Browse button: the field the location picker fills, the one
// of the two that last gained the focus.
inline constexpr std::string_view kDirectoryTarget = "1";  // the specification field
inline constexpr std::string_view kFileTarget = "2";       // the description-file field

}  // namespace mainfrm::names
