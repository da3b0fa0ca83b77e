/*
 * Wraps the POSIX directory, stat and working-directory calls in the DirEntry form. findFiles
 * reads a directory with readdir, keeps the names that wildcardMatch accepts, takes each entry's
 * attributes through lstat and then stat for links, and sorts the result by name. stat and
 * findFiles share one attribute mapping through fromStat.
 */
#include "platform/filesys.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kvd::fs {

// On a mismatch the last '*' is retried swallowing one more name byte. Example: 'a*c' against
// 'abc': 'a' matches; '*' records p=1, n=1; 'c' fails on 'b', so n becomes 2; 'c' then matches and
// the pattern is used up, giving true.
bool wildcardMatch(std::string_view pattern, std::string_view name) {
  // Iterative matcher with a single back-tracking point for the last '*'.
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars match the empty rest, while any other leftover pattern byte fails, so 'ab?'
  // does not match 'ab'.
  return p == pattern.size();
}

namespace {

DirEntry fromStat(std::string_view name, const struct ::stat& st, bool isLink) {
  DirEntry e;
  e.name.assign(name);
  e.hidden = !e.name.empty() && e.name[0] == '.';
  e.directory = S_ISDIR(st.st_mode);
  // st is always the followed stat, so a link never shows here as a link, only through isLink.
  e.system = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
  if (isLink && e.directory) e.system = true;
  e.size = static_cast<std::uint64_t>(st.st_size);
  e.mtime = static_cast<std::int64_t>(st.st_mtime);
  return e;
}

}  // namespace

std::vector<DirEntry> findFiles(const std::string& dir, std::string_view pattern) {
  std::vector<DirEntry> out;
  // An empty dir reads '.', and a slash is added only when missing, so 'src' and 'src/' give the
  // same full paths.
  std::string base = dir.empty() ? std::string(".") : dir;
  DIR* d = ::opendir(base.c_str());
  if (!d) return out;
  std::string prefix = base;
  if (prefix.back() != '/') prefix += '/';
  while (dirent* de = ::readdir(d)) {
    std::string name = de->d_name;
    if (name == "." || name == "..") continue;
    if (!wildcardMatch(pattern, name)) continue;
    std::string full = prefix + name;
    struct ::stat lst{};
    // Entries that vanish between readdir and lstat are skipped rather than failing the whole
    // listing.
    if (::lstat(full.c_str(), &lst) != 0) continue;
    bool isLink = S_ISLNK(lst.st_mode);
    struct ::stat st = lst;
    if (isLink && ::stat(full.c_str(), &st) != 0) continue;  // dangling link
    out.push_back(fromStat(name, st, isLink));
  }
  ::closedir(d);
  // readdir returns entries in no set order, hence the byte-wise sort on name.
  std::sort(out.begin(), out.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

std::optional<DirEntry> stat(const std::string& path) {
  struct ::stat st{};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  std::string name = path;
  // A trailing slash, as in 'dir/', keeps the whole path as the name.
  auto slash = name.find_last_of('/');
  if (slash != std::string::npos && slash + 1 < name.size()) name = name.substr(slash + 1);
  return fromStat(name, st, false);
}

std::string currentDirectory() {
  std::string buf(4096, '\0');
  // getcwd fails for a path of 4096 bytes or more, which yields an empty string.
  if (!::getcwd(buf.data(), buf.size())) return std::string();
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

bool changeDirectory(const std::string& dir) { return ::chdir(dir.c_str()) == 0; }

std::string systemErrorText(int err) { return std::strerror(err); }

}  // namespace kvd::fs
