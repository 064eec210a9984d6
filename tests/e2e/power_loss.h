// What a power loss can leave of a traced run on the disk: from the system calls of the run (see
// call_trace.h), every state of a model of the disk at each point of the run. A write reaches the
// disk only at its file's fdatasync (a truncation too), a creation, removal or rename of a name
// only at its directory's fsync; until then a power loss may leave any of the write's 512-byte
// sectors old or new, the file's new size with no data in it, its old length and data, or the name
// as it was. A flush of the file system (syncfs) brings every file's data to the disk, but no
// name.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "call_trace.h"

namespace kalvet_test {

// The kinds of state a power loss can leave, at each point of the run.
enum class PowerLoss {
  kPrefix,              // everything the run did up to the point reached the disk
  kTornSectors,         // of a file's unflushed writes, only some sectors (in any order); of
                        // an unflushed truncation, none
  kSizeBeforeData,      // a file's new size, but none of its unflushed data: zeros beyond
  kUnflushedDirectory,  // a creation or removal of a name not yet flushed in its directory: lost
};

inline const char* PowerLossName(PowerLoss kind) {
  constexpr const char* kNames[] = {"prefix", "torn sectors", "size before data",
                                    "unflushed directory"};
  return kNames[static_cast<int>(kind)];
}

// The files of the directory after a power loss: name to bytes; a name not there is no file.
using DiskFiles = std::map<std::string, std::string>;

struct PowerLossState {
  PowerLoss kind;
  size_t calls_made;  // the run's calls made before the power loss
  DiskFiles files;
};

namespace power_loss_detail {

constexpr int64_t kSector = 512;

struct ModelFile {
  std::string durable;  // the bytes on the disk
  std::string cached;   // the bytes the run sees
  bool durable_there = false;
  bool cached_there = false;
  std::set<int64_t> pending_sectors;  // sectors written since the last flush
  bool truncated = false;             // cut since the last flush
};

struct DirectoryOperation {
  enum Kind { kCreate, kRemove, kRename } kind;
  std::string name;      // of a rename: the name it gives
  std::string from;      // of a rename: the name it takes away
  ModelFile replaced{};  // of a rename: the file that had the name before
};

// The directory of a name as the run flushes it: the part before its last slash, or ".".
inline std::string DirectoryOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? "." : name.substr(0, slash);
}

struct Model {
  std::map<std::string, ModelFile> files;
  std::vector<DirectoryOperation> pending;  // since the directory's last flush

  void Apply(const TracedCall& call) {
    if (call.call == "open" && call.flags.find('c') != std::string::npos) {
      ModelFile& file = files[call.file];
      if (!file.cached_there) {
        file = ModelFile{file.durable, "", file.durable_there, true, {}};
        pending.push_back({DirectoryOperation::kCreate, call.file, "", {}});
      }
    } else if (call.call == "write") {
      ModelFile& file = files[call.file];
      const auto end = static_cast<size_t>(call.offset) + call.bytes.size();
      if (file.cached.size() < end) file.cached.resize(end, '\0');
      file.cached.replace(static_cast<size_t>(call.offset), call.bytes.size(), call.bytes);
      for (int64_t sector = call.offset / kSector; sector * kSector < static_cast<int64_t>(end);
           ++sector) {
        file.pending_sectors.insert(sector);
      }
    } else if (call.call == "fdatasync") {
      ModelFile& file = files[call.file];
      file.durable = file.cached;
      file.pending_sectors.clear();
      file.truncated = false;
    } else if (call.call == "ftruncate") {
      ModelFile& file = files[call.file];
      file.cached.resize(static_cast<size_t>(call.offset), '\0');
      file.truncated = true;
    } else if (call.call == "syncfs") {
      // Every file's data; the names wait for their directory's flush.
      for (auto& [name, file] : files) {
        file.durable = file.cached;
        file.pending_sectors.clear();
        file.truncated = false;
      }
    } else if (call.call == "fsync") {
      // The operations on the names of the directory flushed; those of others stay pending.
      std::vector<DirectoryOperation> others;
      for (const DirectoryOperation& operation : pending) {
        if (DirectoryOf(operation.name) != call.file) {
          others.push_back(operation);
        } else if (operation.kind == DirectoryOperation::kRename) {
          files[operation.name].durable_there = true;
          files[operation.from].durable_there = false;
        } else {
          files[operation.name].durable_there = operation.kind == DirectoryOperation::kCreate;
        }
      }
      pending = others;
    } else if (call.call == "unlink") {
      files[call.file].cached_there = false;
      pending.push_back({DirectoryOperation::kRemove, call.file, "", {}});
    } else if (call.call == "rename") {
      const ModelFile replaced = files[call.target];
      files[call.target] = files[call.file];
      files[call.file] = ModelFile{};
      pending.push_back({DirectoryOperation::kRename, call.target, call.file, replaced});
    }
  }

