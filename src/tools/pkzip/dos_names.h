#pragma once
// The one boundary between the archiver and the DOS layer's names. The DOS layer reports a
// name it cannot resolve by a throw (dos/error.h, dos/host_walk.h); the archiver calls it only
// through dos_names, which takes each throw as a NameRefusal, a result like any other, so that
// no throw goes further into the archiver.

#include <string>
#include <utility>

#include "dos/error.h"
#include "dos/host_walk.h"
#include "tools/pkzip/result.h"

namespace pkzip {

struct NameRefusal {
  int dos_error = 0;          // the DOS layer's run-time error (dos/error.h)
  bool foreign_link = false;  // a link another user made on the way, in a folder others write
  std::string sentence;       // for a foreign link: the DOS layer's words, naming link and owner
};

// What call gives, run against the DOS layer: its value, or the refusal the DOS layer threw.
template <typename Call>
auto dos_names(Call&& call) -> Result<decltype(std::forward<Call>(call)()), NameRefusal> {
  try {
    return std::forward<Call>(call)();
  } catch (const dos::TrustRefusal& refusal) {
    return NameRefusal{
        .dos_error = refusal.number(), .foreign_link = true, .sentence = refusal.sentence()};
  } catch (const dos::RuntimeError& error) {
    return NameRefusal{.dos_error = error.number(), .foreign_link = false, .sentence = {}};
  }
}

}  // namespace pkzip
