// Size metrics of file and directory records, shared by the statistics and
// file reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "callgraph/items.h"

namespace kvd {

// The record that holds the names declared by option lists.
inline bool isPseudoFile(const FileRec& f) { return f.name.empty() && f.path == kPseudoFilePath; }

// A source file scanned in this run.
inline bool scannedInRun(const FileRec& f) { return (f.flags & kFilePass1) && !isPseudoFile(f); }

// Bytes outside comments. Comment bytes never exceed the size once the
// metrics are prepared; the guard keeps odd records from wrapping.
inline std::uint32_t codeSize(std::uint32_t size, std::uint32_t commentBytes) {
  return commentBytes < size ? size - commentBytes : 0;
}
inline std::uint32_t codeSize(const FileRec& f) { return codeSize(f.size, f.commentBytes); }

// A part of a whole as a percentage; a whole of 0 counts as 1.
inline double percentOf(std::uint64_t part, std::uint64_t whole) {
  return static_cast<double>(part) * 100.0 / static_cast<double>(whole ? whole : 1);
}

inline double codeRatio(const FileRec& f) { return percentOf(codeSize(f), f.size); }
inline double locRatio(const FileRec& f) { return percentOf(f.loc, f.lines); }

// The text in a column of exactly `width` characters: cut when longer,
// padded with blanks on the right when shorter.
inline std::string fitLeft(std::string_view text, std::size_t width) {
  std::string s(text.substr(0, width));
  s.append(width - s.size(), ' ');
  return s;
}

}  // namespace kvd
