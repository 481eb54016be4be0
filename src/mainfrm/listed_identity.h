#pragma once
// The identity of an archive's file as List1 keeps it beside the archive's name: the
// device and the inode as the item's two numbers.

#include "dos/files.h"
#include "forms/control.h"

namespace mainfrm {

inline forms::ItemValue listed_identity(const dos::FileIdentity& identity) {
  return forms::ItemValue{identity.device, identity.inode};
}

}  // namespace mainfrm
