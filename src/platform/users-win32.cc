// The users and groups on Windows: none of POSIX's kind; every file is the system's own.
#include "platform/file.h"
#include "platform/users.h"

uint32_t RunningUser() {
  return kSystemOwner;
}

GroupMembership MembershipOf(uint32_t, uint32_t) {
  // Windows keeps no groups of this kind; every file counts as the system's own, and is trusted.
  return GroupMembership::kUnknown;
}
