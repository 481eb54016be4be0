/*
 * Builds the text that names an archive, adding its host name in parentheses when that tells the
 * user more. The overload with a width starts from the full label and shortens only the host name,
 * through cut_middle; the DOS name stays whole, so a result can exceed the width.
 */
#include "mainfrm/archive_label.h"

#include "dos/codepage.h"
#include "dos/shown_names.h"

namespace mainfrm {

namespace {

constexpr std::string_view kCut = "...";
// A host name cut shorter than this says too little to be shown.
constexpr std::size_t kHostShortest = 8;

}  // namespace

bool host_name_differs(const dos::Text& name, const dos::Text& host) {
  return !host.empty() && !dos::same_letters(name.view(), host.view());
}

dos::Text archive_label(const dos::Text& name, const dos::Text& host) {
  if (!host_name_differs(name, host)) return name;
  std::string label = name.bytes() + " (" + host.bytes() + ")";
  if (label.size() > dos::kTextMax) label.resize(dos::kTextMax);
  return dos::Text(label);
}

// The start gets the odd character: width 10 keeps 7, 4 from the start and 3 from the end, around
// the dots. A width of 3 or less has no room for text beside the mark and gives the plain start.
std::string cut_middle(std::string_view text, std::size_t width) {
  if (text.size() <= width) return std::string(text);
  if (width <= kCut.size()) return std::string(text.substr(0, width));
  const std::size_t kept = width - kCut.size();
  const std::size_t head = (kept + 1) / 2;
  return std::string(text.substr(0, head)) + std::string(kCut) +
         std::string(text.substr(text.size() - (kept - head)));
}

dos::Text archive_label(const dos::Text& name, const dos::Text& host, std::size_t width) {
  const dos::Text whole = archive_label(name, host);
  if (whole.size() <= width || whole.size() == name.size()) return whole;
  const std::size_t around = name.size() + std::string_view(" ()").size();
  // A name of 12 characters makes around 15, so the host name is dropped below width 23; at width
  // 30 it gets 15.
  if (width < around + kHostShortest) return name;
  return dos::Text(name.bytes() + " (" + cut_middle(host.view(), width - around) + ")");
}

dos::Text archive_label_in(const dos::Text& directory, const dos::Text& name) {
  return archive_label(name, dos::shown_host_name(directory, name));
}

}  // namespace mainfrm
