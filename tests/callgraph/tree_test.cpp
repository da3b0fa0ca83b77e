// The call tree writer on graphs built straight into the item tables.
#include "callgraph/tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callgraph/items.h"
#include "engine/run.h"
#include "graph_support.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace kvd {
namespace {

using test::TempDir;
using test::TestHost;

struct Graph : test::GraphRun {
  Graph() { run.treeHeadingWritten = true; }  // the heading has its own test
  // Builds the index, copies each item's status bits into its entry's flags, sorts by name, and
  // then computes called counts and depths. It clears scanPos first so that later names get no
  // file position.
  void prepare() {
    run.tables.scanPos = nullptr;
    ItemTables& t = run.tables;
    t.buildIndex();
    for (NameEntry* e : t.index()) e->flags |= e->item->status;
    t.sortIndex(SortKey::ByName);
    t.computeCalledCounts();
    t.computeDepths();
  }
  // The text written for the trees of the given roots, in order.
  std::string trees(std::vector<const char*> roots) {
    run.listing.open("trees.txt", "w");
    // Each root must already be in the tables, because find's result is dereferenced without a
    // check. Roots are written in the given order, so numbers carry over from one tree to the
    // next.
    for (const char* r : roots) writeTree(run, *run.tables.find(r));
    // Closing the listing before reading it back makes sure the file holds everything that was
    // written.
    run.listing.close();
    return dir.read("trees.txt");
  }
};

TEST(CallTree, FunctionCallingItselfShowsRecursionNote) {
  Graph g;
  // f is defined and also called, hence <DC>. The self call is not expanded again; it points at
  // f's own number.
  NameEntry* f = g.def("f", 1);
  g.call(f, "f", 2);
  g.prepare();
  EXPECT_EQ(g.trees({"f"}), "f()  (1) <DC> <a.el, 1>\n + f()  ...recursive call of (1)\n\n");
}

TEST(CallTree, RecursionDeeperInThePathPointsAtTheEarlierLine) {
  Graph g;
  NameEntry* a = g.def("a", 1);
  NameEntry* b = g.def("b", 5);
  g.call(a, "b", 2);
  g.call(b, "a", 6);
  // The repeat of a is found two levels down, and the note points at (1), the number a got as
  // root, not at b's line.
  g.prepare();
  EXPECT_EQ(g.trees({"a"}),
            "a()  (1) <DC> <a.el, 1>\n"
            " + b()  (2) <DC> <a.el, 5>\n"
            "    + a()  ...recursive call of (1)\n\n");
}

// a and b both call c; c calls d (or nothing).
Graph& twoRoots(Graph& g, bool cCalls) {
  NameEntry* a = g.def("a", 1);
  NameEntry* b = g.def("b", 3);
  NameEntry* c = g.def("c", 5);
  g.def("d", 9);
  g.call(a, "c", 2);
  g.call(b, "c", 4);
  if (cCalls) g.call(c, "d", 6);
  // a and b are never called, so their status shows only D, while c and d show DC.
  g.prepare();
  return g;
}

TEST(CallTree, FunctionCalledFromTwoRoots) {
  {
    Graph g;
    twoRoots(g, true);
    // c has a child, so under the second root it is not expanded again. It gets a note pointing at
    // its first number (2).
    EXPECT_EQ(g.trees({"a", "b"}),
              "a()  (1) <D> <a.el, 1>\n"
              " + c()  (2) <DC> <a.el, 5>\n"
              "    + d()  (3) <DC> <a.el, 9>\n\n"
              "b()  (4) <D> <a.el, 3>\n"
              " + c()  ...relations shown at (2)\n\n");
    EXPECT_EQ(g.run.tables.numberedItems, 4u);
    // Five item lines are written but four references are counted: the relations note line is left
    // out. The -noRel case below counts all six lines.
    EXPECT_EQ(g.run.tables.totalReferences, 4u);
  }
  {
    Graph g;
    twoRoots(g, false);
    // When c calls nothing, its second appearance is a bare line with neither a number nor a note.
    EXPECT_EQ(g.trees({"a", "b"}),
              "a()  (1) <D> <a.el, 1>\n"
              " + c()  (2) <DC> <a.el, 5>\n\n"
              "b()  (3) <D> <a.el, 3>\n"
              " + c()\n\n");
  }
  {
    Graph g;
    twoRoots(g, true);
    g.run.opt.noRel = true;
    EXPECT_EQ(g.trees({"a", "b"}),
              "a()  (1) <D> <a.el, 1>\n"
              " + c()  (2) <DC> <a.el, 5>\n"
              "    + d()  (3) <DC> <a.el, 9>\n\n"
              "b()  (4) <D> <a.el, 3>\n"
              " + c()  (2) <DC> <a.el, 5>\n"
              "    + d()  (3) <DC> <a.el, 9>\n\n");
    // Every item line counts as a reference; numbers stay those of the
    // first output.
    EXPECT_EQ(g.run.tables.numberedItems, 4u);
    EXPECT_EQ(g.run.tables.totalReferences, 6u);
  }
}

TEST(CallTree, AnAlreadyNumberedRootPointsAtItsRelations) {
  Graph g;
  twoRoots(g, false);
  // A root that already has a number, whether it got it as a root or as a child, is written as a
  // single note line with no subtree.
  EXPECT_EQ(g.trees({"a", "c", "a"}),
            "a()  (1) <D> <a.el, 1>\n"
            " + c()  (2) <DC> <a.el, 5>\n\n"
            "c()  ...relations shown at (2)\n\n"
            "a()  ...relations shown at (1)\n\n");
}

TEST(CallTree, BranchesBarsAndSpacerLinesWithLineDrawingCharacters) {
  Graph g;
  g.run.opt.treeChars = kTreeCharsCp437;
  NameEntry* f = g.def("f", 1);
  NameEntry* gg = g.def("g", 10);
  NameEntry* x = g.def("x", 20);
  g.def("y", 30);
  g.def("h", 40);
  g.call(f, "g", 2);
  g.call(f, "h", 3);
  g.call(gg, "x", 11);
  g.call(gg, "y", 12);
  g.call(x, "y", 21);
  // x's subtree ends before its sibling y, and g's subtree ends before h, so each is followed by a
  // spacer line. This spacer carries the bars of the levels that are still open. No spacer comes
  // after y (4), because it is the last child of x.
  g.prepare();
  // Tee right 0xC3 for a child with later siblings, corner 0xC0 for the
  // last one, bar 0xB3 while a level has siblings to come.
  EXPECT_EQ(g.trees({"f"}),
            "f()  (1) <D> <a.el, 1>\n"
            " \xC3 g()  (2) <DC> <a.el, 10>\n"
            " \xB3  \xC3 x()  (3) <DC> <a.el, 20>\n"
            " \xB3  \xB3  \xC0 y()  (4) <DC> <a.el, 30>\n"
            " \xB3  \xB3\n"
            " \xB3  \xC0 y()\n"
            " \xB3\n"
            " \xC0 h()  (5) <DC> <a.el, 40>\n\n");
}

TEST(CallTree, LastVisibleChildTakesTheCornerWhenLaterCallsAreFilteredOut) {
  struct Case {
    const char* what;
    void (*setup)(Options&);
  };
  const Case cases[] = {
      {"-i", [](Options& o) {
         o.ignore = true;
         o.ignoreList.add("u");
       }},
      {"-noundef", [](Options& o) { o.noUndef = true; }},
      {"-l1", [](Options& o) { o.listOncePerBody = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Graph g;
    g.run.opt.treeChars = kTreeCharsCp437;
    NameEntry* f = g.def("f", 1);
    g.def("g", 10);
    g.call(f, "g", 2);
    // In the -l1 case the second call is a repeat of g; in the other cases it is a call to the
    // undefined name u. Either way, the second line is hidden.
    g.call(f, (std::string(c.what) == "-l1") ? "g" : "u", 3);
    g.prepare();
    // The options are set after prepare, so they act only while the tree is written. f's only
    // visible child, g, still gets the corner character.
    c.setup(g.run.opt);
    EXPECT_EQ(g.trees({"f"}), "f()  (1) <D> <a.el, 1>\n \xC0 g()  (2) <DC> <a.el, 10>\n\n");
  }
}

// f calls g three times in a row, then h, then g again.
Graph& threeCalls(Graph& g) {
  NameEntry* f = g.def("f", 1);
  g.def("g", 10);
  g.def("h", 12);
  g.call(f, "g", 2);
  g.call(f, "g", 3);
  g.call(f, "g", 4);
  g.call(f, "h", 5);
  g.call(f, "g", 6);
  g.prepare();
  return g;
}

TEST(CallTree, ListOnceOptionsOnRepeatedCalls) {
  {
    Graph g;
    threeCalls(g);
    // By default each call record is a line. Only the first g is numbered, and the later g lines
    // are bare.
    EXPECT_EQ(g.trees({"f"}),
              "f()  (1) <D> <a.el, 1>\n"
              " + g()  (2) <DC> <a.el, 10>\n"
              " + g()\n"
              " + g()\n"
              " + h()  (3) <DC> <a.el, 12>\n"
              " + g()\n\n");
  }
  {
    Graph g;
    threeCalls(g);
    g.run.opt.listOnce = true;  // a run of calls shows once, at its last record
    EXPECT_EQ(g.trees({"f"}),
              "f()  (1) <D> <a.el, 1>\n"
              " + g()  (2) <DC> <a.el, 10>\n"
              " + h()  (3) <DC> <a.el, 12>\n"
              " + g()\n\n");
  }
  {
    Graph g;
    threeCalls(g);
    // Each callee appears once per body, so the g after h disappears too.
    g.run.opt.listOncePerBody = true;
    EXPECT_EQ(g.trees({"f"}),
              "f()  (1) <D> <a.el, 1>\n"
              " + g()  (2) <DC> <a.el, 10>\n"
              " + h()  (3) <DC> <a.el, 12>\n\n");
  }
}

// a -> b -> c -> d.
Graph& chain4(Graph& g) {
  NameEntry* a = g.def("a", 1);
  NameEntry* b = g.def("b", 2);
  NameEntry* c = g.def("c", 3);
  g.def("d", 4);
  g.call(a, "b", 1);
  g.call(b, "c", 2);
  g.call(c, "d", 3);
  g.prepare();
  return g;
}

TEST(CallTree, NestingLimitCutsTheTree) {
  {
    Graph g;
    chain4(g);
    g.run.opt.maxNesting = 0;  // -d1
    // Children of the root are level 0, so a limit of 0 keeps only b. c and d are never written
    // and never numbered.
    EXPECT_EQ(g.trees({"a"}), "a()  (1) <D> <a.el, 1>\n + b()  (2) <DC> <a.el, 2>\n\n");
  }
  {
    Graph g;
    chain4(g);
    g.run.opt.maxNesting = 1;  // -d2
    EXPECT_EQ(g.trees({"a"}),
              "a()  (1) <D> <a.el, 1>\n"
              " + b()  (2) <DC> <a.el, 2>\n"
              "    + c()  (3) <DC> <a.el, 3>\n\n");
  }
}

TEST(CallTree, ShortFormWritesTheRootLineOnly) {
  Graph g;
  chain4(g);
  g.run.opt.shortForm = true;
  // Only root lines are written. b takes number 2 because a's children were never written, so they
  // were never numbered.
  EXPECT_EQ(g.trees({"a", "b"}), "a()  (1) <D> <a.el, 1>\n\nb()  (2) <DC> <a.el, 2>\n\n");
}

TEST(CallTree, IgnoredChildrenDoNotCountAsChildren) {
  Graph g;
  NameEntry* a = g.def("a", 1);
  NameEntry* b = g.def("b", 2);
  g.def("c", 3);
  g.call(a, "c", 1);
  g.call(a, "b", 1);
  g.call(b, "c", 2);
  g.prepare();
  g.run.opt.ignore = true;
  g.run.opt.ignoreList.add("c");
  // b's only call is ignored: b is a leaf, and no relations note later.
  EXPECT_EQ(g.trees({"a", "b", "c"}),
            "a()  (1) <D> <a.el, 1>\n"
            " + b()  (2) <DC> <a.el, 2>\n\n"
            "b()  ...relations shown at (2)\n\n"
            "c()  (3) <DC> <a.el, 3>\n\n");
}

TEST(CallTree, CalledByHierarchyWalksTheCallers) {
  Graph g;
  NameEntry* h = g.def("h", 1);
  NameEntry* f = g.def("f", 5);
  g.def("g", 9);
  g.call(h, "g", 2);
  g.call(f, "g", 6);
  g.call(f, "g", 7);
  g.prepare();
  // With reverse set, the tree follows callers instead of callees. The callers show only D because
  // nobody calls them.
  g.run.opt.reverse = true;
  // Callers in name order, each once.
  EXPECT_EQ(g.trees({"g"}),
            "g()  (1) <DC> <a.el, 9>\n"
            " + f()  (2) <D> <a.el, 5>\n"
            " + h()  (3) <D> <a.el, 1>\n\n");
}

TEST(CallTree, NamesAreWrittenByteForByte) {
  Graph g;
  const char* odd = "<\"x&y\"\x80\xFE>";
  NameEntry* f = g.def(odd, 1);
  // An empty callee name is written as a placeholder. It shows only C and the location <?>,
  // because it has no definition.
  g.call(f, "", 2);  // an empty callee name
  g.prepare();
  EXPECT_EQ(g.trees({odd}),
            std::string(odd) + "()  (1) <D> <a.el, 1>\n + <possible error?>()  (2) <C> <?>\n\n");
}

TEST(ItemInfo, NumberStatusLocationAndMultipleDefinitions) {
  TestHost host;
  kvd::Run run(host);
  ItemTables& t = run.tables;
  ScanPos pos{t.findFile("/src/b.el"), 7};
  t.scanPos = &pos;
  NameEntry* plain = t.addName("plain", kStDefinition | kStMacro | kStCall);
  NameEntry* undef = t.addName("undef", kStExternal | kStCall);
  NameEntry* multi = t.addName("multi", kStDefinition);
  NameEntry* bare = t.addName("bare", kStDeclared);
  multi->flags |= kStMultiDefined;
  multi->defCount = 3;
  plain->item->xref = 1;
  undef->item->xref = 22;
  multi->item->xref = 333;
  bare->item->xref = 4;
  // Status letters come from the flags given to addName: D for definition, M for macro, C for
  // call, E for external. The location is file and line.
  EXPECT_EQ(itemInfoText(*plain), "  (1) <DMC> <b.el, 7>");
  // A name with no definition shows <?> instead of a file and line.
  EXPECT_EQ(itemInfoText(*undef), "  (22) <EC> <?>");
  // The multiple-definition flag adds the defCount, here 3, after the location.
  EXPECT_EQ(itemInfoText(*multi), "  (333) <D> <b.el, 7> <3 * defined>");
  // A declared-only name shows empty status brackets.
  EXPECT_EQ(itemInfoText(*bare), "  (4)  <?>");
  pos.file->flags |= kFileShowPath;  // files of equal names show their paths
  // When the file record has kFileShowPath, the full path replaces the bare file name.
  EXPECT_EQ(itemInfoText(*plain), "  (1) <DMC> </src/b.el, 7>");
}

// Records the shape of the lines without building their text.
struct ShapeSink : TreeSink {
  std::uint64_t lines = 0;
  std::uint32_t deepest = 0;
  std::uint32_t lastColumn = 0;
  void heading(bool) override {}
  void rootName(const NameEntry&) override {}
  void childLine(std::span<const TreeLevel> levels, std::uint32_t level, bool) override {
    ++lines;
    // The >= comparison updates lastColumn again on a tie, so the column is taken from the latest
    // line at the deepest level.
    if (level >= deepest) {
      deepest = level;
      lastColumn = levels[level].column;
    }
  }
  void childName(const NameEntry&) override {}
  void itemInfo(const NameEntry&) override {}
  void relationsShownAt(std::uint32_t) override {}
  void recursiveCall(std::uint32_t) override {}
  void spacerLine(std::span<const TreeLevel>, std::uint32_t) override {}
  void endTree() override {}
};

TEST(CallTree, LongChainIsWalkedWithoutTheMachineStack) {
  Graph g;
  std::vector<NameEntry*> fs;
  for (int i = 0; i < 10002; ++i) fs.push_back(g.def(("f" + std::to_string(i)).c_str(), 1));
  for (int i = 0; i + 1 < 10002; ++i) g.call(fs[i], ("f" + std::to_string(i + 1)).c_str(), 1);
  g.prepare();
  ShapeSink sink;
  TreeSink* sinks[] = {&sink};
  writeTree(g.run, *fs[0], sinks);
  // Children of the root are level 0; the default limit lets levels up to
  // 9999 be written, so f10000 is the last line and f10001 stays hidden.
  EXPECT_EQ(sink.lines, 10000u);
  EXPECT_EQ(sink.deepest, 9999u);
  // Level 0 starts at column 1 and each level adds 3 columns, so level 9999 starts at column 1 + 3
  // * 9999 = 29998.
  EXPECT_EQ(sink.lastColumn, 1u + 3u * 9999u);
  // f0 to f10000 are numbered 1 to 10001 in walk order. f10001 is past the limit, so it is never
  // reached and keeps 0.
  EXPECT_EQ(fs[10000]->item->xref, 10001u);
  EXPECT_EQ(fs[10001]->item->xref, 0u);
}

TEST(CallTree, AbortReachesAnExplodingNoRelTree) {
  // Thirty layers of two functions, each calling both of the next layer:
  // without relation references the tree has 2^31 lines.
  Graph g;
  NameEntry* root = g.def("root", 1);
  std::vector<NameEntry*> prev{root};
  for (int l = 0; l < 30; ++l) {
    std::vector<NameEntry*> cur{g.def(("a" + std::to_string(l)).c_str(), 1), g.def(("b" + std::to_string(l)).c_str(), 1)};
    for (NameEntry* p : prev)
      for (NameEntry* c : cur) g.call(p, c->name.c_str(), 1);
    prev = cur;
  }
  g.prepare();
  g.run.opt.noRel = true;
  // The pump count is reset so that counting starts with the tree write, not during set-up.
  g.host.pumps = 0;
  g.host.onPump = [](TestHost& h) {
    // The abort flag is raised on the 5000th pump. The writer must notice it partway through the
    // tree and throw RecoveryUnwind, instead of running through all 2^31 lines.
    if (h.pumps == 5000) h.flags.abort = true;
  };
  ShapeSink sink;
  TreeSink* sinks[] = {&sink};
  EXPECT_THROW(writeTree(g.run, *root, sinks), RecoveryUnwind);
  // The line count lands near 5000, so the stop follows the pump count closely and is not delayed
  // until the tree is finished.
  EXPECT_LT(sink.lines, 6000u);
  EXPECT_GT(sink.lines, 4000u);
}

}  // namespace
}  // namespace kvd
