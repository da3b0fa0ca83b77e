// The processed summary line and the file information with the closing
// statistics at the end of the listing.
#include "callgraph/statistics.h"

#include <gtest/gtest.h>

#include "callgraph/reports.h"
#include "callgraph/stats_fixture.h"

namespace kvd::test {
namespace {

using StatisticsTest = StatsTest;

TEST_F(StatisticsTest, SummaryCountsOnlyFilesScannedInThisRun) {
  scannedFile("/src/a/one.lsp", 1000, 250, 11, 10);
  scannedFile("/src/b/two.lsp", 400, 0, 20, 20);
  run.tables.findFile("/src/c/missing.lsp");  // named but never scanned
  run.tables.addName("ext", kStExternal);     // creates the pseudo file
  printAnalysisSummary(run);
  EXPECT_EQ(host.screenText, "2 source files with 1400 bytes and 31 lines processed\n");
}

TEST_F(StatisticsTest, SummaryOfOneFileIsSingular) {
  scannedFile("/src/a/one.lsp", 7, 0, 1, 1);
  printAnalysisSummary(run);
  EXPECT_EQ(host.screenText, "1 source file with 7 bytes and 1 lines processed\n");
}

// Two scanned files: one with 1000 bytes of which 250 are comment and an
// empty last line (10 of 11 lines hold code), one whose every line holds
// code and which redefines a function. Records that were not scanned and the
// pseudo file stay out.
TEST_F(StatisticsTest, FileInformationAndClosingStatistics) {
  FileRec* one = scannedFile("/src/a/one.lsp", 1000, 250, 11, 10, 2);
  FileRec* two = scannedFile("/src/b/longername_file.lsp", 400, 0, 20, 20, 1, 1);
  run.tables.findFile("/src/c/missing.lsp");
  run.tables.addName("ext", kStExternal);
  NameEntry* f = define("f", one, 1);
  define("g", one, 5);
  define("h", two, 1);
  f->flags |= kStMultiDefined;  // f was defined again in longername_file.lsp
  prepareTables();
  prepareFileMetrics(run);
  openListing();
  writeStatisticsPart(run);
  std::string text = closeListing();

  // The name column is as wide as the longest scanned file name (19).
  std::string expected =
      titled("FILE INFORMATION", 1, 1) +
      "\nFILE                    SIZE         LINES         <PATH>   (CODE SIZE, CODE RATIO, LOC, LOC RATIO)"
      "\nlongername_file.lsp:     400 bytes,     20 lines,   1 (+1) functions </src/b/> (400, 100.00 %, 20, 100.00 %)"
      "\none.lsp            :    1000 bytes,     11 lines,   2 functions </src/a/> (750, 75.00 %, 10, 90.91 %)"
      "\n\nTOTAL              :    1400 bytes,     31 lines,   3 (+1) functions in 2 of 2 files\n\n"
      "source files: 2, 1400 bytes, 31 lines\n"
      "total number of functions defined: 4 (3+1)\n"
      "with 1 multiple definitions of 1 functions at 2 (1+1) places\n"
      "program code: 1150 bytes, program comment: 250 bytes\n"
      "total average program code/filesize ratio 0.821\n"
      "total LOC: 30, average LOC ratio: 0.955\n"
      "see exact file values above: ... (code bytes, code/filesize ratio)\n"
      "\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(host.screenText, "writing file information\n");
}

// Zero size and zero lines divide by 1; the name column is at least 12 wide.
TEST_F(StatisticsTest, EmptyFileNeverDividesByZero) {
  scannedFile("/e/empty.lsp", 0, 0, 0, 0);
  prepareTables();
  prepareFileMetrics(run);
  openListing();
  writeStatisticsPart(run);
  std::string expected =
      titled("FILE INFORMATION", 1, 1) +
      "\nFILE             SIZE         LINES         <PATH>   (CODE SIZE, CODE RATIO, LOC, LOC RATIO)"
      "\nempty.lsp   :       0 bytes,      0 lines,   0 functions </e/> (0, 0.00 %, 0, 0.00 %)"
      "\n\nTOTAL       :       0 bytes,      0 lines,   0 functions in 0 of 1 files\n\n"
      "source files: 1, 0 bytes, 0 lines\n"
      "total number of functions defined: 0\n"
      "program code: 0 bytes, program comment: 0 bytes\n"
      "total average program code/filesize ratio 1.000\n"
      "total LOC: 0, average LOC ratio: 0.000\n"
      "see exact file values above: ... (code bytes, code/filesize ratio)\n"
      "\n";
  EXPECT_EQ(closeListing(), expected);
}

TEST_F(StatisticsTest, NothingWithoutAnOpenListing) {
  scannedFile("/e/one.lsp", 10, 0, 2, 1);
  writeStatisticsPart(run);
  EXPECT_EQ(host.screenText, "");
}

}  // namespace
}  // namespace kvd::test
