/*
 * Sends and receives one message with open descriptors travelling beside it as SCM_RIGHTS control
 * data. Both directions retry when a signal interrupts the call and report failure as an errno
 * value rather than raising.
 */
#include "dos/file_passing.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dos {

int send_with_files(int socket, const std::string& bytes, const std::vector<int>& files) {
  // iovec has no const form; sendmsg only reads through the pointer.
  iovec part{const_cast<char*>(bytes.data()), bytes.size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  std::vector<char> control(CMSG_SPACE(sizeof(int) * files.size()));
  if (!files.empty()) {
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int) * files.size());
    std::memcpy(CMSG_DATA(header), files.data(), sizeof(int) * files.size());
  }
  for (;;) {
    const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    if (sent == static_cast<ssize_t>(bytes.size())) return 0;
    if (sent >= 0) return EMSGSIZE;
    if (errno != EINTR) return errno;
  }
}

Received receive_with_files(int socket, char* buffer, std::size_t capacity, std::size_t max_files) {
  Received received;
  iovec part{buffer, capacity};
  std::vector<char> control(CMSG_SPACE(sizeof(int) * max_files));
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  message.msg_controllen = control.size();
  ssize_t got = 0;
  do {
    got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    received.error = errno;
    return received;
  }
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
       header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    // cmsg_len counts the header too, so that is taken off first: with a 16-byte header and 4-byte
    // descriptors, a length of 24 means two files.
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    const std::size_t start = received.files.size();
    received.files.resize(start + count);
    std::memcpy(received.files.data() + start, CMSG_DATA(header), sizeof(int) * count);
  }
  // An empty message without files also reads as 0 bytes, so it counts as the end too.
  received.ended = got == 0 && received.files.empty();
  received.size = static_cast<std::size_t>(got);
  // Descriptors that did arrive stay in files even with this error set, and the caller must still
  // close them.
  if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) received.error = EMSGSIZE;
  return received;
}

}  // namespace dos
