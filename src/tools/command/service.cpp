#include "tools/command/service.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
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

// The copy becomes the run: the request's working directory, its files at their numbers
// and no other, its argv and environment, and the signal dispositions the service was
// started with. Returns false when a file cannot be put in place.
bool become(const dos::ServiceRequest& request, const std::vector<int>& files) {
  if (::fchdir(files.front()) != 0) return false;
  // Above every number in play first, so that no file is put over one still to be moved.
  int base = kServiceSocket;
  for (const int number : request.file_numbers) base = std::max(base, number);
  for (const int file : files) base = std::max(base, file);
  std::vector<int> moved;
  for (std::size_t i = 1; i < files.size(); ++i) {
    const int high = ::fcntl(files[i], F_DUPFD_CLOEXEC, base + 1);
    if (high < 0) return false;
    moved.push_back(high);
  }
  close_all(files);
  ::close(kServiceSocket);
  for (std::size_t i = 0; i < moved.size(); ++i) {
    if (::dup2(moved[i], request.file_numbers[i]) < 0) return false;
  }
  close_all(moved);
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGQUIT, SIG_DFL);
  return true;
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
  std::exit(run(static_cast<int>(request.argv.size()), argv.data()));
}

}  // namespace

bool started_as_service(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]) != "/SERVE") return false;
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
  // Kept for every request and never cleared: the copies made share its pages untouched.
  static char buffer[dos::kMaxServiceRequest];
  for (;;) {
    dos::Received received =
        dos::receive_with_files(kServiceSocket, buffer, sizeof buffer, dos::kMaxServiceFiles + 1);
    if (received.ended) return 0;
    if (received.error != 0 && received.error != EMSGSIZE) {
      close_all(received.files);
      return 1;
    }
    const std::optional<dos::ServiceRequest> request =
        received.error != 0 ? std::nullopt
                            : dos::decode_request(std::string_view(buffer, received.size));
    if (!request || received.files.size() != request->file_numbers.size() + 1) {
      close_all(received.files);
      reply({.wait_status = 0, .start_error = EINVAL});
      continue;
    }
    const pid_t copy = ::fork();
    if (copy == 0) run_copy(*request, received.files, run);
    const int fork_error = copy < 0 ? errno : 0;
    close_all(received.files);
    if (copy < 0) {
      reply({.wait_status = 0, .start_error = fork_error});
      continue;
    }
    int status = 0;
    while (::waitpid(copy, &status, 0) < 0) {
      if (errno != EINTR) {
        status = W_EXITCODE(127, 0);
        break;
      }
    }
    reply({.wait_status = status, .start_error = 0});
  }
}

}  // namespace command
