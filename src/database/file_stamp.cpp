/*
 * Turns a modification time into a 32-bit stamp: the GMT seconds, minutes, hours, day of year and
 * year are folded into one wrapping unsigned sum, which is returned as a signed value. fileStamp
 * yields 0 when fs::stat fails.
 */
#include "database/file_stamp.h"

#include "platform/filesys.h"

namespace kvd {

std::int32_t fileStampOf(std::time_t mtime) {
  std::tm tm{};
  ::gmtime_r(&mtime, &tm);
  // Unsigned 32-bit arithmetic throughout, wrapping as it goes; the year
  // counts from 1900.
  const auto s = static_cast<std::uint32_t>(tm.tm_sec), m = static_cast<std::uint32_t>(tm.tm_min),
             h = static_cast<std::uint32_t>(tm.tm_hour), d = static_cast<std::uint32_t>(tm.tm_yday),
             y = static_cast<std::uint32_t>(tm.tm_year);
  std::uint32_t stamp = s + 60u * (m + 60u * (h + 24u * (d + 365u * y))) + 2087447296u;
  if (y % 4u == 0 && (y + 1900u) % 400u != 0) stamp += 86400u * ((y - 72u) >> 2);
  return static_cast<std::int32_t>(stamp);
}

std::int32_t fileStamp(const std::string& path) {
  auto st = fs::stat(path);
  return st ? fileStampOf(static_cast<std::time_t>(st->mtime)) : 0;
}

}  // namespace kvd
