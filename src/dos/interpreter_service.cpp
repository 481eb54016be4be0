#include "dos/interpreter_service.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "dos/file_passing.h"
#include "dos/files.h"
#include "dos/machine.h"
#include "dos/spawn_attributes.h"

namespace dos {

namespace {

// This program's own interpreter, as its Z: folder holds it.
const std::optional<FileIdentity>& bundled_interpreter() {
  static const std::optional<FileIdentity> bundled =
      host_file_identity(find_tool_folder(own_executable()) / "COMMAND.COM");
  return bundled;
}

class Service {
 public:
  Service() = default;
  ~Service() { stop(); }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  bool serves(const FileIdentity& program) const { return socket_ >= 0 && program_ == program; }

  bool start(const std::filesystem::path& program, const FileIdentity& identity) {
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
    // Its end goes to number 3 by a dup, which clears close-on-exec; it must not be 3 already.
    const int theirs = ::fcntl(ends[1], F_DUPFD_CLOEXEC, kServiceSocket + 1);
    ::close(ends[1]);
    if (theirs < 0) {
      ::close(ends[0]);
      return false;
    }
    posix_spawn_file_actions_t actions{};
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs, kServiceSocket);
    std::string path = program.string();
    std::string serve = kServeSwitch;
    char* argv[] = {path.data(), serve.data(), nullptr};
    char* no_environment[] = {nullptr};
    const SpawnAttributes attributes;
    pid_t pid = 0;
    const int error =
        ::posix_spawn(&pid, path.c_str(), &actions, attributes.get(), argv, no_environment);
    posix_spawn_file_actions_destroy(&actions);
    ::close(theirs);
    if (error != 0) {
      ::close(ends[0]);
      return false;
    }
    socket_ = ends[0];
    pid_ = pid;
    program_ = identity;
    return true;
  }

  // The service is told to end by the close of its socket; it is waited for only when it
  // has already ended, so that one busy with a lost run never holds this program up.
  void stop() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, WNOHANG);
    pid_ = -1;
  }

  int socket() const { return socket_; }

 private:
  int socket_ = -1;
  pid_t pid_ = -1;
  FileIdentity program_;
};

Service& the_service() {
  static Service service;
  return service;
}

// The files an exec would pass on: open, and not marked close-on-exec, in number order.
bool inherited_files(std::vector<int>& numbers, int socket) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir("/proc/self/fd"), ::closedir);
  if (!listing) return false;
  const int own = ::dirfd(listing.get());
  while (const dirent* entry = ::readdir(listing.get())) {
    char* end = nullptr;
    const long number = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || number == own || number == socket) continue;
    const int flags = ::fcntl(static_cast<int>(number), F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0) numbers.push_back(static_cast<int>(number));
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers.size() <= kMaxServiceFiles;
}

}  // namespace

bool is_bundled_interpreter(const std::filesystem::path& program) {
  const std::optional<FileIdentity>& bundled = bundled_interpreter();
  return bundled && host_file_identity(program) == bundled;
}

std::optional<ServiceReply> run_through_service(const std::filesystem::path& program,
                                                const std::vector<std::string>& argv,
                                                const std::vector<std::string>& environment,
                                                bool bundled_only) {
  const std::optional<FileIdentity> identity = host_file_identity(program);
  if (!identity || (bundled_only && identity != bundled_interpreter())) return std::nullopt;
  Service& service = the_service();
  if (!service.serves(*identity)) {
    service.stop();
    if (!service.start(program, *identity)) return std::nullopt;
  }

  ServiceRequest request{argv, environment, {}};
  if (!inherited_files(request.file_numbers, service.socket())) return std::nullopt;
  const std::string bytes = encode_request(request);
  if (bytes.size() > kMaxServiceRequest) return std::nullopt;
  const int here = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) return std::nullopt;
  std::vector<int> files{here};
  files.insert(files.end(), request.file_numbers.begin(), request.file_numbers.end());
  const int send_error = send_with_files(service.socket(), bytes, files);
  ::close(here);
  if (send_error != 0) {
    service.stop();  // the next run starts another
    return std::nullopt;
  }
  std::array<char, 64> buffer{};
  const auto next = [&]() -> std::optional<std::string_view> {
    const Received answer = receive_with_files(service.socket(), buffer.data(), buffer.size(), 0);
    if (answer.error != 0 || answer.ended) return std::nullopt;
    return std::string_view(buffer.data(), answer.size);
  };
  std::optional<std::string_view> message = next();
  if (!message) {
    service.stop();  // gone before a copy took the run: nothing ran, and the next starts anew
    return std::nullopt;
  }
  const bool began = is_started(*message);
  if (began) message = next();
  const std::optional<ServiceReply> reply = message ? decode_reply(*message) : std::nullopt;
  if (!reply) {
    service.stop();
    if (!began) return std::nullopt;
    // The run began and cannot be waited for: it is lost, as a child that cannot be waited
    // for is.
    return ServiceReply{.wait_status = W_EXITCODE(127, 0), .start_error = 0};
  }
  // A request the service did not take ran nothing; the usual start may do better. It is
  // taken as it stands when the host lacked the memory or processes for the run.
  if (reply->start_error != 0 && reply->start_error != ENOMEM && reply->start_error != EAGAIN) {
    return std::nullopt;
  }
  return reply;
}

}  // namespace dos
