// Whole runs over small source files: the call tree part of the listing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_host.h"

namespace kvd {
namespace {

using test::TempDir;
using test::TestHost;

// The frame is 80 columns wide: a plus at each end and 78 dashes between.
const std::string kBorder = "+" + std::string(78, '-') + "+";

std::string fixture(const char* name) { return std::string(KVD_FIXTURES) + "/listing/" + name; }

// The title is centred in the 78 inner columns. For the 27-character calltree title it starts at
// (78-27)/2+1 = 26, where the +1 skips the left bar. The heading ends with the related-options
// line and an empty line.
std::string heading(const std::string& title) {
  std::string line = "|" + std::string(78, ' ') + "|";
  line.replace((78 - title.size()) / 2 + 1, title.size(), title);
  return "\n" + kBorder + "\n" + line + "\n" + kBorder + "\n\n" +
         "[related options: -defmacro -XLAMBDA -m -a -f -i -noundef -u -l -S -Q -D -E -d -F]\n\n";
}
const std::string kCalltree = heading("FUNCTION CALLTREE HIERARCHY");

// The call tree part of a listing: from its heading to the empty line that
// follows the last tree.
std::string treePart(const std::string& listing) {
  auto start = listing.find(kCalltree);
  // A missing heading returns a marker text, so the comparison fails with a readable difference.
  if (start == std::string::npos) return "<no call tree heading>";
  auto end = listing.find("\n\n\n", start + kCalltree.size());
  if (end == std::string::npos) return listing.substr(start);
  // The slice keeps all three newlines, which is why check appends one more newline after each
  // case's trees.
  return listing.substr(start, end + 3 - start);
}

struct Case {
  const char* what;
  std::vector<std::string> options;
  const char* file;
  std::string trees;
};

// Each run gets -F first, then the case's options, and the fixture path last. The listing is read
// back as KVD.LST through the TempDir, and a nonzero status prints the screen text.
void check(const Case& c) {
  SCOPED_TRACE(c.what);
  TempDir dir;
  TestHost host;
  std::vector<std::string> args{"-F"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back(fixture(c.file));
  auto result = test::runKvd(host, args);
  ASSERT_EQ(result.status, 0) << result.screen;
  EXPECT_EQ(treePart(dir.read("KVD.LST")), kCalltree + c.trees + "\n");
}

TEST(ListingFixtures, Recursion) {
  // fact calls itself, so its child line points back to its own number instead of expanding again.
  check({"a function calling itself", {}, "self.lsp",
         "fact()  (1) <DC> <self.lsp, 1>\n"
         " + fact()  ...recursive call of (1)\n\n"});
}

TEST(ListingFixtures, FunctionCalledFromTwoRoots) {
  // helper is expanded once, under alpha. Under beta it points back to (2), and under gamma leaf,
  // already shown, is written bare with no number. With -NOREL each repeat is written in full with
  // its first number.
  check({"relations shown at the first place", {}, "tworoots.lsp",
         "alpha()  (1) <D> <tworoots.lsp, 7>\n"
         " + helper()  (2) <DC> <tworoots.lsp, 1>\n"
         "    + leaf()  (3) <DC> <tworoots.lsp, 4>\n\n"
         "beta()  (4) <D> <tworoots.lsp, 10>\n"
         " + helper()  ...relations shown at (2)\n\n"
         "gamma()  (5) <D> <tworoots.lsp, 13>\n"
         " + leaf()\n\n"});
  check({"-NOREL writes every branch", {"-NOREL"}, "tworoots.lsp",
         "alpha()  (1) <D> <tworoots.lsp, 7>\n"
         " + helper()  (2) <DC> <tworoots.lsp, 1>\n"
         "    + leaf()  (3) <DC> <tworoots.lsp, 4>\n\n"
         "beta()  (4) <D> <tworoots.lsp, 10>\n"
         " + helper()  (2) <DC> <tworoots.lsp, 1>\n"
         "    + leaf()  (3) <DC> <tworoots.lsp, 4>\n\n"
         "gamma()  (5) <D> <tworoots.lsp, 13>\n"
         " + leaf()  (3) <DC> <tworoots.lsp, 4>\n\n"});
}

TEST(ListingFixtures, NestingLimitAndShortForm) {
  // -dN writes N levels below a root. The first call past the limit starts a tree of its own and
  // keeps its number. -f writes every item as a root line with no children.
  const Case cases[] = {
      {"no limit", {}, "chain.lsp",
       "step1()  (1) <D> <chain.lsp, 1>\n"
       " + step2()  (2) <DC> <chain.lsp, 4>\n"
       "    + step3()  (3) <DC> <chain.lsp, 7>\n"
       "       + step4()  (4) <DC> <chain.lsp, 10>\n\n"},
      {"-d1: direct children only; the rest starts new trees", {"-d1"}, "chain.lsp",
       "step1()  (1) <D> <chain.lsp, 1>\n"
       " + step2()  (2) <DC> <chain.lsp, 4>\n\n"
       "step3()  (3) <DC> <chain.lsp, 7>\n"
       " + step4()  (4) <DC> <chain.lsp, 10>\n\n"},
      {"-d2: grandchildren too", {"-d2"}, "chain.lsp",
       "step1()  (1) <D> <chain.lsp, 1>\n"
       " + step2()  (2) <DC> <chain.lsp, 4>\n"
       "    + step3()  (3) <DC> <chain.lsp, 7>\n\n"
       "step4()  (4) <DC> <chain.lsp, 10>\n\n"},
      {"-f: root lines only", {"-f"}, "chain.lsp",
       "step1()  (1) <D> <chain.lsp, 1>\n\n"
       "step2()  (2) <DC> <chain.lsp, 4>\n\n"
       "step3()  (3) <DC> <chain.lsp, 7>\n\n"
       "step4()  (4) <DC> <chain.lsp, 10>\n\n"},
  };
  for (const Case& c : cases) check(c);
}

TEST(ListingFixtures, ShortFormWritesNoTotals) {
  for (bool shortForm : {false, true}) {
    TempDir dir;
    TestHost host;
    std::vector<std::string> args{"-F", fixture("chain.lsp")};
    if (shortForm) args.insert(args.begin(), "-f");
    ASSERT_EQ(test::runKvd(host, args).status, 0);
    // The totals line must be missing exactly when -f is given.
    EXPECT_EQ(dir.read("KVD.LST").find("TOTAL NUMBER OF FUNCTIONS") == std::string::npos, shortForm);
  }
}

TEST(ListingFixtures, RepeatedCalls) {
  // caller calls g three times, then h, then g again. Repeats are written bare. -l drops
  // consecutive repeats, and -l1 keeps only the first call of each name in the body.
  const Case cases[] = {
      {"every call", {}, "threeg.lsp",
       "caller()  (1) <D> <threeg.lsp, 1>\n"
       " + g()  (2) <DC> <threeg.lsp, 8>\n"
       " + g()\n"
       " + g()\n"
       " + h()  (3) <DC> <threeg.lsp, 11>\n"
       " + g()\n\n"},
      {"-l: consecutive calls once", {"-l"}, "threeg.lsp",
       "caller()  (1) <D> <threeg.lsp, 1>\n"
       " + g()  (2) <DC> <threeg.lsp, 8>\n"
       " + h()  (3) <DC> <threeg.lsp, 11>\n"
       " + g()\n\n"},
      {"-l1: once per body", {"-l1"}, "threeg.lsp",
       "caller()  (1) <D> <threeg.lsp, 1>\n"
       " + g()  (2) <DC> <threeg.lsp, 8>\n"
       " + h()  (3) <DC> <threeg.lsp, 11>\n\n"},
  };
  for (const Case& c : cases) check(c);
}

TEST(ListingFixtures, SingleItemWithStartFunction) {
  // The one item is named by -m, and -a would make it a root again, yet only one tree is written.
  check({"-m on the only item, -a would repeat it", {"-mlonely", "-a"}, "single.lsp",
         "lonely()  (1) <D> <single.lsp, 1>\n\n"});
}

TEST(ListingFixtures, LastVisibleChild) {
  // With the ASCII set both branches look alike; the bar below a child and
  // the spacer line after its subtree tell whether more children follow.
  const Case cases[] = {
      {"all children", {"-Eprint"}, "filtered.lsp",
       "app()  (1) <D> <filtered.lsp, 1>\n"
       " + work()  (2) <DC> <filtered.lsp, 6>\n"
       " |  + work-detail()  (3) <DC> <filtered.lsp, 9>\n"
       " |\n"
       " + skipped()  (4) <DC> <filtered.lsp, 12>\n"
       " + print()  (5) <EC> <?>\n\n"},
      {"later calls filtered out", {"-Eprint", "-iskipped", "-iprint"}, "filtered.lsp",
       "app()  (1) <D> <filtered.lsp, 1>\n"
       " + work()  (2) <DC> <filtered.lsp, 6>\n"
       "    + work-detail()  (3) <DC> <filtered.lsp, 9>\n\n"},
  };
  for (const Case& c : cases) check(c);
}

TEST(ListingFixtures, ProgramWritesTheSameListing) {
  TempDir dir;
  // Runs the built program through the shell rather than runKvd, with all screen output sent to
  // screen.txt, and expects the same tree part and progress message.
  std::string cmd = std::string(KVD_BINARY) + " -F " + fixture("self.lsp") + " > screen.txt 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << dir.read("screen.txt");
  EXPECT_EQ(treePart(dir.read("KVD.LST")), kCalltree +
                                               "fact()  (1) <DC> <self.lsp, 1>\n"
                                               " + fact()  ...recursive call of (1)\n\n\n");
  EXPECT_NE(dir.read("screen.txt").find("writing function calltree hierarchy\n"), std::string::npos);
}

}  // namespace
}  // namespace kvd
