#include "tools/command/service.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/file_passing.h"
#include "dos/interpreter_service_message.h"

extern char** environ;  // NOLINT: the run's own environment replaces the service's

namespace command {

namespace {

void close_all(const std::vector<int>& files) {
  for (const int file : files) ::close(file);
}

void reply(const dos::ServiceReply& reply) {
  (void)dos::send_with_files(kServiceSocket, dos::encode_reply(reply), {});
}

// Holds nothing the program that started it may want closed, a lock's file above all: only
// the socket stays, and the standard files read and write nothing.
void hold_only_the_socket() {
  ::close_range(0, kServiceSocket - 1, 0);
  ::close_range(kServiceSocket + 1, ~0U, 0);
  const int null = ::open("/dev/null", O_RDWR);
  for (int standard = 0; standard < kServiceSocket; ++standard) {
    if (null >= 0 && null != standard) ::dup2(null, standard);
  }
  if (null >= kServiceSocket) ::close(null);
}

// The copy's pipe to the service, as the run keeps it: close-on-exec, above every file of the
// run.
int g_told = -1;

// What a copy tells the service over its pipe: that a request came, and later how its run
// ended, as it ends.
constexpr char kTookRun = 'r';
constexpr char kTookDamaged = 'x';
constexpr char kEnded = 'e';

// The copy becomes the run: the request's working directory, its files at their numbers
// and no other, its argv and environment, and the signal dispositions the service was
// started with. Returns false when a file cannot be put in place.
bool become(const dos::ServiceRequest& request, const std::vector<int>& files) {
  if (::fchdir(files.front()) != 0) return false;
  // Above every number in play first, so that no file is put over one still to be moved.
  int base = std::max(kServiceSocket, g_told);
  for (const int number : request.file_numbers) base = std::max(base, number);
  for (const int file : files) base = std::max(base, file);
  std::vector<int> moved;
  for (std::size_t i = 1; i < files.size(); ++i) {
    const int high = ::fcntl(files[i], F_DUPFD_CLOEXEC, base + 1);
    if (high < 0) return false;
    moved.push_back(high);
  }
  const int told = ::fcntl(g_told, F_DUPFD_CLOEXEC, base + 1);
  if (told < 0) return false;
  close_all(files);
  ::close(kServiceSocket);
  ::close(g_told);
  g_told = told;
  for (std::size_t i = 0; i < moved.size(); ++i) {
    if (::dup2(moved[i], request.file_numbers[i]) < 0) return false;
  }
  close_all(moved);
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGQUIT, SIG_DFL);
  return true;
}

// As the run ends, once its output is out and its files are closed, so that no lock of the
// run outlasts the answer: the service learns how it ended, and answers at once, while this
// process still goes away. A run that an exec replaced, or a signal ended, tells nothing, and
// the service answers once it has ended.
void tell_end(int status, void*) {
  std::fflush(nullptr);
  ::close_range(0, static_cast<unsigned>(g_told) - 1, 0);
  ::close_range(static_cast<unsigned>(g_told) + 1, ~0U, 0);
  std::array<char, 5> word{kEnded};
  std::memcpy(word.data() + 1, &status, sizeof status);
  (void)!::write(g_told, word.data(), word.size());
}

[[noreturn]] void run_copy(const dos::ServiceRequest& request, const std::vector<int>& files,
                           int (*run)(int argc, char** argv)) {
  if (!become(request, files)) ::_exit(127);
  // Kept for the life of the run, as an exec keeps its argv and environment.
  static std::vector<std::string> strings;
  static std::vector<char*> argv;
  static std::vector<char*> environment;
  strings = request.argv;
  strings.insert(strings.end(), request.environment.begin(), request.environment.end());
  for (std::size_t i = 0; i < strings.size(); ++i) {
    (i < request.argv.size() ? argv : environment).push_back(strings[i].data());
  }
  argv.push_back(nullptr);
  environment.push_back(nullptr);
  environ = environment.data();
  // Registered first, so called last, after every handler and destructor of the run.
  ::on_exit(tell_end, nullptr);
  std::exit(run(static_cast<int>(request.argv.size()), argv.data()));
}

// Where a copy receives its request: kept, so that no copy allocates one.
char g_request[dos::kMaxServiceRequest];

struct Copy {
  pid_t pid = -1;
  int error = 0;  // when it could not be made
  int took = -1;  // the service's end of the copy's pipe
};

// A copy made ahead maps its program's pages, and takes its own copies of the pages it may
// write, while the run before it still runs, so that its own run meets none of those faults.
// A host without such advice does nothing.
void map_ahead() {
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (maps == nullptr) return;
  char line[512];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long start = 0;
    unsigned long end = 0;
    char permissions[5] = {};
    if (std::sscanf(line, "%lx-%lx %4s", &start, &end, permissions) != 3) continue;
    const std::string_view text(line);
    if (text.find('[') != std::string_view::npos && text.find("[heap]") == std::string_view::npos &&
        text.find("[stack]") == std::string_view::npos) {
      continue;  // the kernel's own pages
    }
    void* at = reinterpret_cast<void*>(start);
    const std::size_t size = end - start;
    // Larger regions are reserved, not used: a run time's shadow memory, or its allocator's.
    constexpr std::size_t kLargestMapped = std::size_t{16} << 20;
    if (size > kLargestMapped) continue;
    if (permissions[1] == 'w' && permissions[3] == 'p') {
      (void)::madvise(at, size, MADV_POPULATE_WRITE);
    } else if (permissions[0] == 'r') {
      (void)::madvise(at, size, MADV_POPULATE_READ);
    }
  }
  std::fclose(maps);
}

