/*
 * Turns requests, start notices and replies into byte strings and back. The encoders write a
 * four-byte tag and then the fields in a fixed order; the decoders take them off the front in that
 * same order through a Reader, so both sides must change together. A decoder gives nothing unless
 * the bytes match to the last one.
 */
#include "dos/interpreter_service_message.h"

#include <string_view>

namespace dos {

namespace {

constexpr std::string_view kRequestTag = "QRUN";
constexpr std::string_view kReplyTag = "QEND";
constexpr std::string_view kStartedTag = "QBEG";

// Shifting puts the low byte first whatever the host's own byte order: 258 goes out as 02 01 00
// 00.
void put_number(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
}

// Holds only a view, so the bytes must outlive it. A take that fails leaves the position where it
// was.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool tag(std::string_view expected) {
    if (!bytes_.starts_with(expected)) return false;
    bytes_.remove_prefix(expected.size());
    return true;
  }

  std::optional<std::uint32_t> number() {
    if (bytes_.size() < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
      // Goes from the highest byte down, so 02 01 00 00 gives 258. Without the unsigned cast, a
      // byte above 0x7f could sign-extend over the bits already gathered.
      value = value << 8 | static_cast<unsigned char>(bytes_[static_cast<std::size_t>(i)]);
    }
    bytes_.remove_prefix(4);
    return value;
  }

  // A lone NUL gives an empty string, which differs from nothing, the result when no NUL is left.
  std::optional<std::string> text() {
    const std::size_t end = bytes_.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    std::string value(bytes_.substr(0, end));
    bytes_.remove_prefix(end + 1);
    return value;
  }

  bool done() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

bool read_texts(Reader& reader, std::uint32_t count, std::vector<std::string>& out) {
  for (std::uint32_t i = 0; i < count; ++i) {
    std::optional<std::string> value = reader.text();
    if (!value) return false;
    out.push_back(std::move(*value));
  }
  return true;
}

}  // namespace

std::string encode_request(const ServiceRequest& request) {
  std::string out(kRequestTag);
  put_number(out, static_cast<std::uint32_t>(request.argv.size()));
  put_number(out, static_cast<std::uint32_t>(request.environment.size()));
  put_number(out, static_cast<std::uint32_t>(request.file_numbers.size()));
  for (const int number : request.file_numbers) put_number(out, static_cast<std::uint32_t>(number));
  // The strings must hold no NUL of their own, as the reader would end them there.
  for (const auto* strings : {&request.argv, &request.environment}) {
    for (const std::string& value : *strings) {
      out += value;
      out.push_back('\0');
    }
  }
  return out;
}

std::optional<ServiceRequest> decode_request(std::string_view bytes) {
  Reader reader(bytes);
  if (!reader.tag(kRequestTag)) return std::nullopt;
  const auto argc = reader.number();
  const auto envc = reader.number();
  const auto files = reader.number();
  // Each string takes at least its NUL, so a count above the message's size cannot be true and is
  // refused before any loop runs on it.
  if (!argc || !envc || !files || *argc == 0 || *files > kMaxServiceFiles || *argc > bytes.size() ||
      *envc > bytes.size()) {
    return std::nullopt;
  }
  ServiceRequest request;
  for (std::uint32_t i = 0; i < *files; ++i) {
    const auto number = reader.number();
    if (!number || *number > 0x7fffffffU) return std::nullopt;
    request.file_numbers.push_back(static_cast<int>(*number));
  }
  if (!read_texts(reader, *argc, request.argv) || !read_texts(reader, *envc, request.environment) ||
      !reader.done()) {
    return std::nullopt;
  }
  return request;
}

std::string encode_started() {
  return std::string(kStartedTag);
}

bool is_started(std::string_view bytes) {
  return bytes == kStartedTag;
}

std::string encode_reply(const ServiceReply& reply) {
  std::string out(kReplyTag);
  // Negative values survive the trip: -1 travels as 0xffffffff and decode_reply casts it back to
  // -1.
  put_number(out, static_cast<std::uint32_t>(reply.wait_status));
  put_number(out, static_cast<std::uint32_t>(reply.start_error));
  return out;
}

std::optional<ServiceReply> decode_reply(std::string_view bytes) {
  Reader reader(bytes);
  if (!reader.tag(kReplyTag)) return std::nullopt;
  const auto status = reader.number();
  const auto error = reader.number();
  if (!status || !error || !reader.done()) return std::nullopt;
  return ServiceReply{static_cast<int>(*status), static_cast<int>(*error)};
}

}  // namespace dos
