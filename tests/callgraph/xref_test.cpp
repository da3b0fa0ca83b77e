// The cross-reference reports on hand-built graphs: totals, call statistics,
// caller-member list, call reference list and cross link list.
#include <gtest/gtest.h>

#include <string>

#include "callgraph/reports.h"
#include "callgraph/xref_support.h"

namespace kvd {
namespace {

using test::XrefFixture;

// A plain fixture for tests that build their own graph in the test body.
class XrefReportTest : public XrefFixture {};

// main calls f and g; f is defined twice (a.lsp and b.lsp), g nowhere.
class TotalsTest : public XrefFixture {
 protected:
  void SetUp() override {
    openListing();
    NameEntry* main = define("main", "/src/a.lsp", 1);
    NameEntry* f = define("f", "/src/a.lsp", 10);
    call(main, "f", 2);
    call(main, "g", 3);
    FileRec* b = at("/src/b.lsp", 7);
    // The multiple-definition data is set directly: the file's count, the flag, defCount 2 and the
    // extra place. The report prints these as "<2 * defined>" and the second place line.
    ++b->multiple;
    f->flags |= kStMultiDefined;
    f->defCount = 2;
    f->morePlaces.push_back({b, 7});
    // prepare() builds and sorts the index that number() and the reports read, so it has to come
    // first.
    prepare();
    // Numbers main 1, f 2 and g 3, and also raises totalReferences to 3, the figure the box
    // expects.
    number({"main", "f", "g"});
  }
  // The totals as counted from the setup: 3 definitions because f counts twice, 3 nodes (main, f,
  // g), 2 connections (main to f, main to g) and depth 1. Each figure is right-aligned in four
  // columns.
  static std::string box(const std::string& referenced) {
    auto line = [](const std::string& s) { return framed(s, 15) + "\n"; };
    return border() + "\n" + line("TOTAL NUMBER OF FUNCTIONS REFERENCED : " + referenced) +
           line("NUMBER OF FUNCTION DEFINITIONS       :    3") +
           line("NUMBER OF MULTIPLE DEFINED FUNCTIONS :    1 (at 2 places)") +
           line("NUMBER OF UNDEFINED FUNCTIONS        :    1") +
           line("DIRECTED CALL GRAPH WITH 3 NODES AND 2 CONNECTIONS") +
           line("MAXIMUM CALL PATH DEPTH              :    1") + border() + "\n\n";
  }
  // Places show only the file name while no file carries kFileShowPath.
  static std::string multiple() {
    return heading("MULTIPLE DEFINED FUNCTIONS") + "f() (2) <DC> <2 * defined>\n    <a.lsp, 10>\n    <b.lsp, 7>\n\n";
  }
};

TEST_F(TotalsTest, BoxAndMultiplyDefinedList) {
  writeTotals(run);
  EXPECT_EQ(listing(), box("   3") + multiple());
  // Only the multiply-defined list reports progress on the screen.
  EXPECT_EQ(host.screenText, "writing multiple defined functions\n");
  EXPECT_EQ(run.tables.multiDefinedNames, 1u);
}

TEST_F(TotalsTest, UndefinedListWithOptionU) {
  run.opt.undefinedList = true;
  // -u appends the undefined list after the multiple list, giving g's kind <C> and the place where
  // it was first found.
  writeTotals(run);
  EXPECT_EQ(listing(), box("   3") + multiple() + heading("UNDEFINED FUNCTIONS (option -u)") +
                           "g()  (3) <C> ...first found in <a.lsp, 3>\n\n");
  EXPECT_NE(host.screenText.find("writing undefined functions (option -u)\n"), std::string::npos);
}

TEST_F(TotalsTest, ReferencesWrittenMoreOftenShowSecondFigure) {
  // Five references against three numbered items adds the second figure; when both are 3, as in
  // the first test, only one figure shows.
  run.tables.totalReferences = 5;
  writeTotals(run);
  EXPECT_EQ(listing(), box("   3 (5)") + multiple());
}

// Short form suppresses writeTotals, and so does a graph with nothing numbered. Both calls
// together leave the listing empty.
TEST_F(TotalsTest, NothingWithShortFormOrWithoutNumbers) {
  run.opt.shortForm = true;
  writeTotals(run);
  run.opt.shortForm = false;
  for (NameEntry* e : run.tables.index()) e->item->xref = 0;
  run.tables.numberedItems = 0;
  writeTotals(run);
  EXPECT_EQ(listing(), "");
}

TEST_F(TotalsTest, FilesShowingPathsGivePathsInPlaces) {
  // kFileShowPath on every file turns the places in the multiple list into full paths.
  for (const auto& f : run.tables.files()) f->flags |= kFileShowPath;
  writeTotals(run);
  std::string text = listing();
  EXPECT_NE(text.find("\n    </src/a.lsp, 10>\n    </src/b.lsp, 7>\n\n"), std::string::npos) << text;
}

// The call statistics and the caller-member list on one graph: main calls f
// three times and itself once, f calls g (undefined), solo stands alone, and
// h is declared an alias of f.
class CallerMemberTest : public XrefFixture {
 protected:
  void SetUp() override {
    openListing();
    NameEntry* main = define("main", "/src/a.lsp", 1);
    NameEntry* f = define("f", "/src/a.lsp", 10);
    define("solo", "/src/a.lsp", 20);
    call(main, "f", 2);
    call(main, "f", 3);
    call(main, "f", 4);
    call(main, "main", 5);
    call(f, "g", 11);
    at("/src/a.lsp", 30);
    NameEntry* h = run.tables.addName("h", kStDeclared);
    run.tables.mergeAlias(h, f);
    prepare();
    // solo gets 4 although main sorts after it, so numbers follow this call order, not name order.
    number({"main", "f", "g", "solo"});
  }
};

TEST_F(CallerMemberTest, CallerMemberListWithCountsRecursionAndAlias) {
  run.opt.callersMembers = true;
  writeCallerMemberList(run);
  EXPECT_EQ(listing(), heading("FUNCTION CALLER-MEMBER LIST (option -Z[s])") +
                           "      main()  (1) <3>\n"
                           "f()  (2) <DC> </src/a.lsp, 10> <3 calls to, 1 calls from>\n"
                           "      g()  (3) <1>\n"
                           "\n"
                           "      f()  (2) <1>\n"
                           "g()  (3) <C> </src/a.lsp, 11> <1 calls to, 0 calls from>\n"
                           "      <no members>\n"
                           "\n"
                           "h()  ...relations shown at (2)\n"
                           "\n"
                           "      main()  (1) <1, recursion>\n"
                           "main()  (1) <DC> </src/a.lsp, 1> <1 calls to, 4 calls from>\n"
                           "      f()  (2) <3>\n"
                           "      main()  (1) <1, recursion>\n"
                           "\n"
                           "      <no callers>\n"
                           "solo()  (4) <D> </src/a.lsp, 20> <0 calls to, 0 calls from>\n"
                           "      <no members>\n"
                           "\n");
  EXPECT_EQ(host.screenText, "writing function caller-member list (option -Z[s])\n");
  // After the report, the three calls to f are folded into the first call, which carries 3. The
  // other two are marked -1, and the self call keeps its count of 1.
  const auto& calls = entry("main")->item->calls;
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].count, 3);
  EXPECT_EQ(calls[1].count, -1);
  EXPECT_EQ(calls[2].count, -1);
  EXPECT_EQ(calls[3].count, 1);
}

