// The users and groups on POSIX: the effective user, and the user and group database.
#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "platform/users.h"

uint32_t RunningUser() {
  return static_cast<uint32_t>(geteuid());
}

GroupMembership MembershipOf(uint32_t user, uint32_t group) {
#ifdef KALVET_STATIC
  // A static program has no name service to ask: the users and groups of the system are not known.
  static_cast<void>(user);
  static_cast<void>(group);
  return GroupMembership::kUnknown;
#else
  errno = 0;
  const struct passwd* entry = getpwuid(static_cast<uid_t>(user));
  if (entry == nullptr) return errno == 0 ? GroupMembership::kNotMember : GroupMembership::kUnknown;
  if (static_cast<uint32_t>(entry->pw_gid) == group) return GroupMembership::kMember;
  // The name is the user's as the database holds it: the group lists members by name.
  char user_name[256];
  snprintf(user_name, sizeof user_name, "%s", entry->pw_name);
  errno = 0;
  const struct group* members = getgrgid(static_cast<gid_t>(group));
  if (members == nullptr)
    return errno == 0 ? GroupMembership::kNotMember : GroupMembership::kUnknown;
  for (char* const* member = members->gr_mem; *member != nullptr; ++member) {
    if (strcmp(*member, user_name) == 0) return GroupMembership::kMember;
  }
  return GroupMembership::kNotMember;
#endif
}