  // What the run sees, as if all of it had reached the disk.
  DiskFiles Seen() const {
    DiskFiles seen;
    for (const auto& [name, file] : files) {
      if (file.cached_there) seen[name] = file.cached;
    }
    return seen;
  }
};

// The file's bytes when only the pending sectors in reached got to the disk; its size the new one
// where size_reached (zeros where no data got there), else as far as the data reached.
inline std::string PartlyWritten(const ModelFile& file, const std::set<int64_t>& reached,
                                 bool size_reached) {
  std::string bytes = file.durable;
  const auto cached_size = static_cast<int64_t>(file.cached.size());
  int64_t size = static_cast<int64_t>(bytes.size());
  for (const int64_t sector : reached) {
    size = std::max(size, std::min(cached_size, (sector + 1) * kSector));
  }
  if (size_reached) size = std::max(size, cached_size);
  bytes.resize(static_cast<size_t>(size), '\0');
  for (const int64_t sector : reached) {
    const int64_t from = sector * kSector;
    const int64_t to = std::min(cached_size, from + kSector);
    if (from < to) {
      bytes.replace(static_cast<size_t>(from), static_cast<size_t>(to - from),
                    file.cached.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
    }
  }
  return bytes;
}

}  // namespace power_loss_detail

// Calls visit with every state of the kinds given that a power loss at any point of the traced run
// can leave of the files it started with; each state once for each kind that gives it.
template <typename Visit>
void ForEachPowerLossState(const DiskFiles& before, const std::vector<TracedCall>& calls,
                           const std::vector<PowerLoss>& kinds, Visit visit) {
  using namespace power_loss_detail;
  Model model;
  for (const auto& [name, bytes] : before) model.files[name] = {bytes, bytes, true, true, {}};
  // The states given so far, by a digest of their files: the files themselves would make the test
  // process large, and every run of the program forks it.
  std::map<PowerLoss, std::set<std::string>> seen;
  const auto add = [&](PowerLoss kind, size_t made, const DiskFiles& files) {
    std::string digest;
    for (const auto& [name, bytes] : files) {
      digest += name + ":" + std::to_string(bytes.size()) + ":" +
                std::to_string(std::hash<std::string>{}(bytes)) + ";";
    }
    if (seen[kind].insert(digest).second) visit(PowerLossState{kind, made, files});
  };
  for (size_t made = 0; made <= calls.size(); ++made) {
    if (made > 0) model.Apply(calls[made - 1]);
    const DiskFiles prefix = model.Seen();
    for (const PowerLoss kind : kinds) {
      switch (kind) {
        case PowerLoss::kPrefix:
          add(kind, made, prefix);
          break;
        case PowerLoss::kTornSectors:
        case PowerLoss::kSizeBeforeData:
          for (const auto& [name, file] : model.files) {
            if (kind == PowerLoss::kTornSectors && file.truncated && file.cached_there) {
              DiskFiles files = prefix;
              files[name] = file.durable;
              add(kind, made, files);
            }
            if (file.pending_sectors.empty() || !file.cached_there) continue;
            const std::vector<int64_t> sectors(file.pending_sectors.begin(),
                                               file.pending_sectors.end());
            if (kind == PowerLoss::kSizeBeforeData) {
              DiskFiles files = prefix;
              files[name] = PartlyWritten(file, {}, true);
              add(kind, made, files);
              continue;
            }
            EXPECT_LE(sectors.size(), 16u) << name << ": too many sectors to tear";
            for (uint32_t mask = 0; mask + 1 < (1u << sectors.size()); ++mask) {
              std::set<int64_t> reached;
              for (size_t i = 0; i < sectors.size(); ++i) {
                if (mask & (1u << i)) reached.insert(sectors[i]);
              }
              DiskFiles files = prefix;
              files[name] = PartlyWritten(file, reached, false);
              add(kind, made, files);
            }
          }
          break;
        case PowerLoss::kUnflushedDirectory:
          for (uint32_t mask = 1; mask < (1u << model.pending.size()); ++mask) {
            DiskFiles files = prefix;
            // Latest first, so that a name's creation lost after its rename is lost with it.
            for (size_t i = model.pending.size(); i-- > 0;) {
              if ((mask & (1u << i)) == 0) continue;
              const DirectoryOperation& operation = model.pending[i];
              const ModelFile& file = model.files.at(operation.name);
              if (operation.kind == DirectoryOperation::kCreate) {
                files.erase(operation.name);
              } else if (operation.kind == DirectoryOperation::kRemove) {
                files[operation.name] = file.durable;
              } else {
                files[operation.from] = file.durable;
                if (operation.replaced.durable_there) {
                  files[operation.name] = operation.replaced.durable;
                } else {
                  files.erase(operation.name);
                }
              }
            }
            add(kind, made, files);
          }
          break;
      }
    }
  }
}

// Makes the directory hold exactly the files of the state (beside files not named in either).
inline void SetDiskFiles(const std::string& dir, const DiskFiles& files,
                         const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    const auto found = files.find(name);
    if (found == files.end()) {
      unlink(path.c_str());
    } else {
      ASSERT_TRUE(WriteFileBytes(path, found->second)) << path;
    }
  }
}

}  // namespace kalvet_test