TEST_F(CallerMemberTest, SortedByCalledCountWithZs) {
  // -Zs orders entries by how often each one is called, ascending, with ties broken by name.
  run.opt.callersMembers = run.opt.callersMembersByCount = true;
  writeCallerMemberList(run);
  std::string text = listing();
  // solo 0 calls, then g and main with 1 (by name), then f with 3.
  auto at = [&](const char* line) { return text.find(line); };
  EXPECT_LT(at("\nsolo()  (4)"), at("\ng()  (3)"));
  EXPECT_LT(at("\ng()  (3)"), at("\nmain()  (1)"));
  EXPECT_LT(at("\nmain()  (1)"), at("\nf()  (2)"));
}

// The counts are calls to each function: f 3 from main, g 1 from f, main 1 from itself and solo 0.
// An alias line follows f.
TEST_F(CallerMemberTest, CallStatisticsWithAliasLines) {
  run.opt.callCounts = true;
  writeCallStatistics(run);
  EXPECT_EQ(listing(), heading("FUNCTION CALL STATISTICS (option -c[s])") +
                           "f()  (2) <DC> <3 calls>\n  alias: h()\n\n"
                           "g()  (3) <C> <1 calls>\n\n"
                           "main()  (1) <DC> <1 calls>\n\n"
                           "solo()  (4) <D> <0 calls>\n\n");
  EXPECT_EQ(host.screenText, "writing function call statistics (option -c[s])\n");
}

