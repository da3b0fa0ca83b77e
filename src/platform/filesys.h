// Files and directories as the engine sees them: directory search with
// wildcard patterns and attributes, file size and time, current directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvd::fs {

struct DirEntry {
  std::string name;
  bool directory = false;
  bool hidden = false;  // a name beginning with '.'
  bool system = false;  // devices, sockets, pipes: nothing to scan
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // seconds since the epoch
};

// Matches a name against a pattern of '*' (any run) and '?' (one character),
// byte-exact as the host file system compares names.
bool wildcardMatch(std::string_view pattern, std::string_view name);

// Lists the entries of directory `dir` (empty means the current directory)
// whose names match `pattern`, sorted by name so that the same tree always
// gives the same order. "." and ".." are never returned. A directory that
// cannot be read gives an empty list. Symbolic links are reported as what
// they point at, except that a link to a directory is marked `system` so that
// subdirectory searches do not follow it.
std::vector<DirEntry> findFiles(const std::string& dir, std::string_view pattern);

// Attributes of one path; nothing when it does not exist.
std::optional<DirEntry> stat(const std::string& path);

std::string currentDirectory();
bool changeDirectory(const std::string& dir);

// The host's text for the last system error (errno).
std::string systemErrorText(int err);

}  // namespace kvd::fs
