/*
 * Keeps the backend within reach of the terminate handler, which takes no arguments, so an escaped
 * exception shuts it down before the abort.
 */
#include "forms/process_hooks.h"

#include <cstdlib>
#include <exception>

#include "dos/fatal.h"

namespace forms {

namespace {

Backend* g_backend = nullptr;

[[noreturn]] void shut_down_and_abort() {
  if (g_backend != nullptr) g_backend->shutdown();
  std::abort();
}

}  // namespace

void install_process_hooks(Backend& backend) {
  g_backend = &backend;
  dos::set_shutdown_hook([&backend] { backend.shutdown(); });
  std::set_terminate(shut_down_and_abort);
}

}  // namespace forms