TEST_F(CallerMemberTest, CallerStatisticsSortedByCount) {
  run.opt.callCounts = run.opt.callCountsByCount = true;
  // With reverse and by-count both set, the same data becomes the caller statistics, with its own
  // heading, "callers" wording and progress line. It is ordered by count, then by name.
  run.opt.reverse = true;
  writeCallStatistics(run);
  EXPECT_EQ(listing(), heading("FUNCTION CALLER STATISTICS (option -c[s])") +
                           "solo()  (4) <D> <0 callers>\n\n"
                           "g()  (3) <C> <1 callers>\n\n"
                           "main()  (1) <DC> <1 callers>\n\n"
                           "f()  (2) <DC> <3 callers>\n  alias: h()\n\n");
  EXPECT_EQ(host.screenText, "writing function caller statistics (option -c[s])\n");
}

// g is called but never numbered, so it shows as (0) and appears only once allFunctions is set.
// Both writes land in the one listing, each with its own heading.
TEST_F(XrefReportTest, CallStatisticsListUnnumberedItemsOnlyWithA) {
  openListing();
  NameEntry* f = define("f", "/src/a.lsp", 1);
  call(f, "g", 2);
  prepare();
  number({"f"});
  run.opt.callCounts = true;
  writeCallStatistics(run);
  run.opt.allFunctions = true;
  writeCallStatistics(run);
  std::string head = heading("FUNCTION CALL STATISTICS (option -c[s])");
  EXPECT_EQ(listing(), head + "f()  (1) <D> <0 calls>\n\n" + head + "f()  (1) <D> <0 calls>\n\ng()  (0) <C> <1 calls>\n\n");
}

// With no numbered item, neither report writes a heading or a progress line.
TEST_F(XrefReportTest, ReportsWriteNothingWhenNothingIsNumbered) {
  openListing();
  define("f", "/src/a.lsp", 1);
  prepare();
  run.opt.callCounts = run.opt.callersMembers = true;
  writeCallStatistics(run);
  writeCallerMemberList(run);
  EXPECT_EQ(listing(), "");
  EXPECT_EQ(host.screenText, "");
}

// The call reference list: g is called 20 times from main (a.lsp) and once
// from k (b.lsp); each call line number takes five characters.
TEST_F(XrefReportTest, CallReferenceListBreaksLinesAfter77Characters) {
  openListing();
  NameEntry* main = define("main", "/src/a.lsp", 1);
  NameEntry* k = define("k", "/src/b.lsp", 4);
  for (std::uint32_t line = 1001; line <= 1020; ++line) call(main, "g", line);
  call(k, "g", 5);
  call(k, "main", 6);
  at("/src/b.lsp", 50);
  // alias shares main's item. In the name-sorted list alias comes first and carries the
  // references, while main only points back to (3).
  run.tables.mergeAlias(run.tables.addName("alias", kStDeclared), main);
  prepare();
  // Numbers follow this order, not names: k 1, g 2, main 3.
  number({"k", "g", "main"});
  run.opt.callFileRef = true;
  // Reference lines read "[file index]: lines", with indexes taken from the FILE INDEX LIST at the
  // end. For alias, "[1]: 1" is its definition and "[2]: 6" is k's call.
  writeCallFileReference(run);
  // "      [1]:" is ten characters; 14 numbers make 80 > 77, 13 make 75.
  std::string first = "      [1]:", second = "          ";
  for (std::uint32_t line = 1001; line <= 1014; ++line) first += " " + std::to_string(line);
  for (std::uint32_t line = 1015; line <= 1020; ++line) second += " " + std::to_string(line);
  EXPECT_EQ(first.size(), 80u);
  EXPECT_EQ(listing(), heading("FUNCTION CALL REFERENCE LIST (option -z)") +
                           "alias()  (3) [1]: 1\n"
                           "      [2]: 6\n\n"
                           "g()  (2) [1]: 1001\n" + first + "\n" + second + "\n      [2]: 5\n\n"
                           "k()  (1) [2]: 4\n\n"
                           "main()  ...relations shown at (3)\n\n"
                           "FILE INDEX LIST\n"
                           "   1 /src/a.lsp\n"
                           "   2 /src/b.lsp\n"
                           "\n");
  EXPECT_EQ(host.screenText, "writing function call reference list (option -z)\n");
}

