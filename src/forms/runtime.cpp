/*
 * Loads forms, moves the focus between their controls and runs the handlers of queued events.
 * run() alternates between emptying the queue and waiting for one input, which handle() passes on.
 * forms_ is in drawing order with the top form last, and focus_ points into one of those forms, so
 * it must be cleared before its form is destroyed. Queued events name their form by id, so a
 * handler may unload a form whose events still wait. A handler can also open a message box, whose
 * own loop calls handle() again before that handler returns.
 */
#include "forms/runtime.h"

#include <algorithm>
#include <new>
#include <ranges>

#include "dos/fatal.h"

namespace forms {

namespace {

constexpr std::string_view event_name(Event event) {
  switch (event) {
    case Event::kLoad:
      return "Load";
    case Event::kGotFocus:
      return "GotFocus";
    case Event::kLostFocus:
      return "LostFocus";
    case Event::kClick:
      return "Click";
    case Event::kChange:
      return "Change";
  }
  return "";
}

[[noreturn]] void no_such_control() {
  dos::raise(dos::ErrorCode::kPropertyOrControlNotFound);
}

}  // namespace

Runtime::Runtime(Backend& backend) : backend_(backend), fatal_(dos::fatal_error) {}

// Members are destroyed in reverse order of declaration, so the forms go before the descriptions
// in registry_ that they refer to.
Runtime::~Runtime() = default;

void Runtime::register_form(FormDescription description) {
  // A later description of the same name wins; the earlier one stays alive for a form
  // loaded from it.
  registry_.push_back(std::make_unique<const FormDescription>(std::move(description)));
}

Form* Runtime::loaded_form(std::string_view form) const {
  for (const auto& loaded : forms_) {
    if (same_name(loaded->name(), form)) return loaded.get();
  }
  return nullptr;
}

Form* Runtime::form_by_id(int id) const {
  for (const auto& loaded : forms_) {
    if (loaded->id() == id) return loaded.get();
  }
  return nullptr;
}

Form& Runtime::load(std::string_view form) {
  if (Form* loaded = loaded_form(form)) return *loaded;
  // The latest registration of a name wins.
  const auto found = std::find_if(registry_.rbegin(), registry_.rend(),
                                  [&](const auto& d) { return same_name(d->name, form); });
  if (found == registry_.rend()) no_such_control();
  // A new form goes under the others: it is hidden until shown.
  forms_.insert(forms_.begin(), std::make_unique<Form>(*this, **found, next_form_id_++));
  Form& created = *forms_.front();
  // The load event runs here directly, not through the queue, so it is over before show() makes
  // the form visible. The form is already in forms_, so a handler that asks for one of its
  // controls finds it instead of loading it again.
  if (const EventBinding* binding = created.description().binding(created.name(), Event::kLoad)) {
    if (logging_) event_log_.push_back(created.name() + " Load");
    run_handler(*binding, created.description().module);
  }
  return created;
}

void Runtime::show(std::string_view form) {
  Form& shown = load(form);
  // By now the form is loaded and its load event has run; when this raises, it stays loaded but
  // hidden.
  if (blocked_by_modal(shown)) dos::raise(dos::ErrorCode::kCantShowNonModal);
  shown.set_visible(true);
  activate(shown);
}

void Runtime::unload(std::string_view form) {
  if (Form* loaded = loaded_form(form)) unload_form(*loaded);
}

void Runtime::unload_form(Form& form) {
  const bool had_focus = focus_ != nullptr && &focus_->form() == &form;
  // Cleared before the form is destroyed: move_focus() would otherwise call focus_lost() on a
  // control that is gone.
  if (had_focus) focus_ = nullptr;
  if (drag_form_id_ == form.id()) drag_ = Drag::kNone;
  std::erase_if(modal_ids_, [&](int id) { return id == form.id(); });
  // Read now, because the next step destroys the form and leaves the reference dangling.
  const bool reports_focus = form.description().reports_focus;
  std::erase_if(forms_, [&](const auto& loaded) { return loaded.get() == &form; });
  // A form that does not report focus, such as the message box, leaves this to message_box(),
  // which restores the earlier focus itself.
  if (had_focus && reports_focus) focus_after_unload();
}

void Runtime::focus_after_unload() {
  if (Form* next = top_visible_form()) activate(*next);
}

void Runtime::end_when_closed(std::string_view form) {
  end_when_closed_ = std::string(form);
}

void Runtime::close_by_control_box(Form& form) {
  // Decided before unloading, which destroys the form and its name.
  const bool ends = !end_when_closed_.empty() && same_name(form.name(), end_when_closed_);
  unload_form(form);
  if (ends) end_program(0);
}

Control& Runtime::control(std::string_view form, std::string_view name) {
  Control* found = load(form).find(name);
  if (found == nullptr) no_such_control();
  return *found;
}

int Runtime::visible_rows() const {
  return std::clamp(backend_.visible_rows(), 1, kScreenRows);
}

std::pair<int, int> Runtime::screen_cell(const Control& control) const {
  return control.form().screen_cell(control);
}

Form* Runtime::top_visible_form() const {
  for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) {
    if ((*it)->visible()) return it->get();
  }
  return nullptr;
}