// In a copy made ahead: waits for a request and runs it, telling the service first that it
// took one. Ends without a word when the socket is closed.
[[noreturn]] void wait_for_request(int told, pid_t service, int (*run)(int argc, char** argv)) {
  // A copy that waits must not outlive the service, or it would take a request that nobody
  // answers: the program's next run then finds the socket without a reader and starts anew.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != service) ::_exit(0);
  map_ahead();
  dos::Received received = dos::receive_with_files(kServiceSocket, g_request, sizeof g_request,
                                                   dos::kMaxServiceFiles + 1);
  ::prctl(PR_SET_PDEATHSIG, 0);  // a run once begun ends as it would anyway
  if (received.ended || (received.error != 0 && received.error != EMSGSIZE)) ::_exit(0);
  const std::optional<dos::ServiceRequest> request =
      received.error != 0 ? std::nullopt
                          : dos::decode_request(std::string_view(g_request, received.size));
  const bool whole = request && received.files.size() == request->file_numbers.size() + 1;
  // The program learns that this run begins: a copy that goes before this point ran nothing.
  if (whole && dos::send_with_files(kServiceSocket, dos::encode_started(), {}) != 0) ::_exit(0);
  const char word = whole ? kTookRun : kTookDamaged;
  (void)!::write(told, &word, 1);
  if (!whole) ::_exit(0);
  g_told = told;
  run_copy(*request, received.files, run);
}

Copy make_copy(int (*run)(int argc, char** argv)) {
  int pipe_ends[2] = {-1, -1};
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return Copy{.error = errno};
  const pid_t service = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_ends[0]);
    wait_for_request(pipe_ends[1], service, run);
  }
  const int error = errno;
  ::close(pipe_ends[1]);
  if (pid < 0) {
    ::close(pipe_ends[0]);
    return Copy{.error = error};
  }
  return Copy{.pid = pid, .took = pipe_ends[0]};
}

ssize_t read_word(int pipe, char* word, std::size_t size) {
  ssize_t got = 0;
  do {
    got = ::read(pipe, word, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

// What the waiting copy said: kTookRun, kTookDamaged, or 0 when it ended without a request.
char took_request(const Copy& copy) {
  char word = 0;
  return read_word(copy.took, &word, 1) == 1 ? word : 0;
}

// The wait status the running copy told as it ended; nothing when it ended without a word.
std::optional<int> told_end(const Copy& copy) {
  std::array<char, 5> word{};
  if (read_word(copy.took, word.data(), word.size()) != 5 || word[0] != kEnded) {
    return std::nullopt;
  }
  int status = 0;
  std::memcpy(&status, word.data() + 1, sizeof status);
  return W_EXITCODE(status & 0xff, 0);
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return W_EXITCODE(127, 0);
  }
  return status;
}

// Takes the next request and answers it with error, when no copy can be made for it; false
// when the socket is closed.
bool refuse_next(int error) {
  dos::Received received = dos::receive_with_files(kServiceSocket, g_request, sizeof g_request,
                                                   dos::kMaxServiceFiles + 1);
  close_all(received.files);
  if (received.ended || (received.error != 0 && received.error != EMSGSIZE)) return false;
  reply({.wait_status = 0, .start_error = error});
  return true;
}

}  // namespace

bool started_as_service(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]) != dos::kServeSwitch) return false;
  int type = 0;
  socklen_t size = sizeof type;
  return ::getsockopt(kServiceSocket, SOL_SOCKET, SO_TYPE, &type, &size) == 0 &&
         type == SOCK_SEQPACKET;
}

int serve(int (*run)(int argc, char** argv)) {
  hold_only_the_socket();
  // Ctrl+C and Ctrl+\ on the terminal reach the whole group: they are for the runs.
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGQUIT, SIG_IGN);
  // The copy for the next request is made while the one before runs.
  Copy waiting = make_copy(run);
  for (;;) {
    if (waiting.pid < 0) {
      // No copy could be made: the request is answered with why.
      if (!refuse_next(waiting.error)) return 0;
      waiting = make_copy(run);
      continue;
    }
    const char took = took_request(waiting);
    if (took == 0) {
      ::close(waiting.took);
      wait_for(waiting.pid);
      return 0;  // the socket is closed
    }
    const Copy running = waiting;
    waiting = make_copy(run);
    if (took == kTookDamaged) {
      ::close(running.took);
      wait_for(running.pid);
      reply({.wait_status = 0, .start_error = EINVAL});
      continue;
    }
    // Answered as soon as the copy tells its end, and waited for after.
    const std::optional<int> told = told_end(running);
    ::close(running.took);
    if (told) reply({.wait_status = *told, .start_error = 0});
    const int status = wait_for(running.pid);
    if (!told) reply({.wait_status = status, .start_error = 0});
  }
}

}  // namespace command
