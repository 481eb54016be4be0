#include "tools/pkzip/archive_lock.h"

#include <cerrno>
#include <csignal>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "tools/pkzip/result.h"

namespace pkzip {

namespace {

volatile std::sig_atomic_t wait_over = 0;

void on_alarm(int /*signal*/) {
  wait_over = 1;
}

// A timer that interrupts a blocking call once wait_s seconds have passed, for as long as it
// lives; the handler and the timer in place before are put back afterwards.
class WaitTimer {
 public:
  explicit WaitTimer(unsigned wait_s) {
    wait_over = 0;
    struct sigaction action {};
    action.sa_handler = on_alarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the flock returns with EINTR
    sigaction(SIGALRM, &action, &saved_action_);
    // Once due it repeats each second, so that a signal landing just before the flock is
    // entered again cannot leave it waiting for good.
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(wait_s);
    timer.it_value.tv_usec = wait_s == 0 ? 1 : 0;
    timer.it_interval.tv_sec = 1;
    setitimer(ITIMER_REAL, &timer, &saved_timer_);
  }
  ~WaitTimer() {
    setitimer(ITIMER_REAL, &saved_timer_, nullptr);
    sigaction(SIGALRM, &saved_action_, nullptr);
  }
  WaitTimer(const WaitTimer&) = delete;
  WaitTimer& operator=(const WaitTimer&) = delete;

 private:
  struct sigaction saved_action_ {};
  itimerval saved_timer_{};
};

// Opens the archive without waiting (a pipe would wait for a writer), then blocking again.
Result<int> open_archive(const std::filesystem::path& target, int flags) {
  const int fd = ::open(target.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return SystemError{errno};
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The POSIX lock over the whole file, for the open file description: a write lock where
// the file is open for writing, else a read lock, which still keeps writers out.
int posix_lock(int fd, bool writable, int command) {
  struct flock whole {};
  whole.l_type = writable ? F_WRLCK : F_RDLCK;
  whole.l_whence = SEEK_SET;
  return ::fcntl(fd, command, &whole);
}

// Waits for the lock that try_lock takes, once on_wait has been told, until the timer says
// the time is up: held, or the error of the call that failed (EINTR: the time was up).
template <typename TryLock, typename WaitLock>
Status take_lock(TryLock try_lock, WaitLock wait_lock, std::optional<WaitTimer>& timer,
                 const std::function<void()>& on_wait, unsigned wait_s) {
  Status taken = try_lock();
  if (taken) return taken;
  const int error = taken.error().number;
  if (error != EWOULDBLOCK && error != EAGAIN && error != EACCES) return taken;
  if (!timer) {
    on_wait();
    timer.emplace(wait_s);
  }
  while (!(taken = wait_lock()) && taken.error().number == EINTR && wait_over == 0) {
  }
  return taken;
}

}  // namespace

ArchiveLock::~ArchiveLock() {
  if (fd_ >= 0) close(fd_);
}

ArchiveLock::ArchiveLock(ArchiveLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), writable_(other.writable_), status_(other.status_) {}

ArchiveLock& ArchiveLock::operator=(ArchiveLock&& other) noexcept {
  std::swap(fd_, other.fd_);
  std::swap(writable_, other.writable_);
  std::swap(status_, other.status_);
  return *this;
}

Result<void, Failure> ArchiveLock::acquire(const std::filesystem::path& target,
                                           std::string_view archive_dos,
                                           const std::function<void()>& on_wait, unsigned wait_s) {
  const auto not_a_file = [&] {
    return failure(Message::kArchiveNotAFile, {.archive = archive_dos});
  };
  std::optional<WaitTimer> timer;
  for (;;) {
    bool writable = true;
    Result<int> open_result = open_archive(target, O_RDWR);
    const auto read_only = [](int error) {
      return error == EACCES || error == EROFS || error == EPERM;
    };
    if (!open_result && read_only(open_result.error().number)) {
      writable = false;
      open_result = open_archive(target, O_RDONLY);
    }
    if (!open_result) {
      const int error = open_result.error().number;
      if (error == ENXIO) return not_a_file();  // a socket, or a lone pipe
      if (error == ENOENT) return {};
      return open_failure(error, archive_dos);
    }
    const int fd = *open_result;
    struct stat opened {};
    if (fstat(fd, &opened) == 0 && !S_ISREG(opened.st_mode) && !S_ISDIR(opened.st_mode)) {
      close(fd);
      return not_a_file();
    }
    Status status =
        take_lock([fd] { return status_of_call(flock(fd, LOCK_EX | LOCK_NB)); },
                  [fd] { return status_of_call(flock(fd, LOCK_EX)); }, timer, on_wait, wait_s);
    if (status) {
      status = take_lock(
          [fd, writable] { return status_of_call(posix_lock(fd, writable, F_OFD_SETLK)); },
          [fd, writable] { return status_of_call(posix_lock(fd, writable, F_OFD_SETLKW)); }, timer,
          on_wait, wait_s);
    }
    struct stat locked {};
    struct stat named {};
    if (!status) {
      close(fd);
      if (status.error().number == EINTR) {
        return failure(Message::kArchiveInUse, {.archive = archive_dos});
      }
      return open_failure(status.error().number, archive_dos);
    }
    if (const Status taken = status_of_call(fstat(fd, &locked)); !taken) {
      close(fd);
      return open_failure(taken.error().number, archive_dos);
    }
    if (lstat(target.c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
        named.st_ino == locked.st_ino) {
      fd_ = fd;
      writable_ = writable;
      status_ = locked;
      return {};
    }
    close(fd);  // replaced while waiting: lock what the name leads to now
  }
}

}  // namespace pkzip