Form* Runtime::form_at(int row, int column) const {
  for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) {
    if ((*it)->visible() && (*it)->window().contains(row, column)) return it->get();
  }
  return nullptr;
}

void Runtime::bring_to_front(Form& form) {
  const auto it = std::ranges::find_if(forms_, [&](const auto& f) { return f.get() == &form; });
  // Moves one form to the top and keeps the order of the others: A, B, C becomes B, C, A for A.
  // The form must be in forms_, as it + 1 is not valid at the end.
  std::rotate(it, it + 1, forms_.end());
}

void Runtime::activate(Form& form) {
  bring_to_front(form);
  if (focus_ != nullptr && &focus_->form() == &form) return;
  Control* target = form.last_focus();
  // The control that had the focus last may have been disabled or hidden since. If the form has no
  // control to offer, focus_ stays as it was.
  if (target == nullptr || !target->can_focus()) target = form.first_in_tab_order();
  if (target != nullptr) move_focus(target);
}

void Runtime::set_focus(Control& control) {
  if (!control.can_focus() || !control.form().visible()) {
    dos::raise(dos::ErrorCode::kIllegalFunctionCall);
  }
  move_focus(&control);
}

void Runtime::move_focus(Control* target) {
  if (target != nullptr) {
    target->form().set_last_focus(target);
    bring_to_front(target->form());
  }
  // The form has been raised by now, even when the focus does not change; no event is queued then.
  if (target == focus_) return;
  Control* old = focus_;
  focus_ = target;
  if (old != nullptr) old->focus_lost();
  // A modal message box takes and gives back the focus without reporting it.
  const auto silent = [&](const Control* c) {
    return c != nullptr && !c->form().description().reports_focus;
  };
  if (silent(old) || silent(target)) return;
  if (old != nullptr) queue(*old, Event::kLostFocus);
  if (target != nullptr) queue(*target, Event::kGotFocus);
}

void Runtime::queue(const Control& control, Event event) {
  // The control is stored as its index within the form, which dispatch() looks up again once the
  // form is known to exist.
  queue_.push_back(QueuedEvent{control.form().id(), control.form().index_of(control), event});
}

void Runtime::press(Control& button) {
  if (button.is_button() && button.enabled() && button.visible()) queue(button, Event::kClick);
}

void Runtime::process_queue() {
  while (!queue_.empty()) {
    const QueuedEvent next = queue_.front();
    // Taken off before it runs, since the handler may add to the queue or run a nested loop over
    // it.
    queue_.pop_front();
    dispatch(next);
  }
}

void Runtime::process_queue_of(int form_id) {
  for (;;) {
    // Searched from the front each time, because a handler may change the queue and invalidate the
    // iterator. Events of other forms keep their order: for form 5, the ids 1, 5, 1 leave 1, 1.
    const auto it = std::ranges::find(queue_, form_id, &QueuedEvent::form_id);
    if (it == queue_.end()) return;
    const QueuedEvent next = *it;
    queue_.erase(it);
    dispatch(next);
  }
}

