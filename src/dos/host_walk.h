#pragma once
// Walking host paths one component at a time, each from the folder before it held open, as
// every program of the project does (the file services, the search's folders, COMMAND.COM
// and PKZIP.EXE all come here through the path mapping). Nothing is resolved by the host
// in one go, so no link is followed that the rule below does not allow, and a path of any
// length can be walked.
//
// The link rule, the same whatever the kernel's own protected-link settings say: a symbolic
// link met on the way is followed only when it belongs to the running user, to root or to
// the owner of the folder that holds it, or when nobody but that folder's owner may write
// the folder. Any other link refuses the operation (TrustRefusal), naming the link and its
// owner. At most 40 links are followed in one walk, as the kernel does.
//
// The file rule: in a folder that others may write, sticky or not, only files of the
// running user's own are acted on (require_own_file).

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "dos/error.h"

namespace dos {

// An open host descriptor, closed when the object goes.
class HostFd {
 public:
  HostFd() = default;
  explicit HostFd(int fd) : fd_(fd) {}
  HostFd(HostFd&& other) noexcept;
  HostFd& operator=(HostFd&& other) noexcept;
  HostFd(const HostFd&) = delete;
  HostFd& operator=(const HostFd&) = delete;
  ~HostFd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A name for the folder open at fd that calls taking a path accept ("/proc/self/fd/N"),
// however long the folder's own path is.
std::filesystem::path descriptor_path(int fd);

// Whether users other than the owner and the group may write a folder, sticky or not.
bool open_to_others(const struct stat& folder);

// The link rule above, for a link and the folder that holds it.
bool may_follow_link(const struct stat& link, const struct stat& folder);

// A refusal by the link rule or the file rule. To the handlers it is 75 "Path/File access
// error"; sentence() says what was refused and why, with the host path made printable.
class TrustRefusal : public RuntimeError {
 public:
  explicit TrustRefusal(std::string sentence);
  const std::string& sentence() const { return sentence_; }

 private:
  std::string sentence_;
};

// "user nobody", or "user 4242" for an owner without a name.
std::string owner_name(uid_t owner);

// The last component of a walked path: its folder, open, and its host name in it ("." for
// the folder itself), with the host path as walked for messages.
struct HostPlace {
  HostFd folder;
  std::string name;
  std::filesystem::path shown;
};

// Opens the host folder at path (absolute, or relative to the working directory) one
// component at a time. Raises 76 when a component is missing or no folder, the host error
// of any other failure, and TrustRefusal for a link the rule does not follow.
HostFd open_host_folder(const std::filesystem::path& path);

// Opens the open folder's entry name when it is a folder itself, not a link; an invalid
// descriptor otherwise, with errno saying why (ENOENT: no entry of that name; ENOTDIR: a
// link, or no folder).
HostFd open_plain_folder(const HostFd& folder, const std::string& name);

// Steps from the open folder into its entry name, which must lead to a folder; shown is
// the entry's host path for messages. Raises as open_host_folder does.
HostFd enter_folder(const HostFd& folder, const std::string& name,
                    const std::filesystem::path& shown);

// While the place's name is a symbolic link, checks it by the rule and moves the place to
// where it leads (a missing target is left as the place: creating it creates the target).
// Raises TrustRefusal for a link the rule does not follow and 76 after too many links.
void follow_last_links(HostPlace& place);

// The file rule: raises TrustRefusal when the folder may be written by others and the file,
// whose status is given, is not the running user's. what names the file in the sentence.
void require_own_file(const HostFd& folder, const struct stat& file, const std::string& what);

}  // namespace dos
