// File stamps: the value stored with each file record that tells whether a
// source file changed since it was analysed.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace kvd {

// The stamp of a modification time (seconds since the epoch), from its
// broken-down GMT time.
std::int32_t fileStampOf(std::time_t mtime);
// The stamp of a file; 0 when the file cannot be examined.
std::int32_t fileStamp(const std::string& path);

}  // namespace kvd
