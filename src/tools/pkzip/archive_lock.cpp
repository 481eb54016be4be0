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

}  // namespace

ArchiveLock::~ArchiveLock() {
  if (fd_ >= 0) close(fd_);
}

ArchiveLock::ArchiveLock(ArchiveLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), writable_(other.writable_) {}

ArchiveLock& ArchiveLock::operator=(ArchiveLock&& other) noexcept {
  std::swap(fd_, other.fd_);
  std::swap(writable_, other.writable_);
  return *this;
}

LockResult ArchiveLock::acquire(const std::filesystem::path& target,
                                const std::function<void()>& on_wait, unsigned wait_s) {
  std::optional<WaitTimer> timer;
  for (;;) {
    bool writable = true;
    int fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      writable = false;
      fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) return errno == ENOENT ? LockResult::kLocked : LockResult::kFailed;
    int status = flock(fd, LOCK_EX | LOCK_NB);
    if (status != 0 && errno == EWOULDBLOCK) {
      if (!timer) {
        on_wait();
        timer.emplace(wait_s);
      }
      while ((status = flock(fd, LOCK_EX)) != 0 && errno == EINTR && wait_over == 0) {
      }
      if (status != 0 && errno == EINTR) {
        close(fd);
        return LockResult::kInUse;
      }
    }
    struct stat locked {};
    struct stat named {};
    if (status != 0 || fstat(fd, &locked) != 0) {
      const int error = errno;
      close(fd);
      errno = error;
      return LockResult::kFailed;
    }
    if (lstat(target.c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
        named.st_ino == locked.st_ino) {
      fd_ = fd;
      writable_ = writable;
      return LockResult::kLocked;
    }
    close(fd);  // replaced while waiting: lock what the name leads to now
  }
}

}  // namespace pkzip