void Runtime::dispatch(const QueuedEvent& queued) {
  Form* form = form_by_id(queued.form_id);
  if (form == nullptr) return;  // unloaded meanwhile
  const auto index = static_cast<std::size_t>(queued.control_index);
  const std::string& name =
      queued.control_index < 0 ? form->name() : form->controls()[index]->name();
  if (logging_ && form->description().reports_focus) {
    event_log_.push_back(form->name() + "." + name + " " + std::string(event_name(queued.event)));
  }
  if (const EventBinding* binding = form->description().binding(name, queued.event)) {
    run_handler(*binding, form->description().module);
  }
}

void Runtime::run_handler(const EventBinding& binding, const std::string& module) {
  // The binding lives in the registry; copies keep the names valid while the handler
  // unloads its own form.
  const Handler action = binding.action;
  const std::string where = binding.handler_name;
  const std::string module_name = module;
  if (!action) return;
  // EndProgram is not caught here and passes up to run(). If a replaced fatal_ returns, the
  // program goes on with the next event.
  try {
    action(*this);
  } catch (const dos::RuntimeError& error) {
    fatal_(error, module_name, where);
  } catch (const std::bad_alloc&) {
    fatal_(dos::RuntimeError(dos::ErrorCode::kOutOfMemory), module_name, where);
  }
}

void Runtime::end_program(int status) {
  // Thrown rather than exiting, so that destructors on the way run, such as the one that unloads
  // an open message box.
  throw EndProgram{status};
}

int Runtime::terminate_status(const InputEvent& input) {
  // Signal 15 gives 143; without a signal the input has ended and the status is 1.
  return input.signal > 0 ? 128 + input.signal : 1;
}

int Runtime::run() {
  int status = 0;
  try {
    for (;;) {
      // Handlers run before the check for forms, since they may unload the last one or load
      // another.
      process_queue();
      if (forms_.empty()) break;
      const InputEvent input = next_input();
      if (input.kind == InputEvent::Kind::kTerminate) {
        status = terminate_status(input);
        break;
      }
      if (input.kind == InputEvent::Kind::kBreak) dos::break_exit();
      handle(input);
    }
  } catch (const EndProgram& end) {
    status = end.status;
  }
  backend_.shutdown();
  return status;
}

void Runtime::run_until_idle() {
  for (;;) {
    process_queue();
    const InputEvent input = next_input();
    if (input.kind == InputEvent::Kind::kTerminate) return;
    handle(input);
  }
}

void Runtime::handle(const InputEvent& input) {
  switch (input.kind) {
    case InputEvent::Kind::kKey:
      handle_key(input.key);
      break;
    case InputEvent::Kind::kMouse:
      handle_mouse(input.mouse);
      break;
    case InputEvent::Kind::kPaste:
      handle_paste(input.paste);
      break;
    case InputEvent::Kind::kResize:
      present();
      break;
    case InputEvent::Kind::kBreak:
      dos::break_exit();
    case InputEvent::Kind::kTerminate:
      end_program(terminate_status(input));
  }
  if (modal_form_up()) {
    // The events of other forms wait until the box is gone, so the handler that opened it is not
    // interrupted by theirs.
    process_queue_of(modal_ids_.back());
  } else {
    process_queue();
  }
}

void Runtime::present() {
  if (windows_off_) return;
  screen_.clear();
  const Form* active = top_visible_form();
  // Drawn bottom to top, so a higher form covers the ones below. Only the active form is told the
  // focus.
  for (const auto& form : forms_) {
    if (!form->visible()) continue;
    const bool is_active = form.get() == active;
    form->draw(screen_, is_active, is_active ? focus_ : nullptr);
  }
  draw_status_line();
  backend_.present(screen_);
}

InputEvent Runtime::next_input() {
  refresh_status_line();
  present();
  InputEvent input = backend_.next_event();
  // Cleared once the input has arrived, so the refresh above could still see that a handler had
  // set the text.
  status_line_set_ = false;
  return input;
}

}  // namespace forms