// main's calls give the only link, a.lsp to b.lsp. The call to the undefined name, bf's call
// inside b.lsp and cf's self call add none, and d.lsp, which has no functions, gets no entry. This
// report is written even though nothing is numbered.
TEST_F(XrefReportTest, CrossLinksWithBothNoFilesLines) {
  openListing();
  NameEntry* main = define("main", "/src/a.lsp", 1);
  NameEntry* bf = define("bf", "/src/b.lsp", 1);
  define("bg", "/src/b.lsp", 5);
  NameEntry* cf = define("cf", "/src/c.lsp", 1);
  call(main, "bf", 2);
  call(main, "bg", 3);
  call(main, "undefined", 4);
  call(bf, "bg", 2);
  call(cf, "cf", 2);
  at("/src/d.lsp", 1);  // a file without functions
  prepare();
  run.opt.crossLinks = true;
  writeCrossLinks(run);
  EXPECT_EQ(listing(), heading("SOURCE FILE CROSS LINK LIST (option -y)") +
                           "      <no files with referencing functions>\n"
                           "/src/a.lsp\n"
                           "      /src/b.lsp\n"
                           "\n"
                           "      /src/a.lsp\n"
                           "/src/b.lsp\n"
                           "      <no files with referenced functions>\n"
                           "\n"
                           "      <no files with referencing functions>\n"
                           "/src/c.lsp\n"
                           "      <no files with referenced functions>\n"
                           "\n");
  EXPECT_EQ(host.screenText, "writing source file cross link list (option -y)\n");
}

TEST_F(XrefReportTest, NamesWithAnyBytesAreWrittenAsTheyAre) {
  openListing();
  // Quotes, angle brackets, bytes above 0x7F and a percent sign must all reach the listing
  // unchanged.
  const std::string odd = "a\"<b>\x80\xFE%s";
  NameEntry* f = define(odd, "/src/a.lsp", 1);
  call(f, odd, 2);
  prepare();
  number({odd.c_str()});
  run.opt.callersMembers = true;
  writeCallerMemberList(run);
  std::string text = listing();
  EXPECT_NE(text.find("      " + odd + "()  (1) <1, recursion>\n" + odd + "()  (1) <DC> </src/a.lsp, 1>"),
            std::string::npos)
      << text;
}

// openListing() is never called, so every report finds the listing closed and writes nothing, not
// even its progress line.
TEST_F(XrefReportTest, ReportsStayOutOfAClosedListing) {
  NameEntry* f = define("f", "/src/a.lsp", 1);
  call(f, "g", 2);
  prepare();
  number({"f", "g"});
  run.opt.callCounts = run.opt.callersMembers = run.opt.callFileRef = run.opt.crossLinks = true;
  writeTotals(run);
  writeCallStatistics(run);
  writeCallerMemberList(run);
  writeCallFileReference(run);
  writeCrossLinks(run);
  EXPECT_EQ(host.screenText, "");
  EXPECT_FALSE(dir.read("KVD.LST").size());
}

// The abort flag is set again before each report, so each one is checked on its own for throwing
// RecoveryUnwind.
TEST_F(CallerMemberTest, AbortReachesEveryReport) {
  run.opt.callCounts = run.opt.callersMembers = run.opt.callFileRef = run.opt.crossLinks = true;
  run.opt.criticalPath = run.opt.undefinedList = run.opt.tags = true;
  using Report = void (*)(kvd::Run&);
  const Report reports[] = {writeTotals,          writeCallStatistics, writeCallerMemberList, writeCallFileReference,
                            writeCriticalPath,    writeCrossLinks,     writeTagsFile};
  for (Report report : reports) {
    host.flags.abort = true;
    EXPECT_THROW(report(run), RecoveryUnwind);
  }
}

}  // namespace
}  // namespace kvd
