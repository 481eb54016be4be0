// The modal message box: a form built for the occasion from the caption and the lines of
// the message, with one OK button that Enter and Esc press. A loop of its own waits until
// the box is closed; other forms take no input meanwhile.
#include <algorithm>

#include "forms/runtime.h"

namespace forms {

namespace {

constexpr std::string_view kBoxName = "MessageBox";
constexpr int kButtonWidth = 8;
constexpr int kMargin = 2;
constexpr std::size_t kMaximumLines = kScreenRows - 6;
static_assert(kMessageTextWidth == kScreenColumns - 2 - 2 * kMargin);

// A line too long for the box goes on in the next row, broken after its last blank that
// fits, or at the box's width where it has none.
void add_wrapped(std::vector<std::string>& rows, std::string_view line) {
  const auto width = static_cast<std::size_t>(kMessageTextWidth);
  while (line.size() > width && rows.size() < kMaximumLines) {
    const std::size_t blank = line.substr(0, width + 1).rfind(' ');
    const std::size_t cut = blank == std::string_view::npos || blank == 0 ? width : blank;
    rows.emplace_back(line.substr(0, cut));
    line.remove_prefix(cut);
    if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  }
  if (rows.size() < kMaximumLines) rows.emplace_back(line);
}

std::vector<std::string> split_lines(const dos::Text& text) {
  std::vector<std::string> lines;
  std::string_view rest = text.view();
  for (;;) {
    const std::size_t end = rest.find(dos::kCrLf);
    add_wrapped(lines, rest.substr(0, end));
    if (end == std::string_view::npos || lines.size() == kMaximumLines) break;
    rest.remove_prefix(end + 2);
  }
  return lines;
}

FormDescription box_description(const dos::Text& caption, const dos::Text& text, int visible_rows) {
  const std::vector<std::string> lines = split_lines(text);
  int text_width = static_cast<int>(caption.size()) + 6;
  for (const std::string& line : lines) text_width = std::max(text_width, int(line.size()));
  text_width = std::clamp(text_width, kButtonWidth, kMessageTextWidth);
  const int line_count = static_cast<int>(lines.size());
  const int interior_width = text_width + 2 * kMargin;
  const int height = line_count + 5;  // frame, blank, lines, blank, button, frame
  const int width = interior_width + 2;

  FormDescription box;
  box.name = std::string(kBoxName);
  box.caption = caption;
  box.top = std::max(0, (visible_rows - height) / 2);
  box.left = (kScreenColumns - width) / 2;
  box.height = height;
  box.width = width;
  box.background = 7;
  box.foreground = 0;
  box.frame.sizable = false;
  box.frame.control_box = false;
  box.reports_focus = false;
  for (int i = 0; i < line_count; ++i) {
    box.controls.push_back(ControlDescription{"Line" + std::to_string(i + 1),
                                              ControlKind::kLabel,
                                              1 + i,
                                              kMargin,
                                              1,
                                              text_width,
                                              i + 1,
                                              kNoTabStop,
                                              dos::Text(lines[static_cast<std::size_t>(i)]),
                                              kDefaultColour,
                                              kDefaultColour,
                                              {}});
  }
  ControlSettings ok_settings;
  ok_settings.default_button = true;
  ok_settings.cancel_button = true;
  box.controls.push_back(ControlDescription{
      "OK", ControlKind::kCommandButton, line_count + 2, (interior_width - kButtonWidth) / 2, 1,
      kButtonWidth, 0, kTabStop, "OK", kDefaultColour, kDefaultColour, ok_settings});
  box.events.push_back(EventBinding{"OK", Event::kClick, "OK_Click",
                                    [](Runtime& runtime) { runtime.unload(kBoxName); }});
  return box;
}

}  // namespace

bool Runtime::modal_form_up() const {
  return !modal_ids_.empty();
}

void Runtime::message_box(const dos::Text& caption, const dos::Text& text) {
  if (windows_off_) return;  // no window can be shown on the plain screen
  const FormDescription description = box_description(caption, text, window_rows());
  forms_.push_back(std::make_unique<Form>(*this, description, next_form_id_++));
  Form& box = *forms_.back();
  const int id = box.id();
  // The box refers to the description above: it goes before the description does, also
  // when the program ends while it is up.
  struct UnloadOnExit {
    Runtime& runtime;
    int id;
    ~UnloadOnExit() {
      if (Form* still = runtime.form_by_id(id)) runtime.unload_form(*still);
    }
  } unload_on_exit{*this, id};
  Control* previous = focus_;
  modal_ids_.push_back(id);
  box.set_visible(true);
  activate(box);
  wait_modal(id);
  if (Form* still = form_by_id(id)) unload_form(*still);
  restore_focus(previous);
  present();
}

void Runtime::restore_focus(Control* previous) {
  // The focus goes back where it was, unreported, when that control still can take it.
  for (const auto& form : forms_) {
    if (previous != nullptr && form->index_of(*previous) >= 0 && previous->can_focus()) {
      focus_ = previous;
      bring_to_front(*form);
      return;
    }
  }
  focus_after_unload();
}

void Runtime::wait_modal(int form_id) {
  while (form_by_id(form_id) != nullptr) {
    const InputEvent input = next_input();
    if (form_by_id(form_id) == nullptr) return;  // the modal state ended meanwhile
    if (input.kind == InputEvent::Kind::kTerminate) end_program(terminate_status(input));
    handle(input);
  }
}

}  // namespace forms
