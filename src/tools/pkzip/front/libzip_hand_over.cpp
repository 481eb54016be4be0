// PKZIP.EXE without libzip: a run that needs it is handed over to the rewriting archiver in
// the same folder, and the lines it has only decided are held until it is clear that it will
// not be.
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tools/pkzip/hand_over.h"
#include "tools/pkzip/write_steps.h"

namespace pkzip {

namespace {

constexpr const char* kRewriterName = ".pkzip-rewrite";

char** g_argv = nullptr;
std::string g_held;  // lines not yet printed, each with its line end

void write_held() {
  std::size_t done = 0;
  while (done < g_held.size()) {
    const ssize_t put = ::write(STDOUT_FILENO, g_held.data() + done, g_held.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;  // standard output is gone: nothing more can be shown
    done += static_cast<std::size_t>(put);
  }
}

// A signal that ends the run prints the held lines first. They change only while the
// signals are blocked, so the handler never sees them half changed.
extern "C" void print_held_and_end(int signal) {
  write_held();
  std::raise(signal);  // the handler was reset on entry: taken as soon as it returns
}

}  // namespace

void start_run(char** argv) {
  g_argv = argv;
  struct sigaction action {};
  action.sa_handler = print_held_and_end;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int signal : kEndingSignals) {
    struct sigaction previous {};
    // One ignored by whoever started the run stays ignored.
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
      sigaction(signal, &action, nullptr);
    }
  }
}

void print_line(std::string_view line) {
  const TerminationHeld held;  // the handler sees the held lines whole
  g_held.append(line);
  g_held += '\n';
}

void keep_printed_lines() {
  const TerminationHeld held;  // the handler sees the held lines whole
  write_held();
  g_held.clear();
}

bool continues_a_run() {
  return false;
}

bool libzip_ready(std::string& reason) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    reason = "cannot find the rewriting archiver: " + error.message();
    return false;
  }
  const std::filesystem::path program = self.parent_path() / kRewriterName;
  // The held lines go with this process: the rewriting archiver prints them again. When it
  // cannot start they are still here, and are printed before the failure.
  if (g_argv != nullptr) ::execv(program.c_str(), g_argv);
  reason = "cannot start " + program.string() + ": " + std::strerror(errno);
  return false;
}

}  // namespace pkzip

// The libzip functions the rewriting update calls. They are reached only after
// libzip_ready, which never returns true here.
#define PKZIP_ABSENT(result, name, parameters)                      \
  extern "C" result name parameters {                               \
    std::fputs("PKZIP: " #name " called without libzip\n", stderr); \
    std::abort();                                                   \
  }

PKZIP_ABSENT(int, zip_close, (zip_t*))
PKZIP_ABSENT(void, zip_discard, (zip_t*))
PKZIP_ABSENT(void, zip_error_fini, (zip_error_t*))
PKZIP_ABSENT(void, zip_error_init, (zip_error_t*))
PKZIP_ABSENT(void, zip_error_set, (zip_error_t*, int, int))
PKZIP_ABSENT(const char*, zip_error_strerror, (zip_error_t*))
PKZIP_ABSENT(zip_int64_t, zip_error_to_data, (const zip_error_t*, void*, zip_uint64_t))
PKZIP_ABSENT(zip_int64_t, zip_file_add, (zip_t*, const char*, zip_source_t*, zip_flags_t))
PKZIP_ABSENT(int, zip_file_extra_field_delete_by_id,
             (zip_t*, zip_uint64_t, zip_uint16_t, zip_uint16_t, zip_flags_t))
PKZIP_ABSENT(int, zip_file_replace, (zip_t*, zip_uint64_t, zip_source_t*, zip_flags_t))
PKZIP_ABSENT(int, zip_file_set_mtime, (zip_t*, zip_uint64_t, time_t, zip_flags_t))
PKZIP_ABSENT(zip_error_t*, zip_get_error, (zip_t*))
PKZIP_ABSENT(const char*, zip_get_name, (zip_t*, zip_uint64_t, zip_flags_t))
PKZIP_ABSENT(zip_int64_t, zip_name_locate, (zip_t*, const char*, zip_flags_t))
PKZIP_ABSENT(zip_t*, zip_open_from_source, (zip_source_t*, int, zip_error_t*))
PKZIP_ABSENT(zip_source_t*, zip_source_filep, (zip_t*, FILE*, zip_uint64_t, zip_int64_t))
PKZIP_ABSENT(void, zip_source_free, (zip_source_t*))
PKZIP_ABSENT(zip_source_t*, zip_source_function_create, (zip_source_callback, void*, zip_error_t*))
PKZIP_ABSENT(zip_int64_t, zip_source_seek_compute_offset,
             (zip_uint64_t, zip_uint64_t, void*, zip_uint64_t, zip_error_t*))
PKZIP_ABSENT(int, zip_stat_index, (zip_t*, zip_uint64_t, zip_flags_t, zip_stat_t*))
PKZIP_ABSENT(void, zip_stat_init, (zip_stat_t*))
