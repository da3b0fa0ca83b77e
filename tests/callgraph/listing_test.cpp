// The listing writer: legend, heading and the choice of roots, on graphs
// built straight into the item tables.
#include "callgraph/listing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "callgraph/items.h"
#include "engine/run.h"
#include "graph_support.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace kvd {
namespace {

using test::TempDir;
using test::TestHost;

// An 80-column frame line drawn with the ASCII set.
std::string frameLine(const std::string& text, std::size_t column) {
  std::string line = "|" + std::string(78, ' ') + "|";
  // column counts from 0, where the left bar is, so column 3 leaves two spaces after the bar.
  line.replace(column, text.size(), text);
  return line;
}
const std::string kBorder = "+" + std::string(78, '-') + "+";

struct Listing : test::GraphRun {
  // Writes the listing and returns the part with the call trees: the
  // trees end with an empty line each, and the hierarchy with one more.
  std::string trees() {
    // scanPos is cleared before the listing is written, since the fixture pointed it at its own
    // pos while building the graph.
    run.tables.scanPos = nullptr;
    run.listing.open("list.txt", "w");
    writeListing(run);
    run.listing.close();
    std::string all = dir.read("list.txt");
    // The first triple newline ends the hierarchy, and whatever follows is dropped. With none
    // found the whole file is returned, so a listing that writes nothing gives an empty string.
    auto end = all.find("\n\n\n");
    return end == std::string::npos ? all : all.substr(0, end + 3);
  }
};

std::string heading(const char* title) {
  // Centred as in the frame: for the 27-character calltree title, (78-27)/2+1 = 26.
  std::size_t column = (78 - std::string(title).size()) / 2 + 1;
  return "\n" + kBorder + "\n" + frameLine(title, column) + "\n" + kBorder + "\n\n" +
         "[related options: -defmacro -XLAMBDA -m -a -f -i -noundef -u -l -S -Q -D -E -d -F]\n\n";
}
const std::string kCalltree = heading("FUNCTION CALLTREE HIERARCHY");

TEST(Legend, FramedExplanationOfTheItemLine) {
  TestHost host;
  kvd::Run run(host);
  run.opt.boxChars = kAsciiChars;
  TempDir dir;
  run.listing.open("legend.txt", "w");
  writeLegend(run, run.listing);
  run.listing.close();
  // Every text starts at column 3. The C=function call part of the letters line goes on a second
  // frame line, indented under the first letter.
  EXPECT_EQ(dir.read("legend.txt"),
            kBorder + "\n" + frameLine("EXAMPLE: test()  (9999) <DMEC> <TEST.EL, 10>", 3) + "\n" +
                frameLine("- test()       : function name", 3) + "\n" +
                frameLine("- (9999)       : function cross reference number", 3) + "\n" +
                frameLine("- <DMEC>       : function found as D=definition, M=macro, E=external defined", 3) + "\n" +
                frameLine("                 C=function call", 3) + "\n" +
                frameLine("- <TEST.EL, 10>: filename, line number", 3) + "\n" + kBorder + "\n\n");
}

// a calls b; b calls c and u (undefined); d stands alone.
Listing& smallGraph(Listing& l) {
  // u is only called, never defined, so it carries status C and the place <?>.
  NameEntry* a = l.def("a", 9);
  NameEntry* b = l.def("b", 5);
  l.def("c", 1);
  l.def("d", 12);
  l.call(a, "b", 10);
  l.call(b, "c", 6);
  l.call(b, "u", 7);
  return l;
}

// Numbers follow the order in which items are first written, (1) to (4) in a's tree, so the next
// root, d, gets (5).
const std::string kTreeOfA =
    "a()  (1) <D> <a.el, 9>\n"
    " + b()  (2) <DC> <a.el, 5>\n"
    "    + c()  (3) <DC> <a.el, 1>\n"
    "    + u()  (4) <C> <?>\n\n";

TEST(Listing, RootsAreTheDefinitionsNotWrittenBefore) {
  Listing l;
  smallGraph(l);
  // Only definitions not yet written become roots, in name order: a, then d. b and c appear only
  // inside a's tree, and u is no definition.
  EXPECT_EQ(l.trees(), kCalltree + kTreeOfA + "d()  (5) <D> <a.el, 12>\n\n\n");
  EXPECT_THAT(l.host.screenText, testing::HasSubstr("writing function calltree hierarchy\n"));
}

TEST(Listing, RootChoiceOptions) {
  struct Case {
    const char* what;
    void (*setup)(Options&);
    std::string trees;
  };
  const Case cases[] = {
      {"-a: every name, written ones point back",
       [](Options& o) { o.allFunctions = true; },
       kTreeOfA +
           "b()  ...relations shown at (2)\n\n"
           "c()  ...relations shown at (3)\n\n"
           "d()  (5) <D> <a.el, 12>\n\n"
           "u()  ...relations shown at (4)\n\n"},
      {"-noundef: every definition, undefined children hidden",
       [](Options& o) { o.noUndef = true; },
       "a()  (1) <D> <a.el, 9>\n"
       " + b()  (2) <DC> <a.el, 5>\n"
       "    + c()  (3) <DC> <a.el, 1>\n\n"
       "b()  ...relations shown at (2)\n\n"
       "c()  ...relations shown at (3)\n\n"
       "d()  (4) <D> <a.el, 12>\n\n"},
      {"-m: the start function first",
       [](Options& o) { o.startFunction = "b"; },
       "b()  (1) <DC> <a.el, 5>\n"
       " + c()  (2) <DC> <a.el, 1>\n"
       " + u()  (3) <C> <?>\n\n"
       "a()  (4) <D> <a.el, 9>\n"
       " + b()  ...relations shown at (1)\n\n"
       "d()  (5) <D> <a.el, 12>\n\n"},
      {"-m with the start function ignored",
       [](Options& o) {
         // Ignoring b drops it from a's tree and from the roots. c, called only by b, becomes a
         // root, while u, never defined, appears nowhere.
         o.startFunction = "b";
         o.ignore = true;
         o.ignoreList.add("b");
       },
       "a()  (1) <D> <a.el, 9>\n\n"
       "c()  (2) <DC> <a.el, 1>\n\n"
       "d()  (3) <D> <a.el, 12>\n\n"},
      {"-S: named trees at once, no others",
       [](Options& o) {
         o.search = true;
         o.searchList.add("d");
         o.searchList.add("b");
         // The trees follow the search-list order, d before b. nosuch, not in the tables, writes
         // nothing.
         o.searchList.add("nosuch");
       },
       "d()  (1) <D> <a.el, 12>\n\n"
       "b()  (2) <DC> <a.el, 5>\n"
       " + c()  (3) <DC> <a.el, 1>\n"
       " + u()  (4) <C> <?>\n\n"},
      {"-S with +: all other roots follow",
       [](Options& o) {
         o.search = true;
         o.searchList.add("b");
         // A '+' entry lets the usual roots follow the named trees, as with -m.
         o.searchList.add("+");
       },
       "b()  (1) <DC> <a.el, 5>\n"
       " + c()  (2) <DC> <a.el, 1>\n"
       " + u()  (3) <C> <?>\n\n"
       "a()  (4) <D> <a.el, 9>\n"
       " + b()  ...relations shown at (1)\n\n"
       "d()  (5) <D> <a.el, 12>\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Listing l;
    smallGraph(l);
    // The options are set after the graph is built and before trees() writes the listing.
    c.setup(l.run.opt);
    EXPECT_EQ(l.trees(), kCalltree + c.trees + "\n");
  }
}

TEST(Listing, CalledByHierarchyRootsAreTheCalledItems) {
  Listing l;
  smallGraph(l);
  // Reversed, every item is a root in name order, and its children are its callers. a, already
  // numbered (1), is written bare under b, and c and u point back to b at (2).
  l.run.opt.reverse = true;
  EXPECT_EQ(l.trees(), heading("FUNCTION CALLED-BY HIERARCHY (option -R)") +
                           "a()  (1) <D> <a.el, 9>\n\n"
                           "b()  (2) <DC> <a.el, 5>\n"
                           " + a()\n\n"
                           "c()  (3) <DC> <a.el, 1>\n"
                           " + b()  ...relations shown at (2)\n\n"
                           "d()  (4) <D> <a.el, 12>\n\n"
                           "u()  (5) <C> <?>\n"
                           " + b()  ...relations shown at (2)\n\n"
                           "\n");
  EXPECT_THAT(l.host.screenText, testing::HasSubstr("writing function called-by hierarchy (option -R)\n"));
}

TEST(Listing, StartWithTheTopmostFunction) {
  {
    Listing l;
    NameEntry* x = l.def("x", 2);
    NameEntry* y = l.def("y", 3);
    l.def("z", 4);
    l.def("a", 1);
    l.call(x, "y", 2);
    l.call(y, "z", 3);
    // x->y->z gives x depth 3, the greatest, so x's tree comes first. a, which sorts before x by
    // name, follows.
    l.run.opt.startFunction = "+";
    EXPECT_EQ(l.trees(), kCalltree +
                             "x()  (1) <D> <a.el, 2>\n"
                             " + y()  (2) <DC> <a.el, 3>\n"
                             "    + z()  (3) <DC> <a.el, 4>\n\n"
                             "a()  (4) <D> <a.el, 1>\n\n\n");
  }
  {
    // No item deeper than 1: no topmost, the roots as usual.
    Listing l;
    l.def("b", 2);
    l.def("a", 1);
    l.run.opt.startFunction = "+";
    EXPECT_EQ(l.trees(), kCalltree + "a()  (1) <D> <a.el, 1>\n\nb()  (2) <D> <a.el, 2>\n\n\n");
  }
}

TEST(Listing, SingleItemWithStartFunctionWritesOneTree) {
  Listing l;
  l.def("only", 3);
  l.run.opt.startFunction = "only";
  l.run.opt.allFunctions = true;  // would make it a root a second time
  EXPECT_EQ(l.trees(), kCalltree + "only()  (1) <D> <a.el, 3>\n\n\n");
}

TEST(Listing, NothingToListOrNothingToWrite) {
  {
    Listing l;
    // An empty table writes no listing text and reports that nothing was found on the screen.
    EXPECT_EQ(l.trees(), "");
    EXPECT_THAT(l.host.screenText, testing::HasSubstr("no items found\n"));
  }
  {
    Listing l;
    smallGraph(l);
    l.run.opt.noOutput = true;
    // noOutput writes nothing, and the heading is never marked as written.
    EXPECT_EQ(l.trees(), "");
    EXPECT_FALSE(l.run.treeHeadingWritten);
  }
  {
    // A dump without the all-names mark takes the place of the roots.
    Listing l;
    smallGraph(l);
    l.run.opt.dump = true;
    EXPECT_EQ(l.trees(), "\n");
    EXPECT_FALSE(l.run.treeHeadingWritten);
  }
}

TEST(Listing, PlaceholderNameIsNeverARoot) {
  Listing l;
  NameEntry* f = l.def("f", 1);
  // Calling the empty name creates the placeholder entry.
  l.call(f, "", 2);
  l.run.opt.allFunctions = true;
  l.run.opt.startFunction = kPossibleError;
  // Even with -a and the placeholder named as start function, it is written only as f's child,
  // never as a root.
  EXPECT_EQ(l.trees(), kCalltree +
                           "f()  (1) <D> <a.el, 1>\n"
                           " + <possible error?>()  (2) <C> <?>\n\n"
                           "\n");
}

}  // namespace
}  // namespace kvd
