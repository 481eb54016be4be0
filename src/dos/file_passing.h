#pragma once
// One message over a local packet socket with open files beside it.

#include <cstddef>
#include <string>
#include <vector>

namespace dos {

// Sends bytes with files (their descriptors stay open here). The errno of a failed send, 0.
int send_with_files(int socket, const std::string& bytes, const std::vector<int>& files);

struct Received {
  int error = 0;           // errno of a failed receive; EMSGSIZE for a message or files cut short
  bool ended = false;      // the other end closed the socket
  std::size_t size = 0;    // of the message, in the caller's buffer
  std::vector<int> files;  // open here, close-on-exec, the caller's to close
};

// Waits for one message into buffer, of at most capacity bytes, with at most max_files files
// beside it. The buffer is the caller's, so that one kept for every message is written only
// as far as each message goes.
Received receive_with_files(int socket, char* buffer, std::size_t capacity, std::size_t max_files);

}  // namespace dos
