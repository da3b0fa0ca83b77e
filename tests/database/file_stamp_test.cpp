#include "database/file_stamp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include "support/temp_dir.h"

namespace kvd {
namespace {

std::time_t gmt(int year, int mon, int day, int h, int m, int s) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = mon - 1;
  tm.tm_mday = day;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  return ::timegm(&tm);
}

TEST(FileStampTest, StampsFromGmtTime) {
  // 2024 is counted as 124: 86400 * ((124 - 72) >> 2) is added in its leap year.
  EXPECT_EQ(fileStampOf(gmt(2024, 3, 1, 12, 34, 56)), 1709296496);
  // 2023 adds nothing: s + 60 * (m + 60 * (h + 24 * (d + 365 * 123))) + 2087447296,
  // wrapped to 32 bits: 1,672,531,200 for the first second of the year.
  EXPECT_EQ(fileStampOf(gmt(2023, 1, 1, 0, 0, 0)), static_cast<std::int32_t>((365u * 123u * 86400u) + 2087447296u));
}

TEST(FileStampTest, StampOfFileAndMissingFile) {
  test::TempDir dir;
  std::string f = dir.write("a.lsp", "x");
  struct utimbuf times{};
  times.actime = times.modtime = gmt(2024, 3, 1, 12, 34, 56);
  ASSERT_EQ(::utime(f.c_str(), &times), 0);
  EXPECT_EQ(fileStamp(f), 1709296496);
  EXPECT_EQ(fileStamp(dir.path().string() + "/missing.lsp"), 0);
}

}  // namespace
}  // namespace kvd
