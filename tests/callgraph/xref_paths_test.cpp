// The critical function call path, the source file dump and the TAGS file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callgraph/reports.h"
#include "callgraph/xref_dump.h"
#include "callgraph/xref_support.h"

namespace kvd {
namespace {

using test::XrefFixture;

// main calls x and y, both call p, p calls q and itself; lone calls q.
// Depths: q 1, p 3 (its self call counts 2), x and y 4, main 5, lone 2.
class CriticalPathTest : public XrefFixture {
 protected:
  void SetUp() override {
    openListing();
    NameEntry* main = define("main", "/src/a.lsp", 1);
    NameEntry* x = define("x", "/src/a.lsp", 10);
    NameEntry* y = define("y", "/src/a.lsp", 20);
    NameEntry* p = define("p", "/src/a.lsp", 30);
    define("q", "/src/a.lsp", 40);
    NameEntry* lone = define("lone", "/src/a.lsp", 50);
    call(main, "x", 2);
    call(main, "y", 3);
    call(x, "p", 11);
    call(y, "p", 21);
    call(p, "q", 31);
    call(p, "p", 32);
    call(lone, "q", 51);
    prepare();
    number({"main", "x", "p", "q", "y", "lone"});
    run.opt.criticalPath = true;
  }
  const std::string title = "CRITICAL FUNCTION CALL PATH (option -n[a], NL...nestinglevel)";
};

TEST_F(CriticalPathTest, DeepestPathWithRecursionSpacerAndShownRelations) {
  // The tree characters of the default set tell the branches apart.
  run.opt.treeChars = kTreeCharsCp437;
  const std::string bar = "\xB3", tee = "\xC3", last = "\xC0";
  writeCriticalPath(run);
  EXPECT_EQ(listing(), heading(title) +
                           "main()  (1) (NL 0)"
                           "\n " + tee + " x()  (2) (NL 1)"
                           "\n " + bar + "  " + last + " p()  (3) (NL 2)"
                           "\n " + bar + "     " + tee + " q()  (4) (NL 3)"
                           "\n " + bar + "     " + last + " p()  ...recursive call of (3)"
                           "\n " + bar +
                           "\n " + last + " y()  (5) (NL 1)"
                           "\n    " + last + " p()  ...relations shown at (3) (NL 2)"
                           "\n\n");
  EXPECT_EQ(host.screenText, "writing critical function call path (option -n[a])\n");
  // The numbers of the run are left as they were.
  EXPECT_EQ(run.tables.numberedItems, 6u);
  EXPECT_EQ(entry("lone")->item->xref, 6u);
}

TEST_F(CriticalPathTest, AllCallingItemsWithNa) {
  run.opt.criticalPathAll = true;
  writeCriticalPath(run);
  // After main's path: lone (depth 2) is the only calling item not visited;
  // its callee q was visited and calls nothing, so only the level follows.
  std::string text = listing();
  const std::string tail =
      "\n    + p()  ...relations shown at (3) (NL 2)"
      "\n"
      "\n"
      "lone()  (6) (NL 0)"
      "\n + q()  (NL 1)"
      "\n\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(XrefFixture, NoCriticalPathWhenTheDeepestItemHasDepthOne) {
  openListing();
  define("f", "/src/a.lsp", 1);
  define("g", "/src/a.lsp", 2);
  prepare();
  number({"f", "g"});
  run.opt.criticalPath = run.opt.criticalPathAll = true;
  writeCriticalPath(run);
  EXPECT_EQ(listing(), "");
  EXPECT_EQ(host.screenText, "");
}

TEST_F(XrefFixture, CriticalPathStartsWithTheStartItemOfGreatestDepth) {
  openListing();
  NameEntry* b = define("b", "/src/a.lsp", 1);
  NameEntry* a = define("a", "/src/a.lsp", 5);
  call(a, "leaf", 6);
  call(b, "leaf", 2);
  prepare();
  number({"a", "leaf", "b"});
  run.opt.criticalPath = true;
  run.opt.startFunction = "b";
  writeCriticalPath(run);
  std::string text = listing();
  // Both have depth 2; b goes first, a shows leaf as already visited.
  EXPECT_NE(text.find("b()  (3) (NL 0)\n + leaf()  (2) (NL 1)\n\na()  (1) (NL 0)\n + leaf()  (NL 1)\n\n"),
            std::string::npos)
      << text;
}

TEST_F(XrefFixture, CriticalPathFollowsALongChain) {
  openListing();
  const int n = 3000;
  std::vector<NameEntry*> chain;
  for (int i = 0; i < n; ++i) chain.push_back(define("f" + std::to_string(i), "/src/a.lsp", i + 1));
  for (int i = 0; i + 1 < n; ++i) call(chain[i], "f" + std::to_string(i + 1), i + 1);
  prepare();
  for (int i = 0; i < n; ++i) chain[i]->item->xref = ++run.tables.numberedItems;
  run.opt.criticalPath = true;
  writeCriticalPath(run);
  std::string text = listing();
  // The last line: level 2998 starts at column 1 + 3 * 2998.
  std::string lastLine = "\n" + std::string(1 + 3 * 2998, ' ') + "+ f2999()  (3000) (NL 2999)\n\n";
  ASSERT_GE(text.size(), lastLine.size());
  EXPECT_EQ(text.substr(text.size() - lastLine.size()), lastLine);
}

// Files d.lsp (z calls b, then b, c, ign) and e.lsp (w); the tree writer is
// stood in for by a recorder that numbers the root and what it calls.
class SourceDumpTest : public XrefFixture {
 protected:
  void SetUp() override {
    NameEntry* z = define("z", "/src/d.lsp", 1);
    define("ign", "/src/d.lsp", 12);
    define("c", "/src/d.lsp", 9);
    define("b", "/src/d.lsp", 5);
    define("w", "/src/e.lsp", 1);
    call(z, "b", 2);
    prepare();
  }
  std::vector<std::string> dump(const std::string& name) {
    run.opt.dumpList.add(name);
    run.opt.dump = true;
    std::vector<std::string> roots;
    dumpSourceFiles(run, [&](NameEntry& e) {
      roots.push_back(e.name);
      e.item->xref = ++run.tables.numberedItems;
      for (const CallRec& c : e.item->calls)
        if (!c.callee->item->xref) c.callee->item->xref = ++run.tables.numberedItems;
    });
    return roots;
  }
};

TEST_F(SourceDumpTest, WritesUnnumberedFunctionsOfTheFileInLineOrder) {
  run.opt.ignoreList.add("ign");
  run.opt.ignore = true;
  EXPECT_EQ(dump("d.lsp"), (std::vector<std::string>{"z", "c"}));
  // The index is back in name order.
  EXPECT_EQ(run.tables.index().front()->name, "b");
}

TEST_F(SourceDumpTest, DirectoryMustMatchCaseInsensitively) {
  EXPECT_EQ(dump("/SRC/D.LSP"), (std::vector<std::string>{"z", "c", "ign"}));
  EXPECT_TRUE(dump("/other/e.lsp").empty());
  EXPECT_TRUE(dump("x.lsp").empty());
}

TEST_F(SourceDumpTest, TreesGoIntoTheListingBeforeTheOtherRoots) {
  openListing();
  run.opt.dumpList.add("/src/d.lsp");
  run.opt.dump = true;
  writeSourceDump(run);
  EXPECT_EQ(listing(), heading("FUNCTION CALLTREE HIERARCHY") +
                           "[related options: -defmacro -XLAMBDA -m -a -f -i -noundef -u -l -S -Q -D -E -d -F]\n\n"
                           "z()  (1) <D> <d.lsp, 1>\n + b()  (2) <DC> <d.lsp, 5>\n\n"
                           "c()  (3) <D> <d.lsp, 9>\n\n"
                           "ign()  (4) <D> <d.lsp, 12>\n\n");
}

TEST_F(XrefFixture, TagsFileListsDefinedFunctionsWithLowerCaseFiles) {
  NameEntry* main = define("Main", "/Src/A.LSP", 3);
  define("aux", "/src/b.lsp", 7);
  call(main, "undefined", 4);
  run.tables.scanPos = nullptr;
  run.tables.addName("declared", kStDefinition);  // the pseudo file
  prepare();
  run.opt.tags = true;
  run.opt.tagsFile = "MYTAGS";
  writeTagsFile(run);
  EXPECT_EQ(dir.read("MYTAGS"), "aux\t/src/b.lsp\t7\nMain\t/src/a.lsp\t3\n");
  EXPECT_EQ(host.screenText, "writing TAGS file MYTAGS\n");
}

TEST_F(XrefFixture, TagsFileThatCannotBeOpenedIsReported) {
  define("f", "/src/a.lsp", 1);
  prepare();
  run.opt.tags = true;
  run.opt.tagsFile = "missing/TAGS";
  writeTagsFile(run);
  EXPECT_EQ(host.screenText, "error opening missing/TAGS: No such file or directory\n");
}

}  // namespace
}  // namespace kvd
