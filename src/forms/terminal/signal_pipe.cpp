/*
 * Caught signals become bytes in a pipe: the handler that install() sets writes them, and the
 * event loop reads them through take(). The descriptors are made once and outlive restore(), so a
 * later install() uses the same pipe.
 */
#include "forms/terminal/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace forms::signal_pipe {

namespace {

constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};

int g_read_fd = -1;
volatile int g_write_fd = -1;  // read by the handler
bool g_installed = false;
std::array<struct sigaction, kSignals.size()> g_previous{};

void on_signal(int number) {
  // write() may change errno, which the interrupted code may be about to test.
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(number);
  // A full pipe drops the number: the loop is far behind and one of each kind is enough.
  (void)!::write(g_write_fd, &byte, 1);
  errno = saved_errno;
}

void open_pipe() {
  if (g_read_fd >= 0) return;
  std::array<int, 2> fds{-1, -1};
  // Non-blocking on both ends: the handler must not wait on a full pipe, nor take() on an empty
  // one.
  if (::pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_read_fd = fds[0];
  g_write_fd = fds[1];
}

}  // namespace

void install() {
  if (g_installed) return;
  open_pipe();
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // Each of these signals is held back while the handler runs, so they never interrupt one another
  // in it.
  for (const int number : kSignals) sigaddset(&action.sa_mask, number);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], &action, &g_previous[i]);
  }
  g_installed = true;
}

void restore() {
  if (!g_installed) return;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], &g_previous[i], nullptr);
  }
  g_installed = false;
}

bool installed() {
  return g_installed;
}

int read_fd() {
  return g_read_fd;
}

int take() {
  if (g_read_fd < 0) return 0;
  unsigned char byte = 0;
  const ssize_t got = ::read(g_read_fd, &byte, 1);
  return got == 1 ? byte : 0;
}

}  // namespace forms::signal_pipe
