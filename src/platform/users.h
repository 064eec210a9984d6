// The users and groups that the system knows: who the run acts as, and who belongs to a group.
#pragma once

#include <cstdint>

// The user that the run's file operations act as: the effective user; kSystemOwner on Windows.
uint32_t RunningUser();
// Whether the user belongs to the group, as the system's user and group database says: the group
// of the user's own entry, or the group's list of members. Where that cannot be known (no name
// service, as in the static build; Windows, which keeps no groups), kUnknown.
enum class GroupMembership { kMember, kNotMember, kUnknown };
GroupMembership MembershipOf(uint32_t user, uint32_t group);
