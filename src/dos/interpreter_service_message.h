#pragma once
// The messages between this program and the interpreter's service (interpreter_service.h):
// a request to run the interpreter with an argv, an environment and open files at given
// numbers, and the reply with how the run ended. The files themselves travel beside a
// request, the working directory's first, then the others in the order of their numbers.
//
// A request, integers little-endian 32-bit:
//   "QRUN", argv count, environment count, file count, the file numbers,
//   then the argv and environment strings, each ended by a NUL byte.
// Before a run begins, the copy that runs it says so: "QBEG". A reply ends every request:
// "QEND", the wait status (as waitpid gives it), the errno of a run that did not start (0
// when it started); a request refused gets the reply alone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// How the service is started: the interpreter with this one argument, and its end of the
// socket at this file number.
inline constexpr const char* kServeSwitch = "/SERVE";
inline constexpr int kServiceSocket = 3;

struct ServiceRequest {
  std::vector<std::string> argv;
  std::vector<std::string> environment;
  std::vector<int> file_numbers;  // where each file beside the request goes in the run
};

struct ServiceReply {
  int wait_status = 0;
  int start_error = 0;
};

// The largest request taken; a larger one is not sent, and the run takes the usual start.
inline constexpr std::size_t kMaxServiceRequest = 128 * 1024;
// The most files beside one request (the host's own limit is 253).
inline constexpr std::size_t kMaxServiceFiles = 64;

std::string encode_request(const ServiceRequest& request);
// Nothing for bytes that are not one whole request (at most kMaxServiceFiles files, an argv
// of at least one string, no string missing its NUL).
std::optional<ServiceRequest> decode_request(std::string_view bytes);

std::string encode_started();
bool is_started(std::string_view bytes);

std::string encode_reply(const ServiceReply& reply);
std::optional<ServiceReply> decode_reply(std::string_view bytes);

}  // namespace dos
