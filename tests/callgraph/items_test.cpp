/*
 * Tests the item tables that hold names, call and caller records, and file records. Entries are
 * made through addName and addCall at the place that scanPos points to. Before counts, depths,
 * index order or the topmost item are read, the tests run buildIndex, sortIndex,
 * computeCalledCounts and computeDepths in that order, as the fixture's prepare does. The fixture
 * keeps one ScanPos whose file and line at() sets, so every entry made after an at() call takes
 * that place. Other tests cover the name hash, the status letters, alias merging, batched noted
 * calls, file numbering and clear.
 */
#include "callgraph/items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvd {
namespace {

class ItemTablesTest : public ::testing::Test {
 protected:
  // Creates entries as if scanned at `file`, `line`.
  NameEntry* define(const std::string& name, const std::string& file = "/src/a.lsp", std::uint32_t line = 1) {
    // at() runs before addName because the new entry takes its file and line from scanPos.
    at(file, line);
    return tables.addName(name, kStDefinition);
  }
  void at(const std::string& file, std::uint32_t line) {
    // findFile returns the existing record for a path it has seen, so moving between the same
    // files adds no file records.
    pos.file = tables.findFile(file);
    pos.line = line;
    tables.scanPos = &pos;
  }
  // Every test that reads counts, depths, index order or topmost runs these four steps in this one
  // order.
  void prepare() {
    tables.buildIndex();
    tables.sortIndex(SortKey::ByName);
    tables.computeCalledCounts();
    tables.computeDepths();
  }
  std::vector<std::string> callerNames(const NameEntry* e) {
    // orderCallers runs before the list is read, so the names come back in caller order rather
    // than in the order addCall left them.
    tables.orderCallers(e->item);
    std::vector<std::string> v;
    for (const CallerRec& r : e->item->callers) v.push_back(r.caller->name);
    return v;
  }

  ItemTables tables;
  ScanPos pos;
};

TEST(ItemHashTest, ElfHashModuloBuckets) {
  // The empty name hashes to 0, and the single character "a" to its own code, 97. The long name is
  // checked only for range, not for a value.
  EXPECT_EQ(hashName(""), 0u);
  EXPECT_EQ(hashName("a"), 97u);
  // "ab": 97*16 + 98 = 1650, 1650 mod 1021 = 629.
  EXPECT_EQ(hashName("ab"), 629u);
  // Eight characters push bits into the top nibble, which is folded back:
  // the result stays below 2^28 before the modulo.
  std::string longName(64, '\xFE');
  EXPECT_LT(hashName(longName), kBuckets);
}

TEST(ItemStatusTest, LettersInFixedOrder) {
  // The letters always come out in the order D, M, E, C, whatever order the bits were combined in.
  // kStDeclared alone sets none of the four and gives an empty string, and the second argument
  // true writes the angle brackets as HTML entities.
  EXPECT_EQ(statusText(kStCall | kStDefinition), "<DC>");
  EXPECT_EQ(statusText(kStCall | kStExternal | kStMacro | kStDefinition), "<DMEC>");
  EXPECT_EQ(statusText(kStDeclared), "");
  EXPECT_EQ(statusText(kStDefinition, true), "&lt;D&gt;");
}

TEST_F(ItemTablesTest, AddingAKnownNameOrsStatusAndKeepsPlace) {
  // Adding a known name again without kStSeparate returns the same entry and ORs the new bits into
  // both the item status and the entry flags. File and line stay those of the first place.
  NameEntry* f = define("f", "/src/a.lsp", 10);
  at("/src/b.lsp", 99);
  NameEntry* again = tables.addName("f", kStCall);
  EXPECT_EQ(again, f);
  EXPECT_EQ(f->item->status, kStDefinition | kStCall);
  EXPECT_EQ(f->flags, kStDefinition | kStCall);
  EXPECT_EQ(f->item->file->name, "a.lsp");
  EXPECT_EQ(f->item->line, 10u);
  EXPECT_EQ(tables.itemCount(), 1u);
}

TEST_F(ItemTablesTest, EmptyNameAndSeparateBit) {
  NameEntry* e = tables.addName("", kStCall);
  EXPECT_EQ(e->name, "<possible error?>");
  EXPECT_EQ(e->item->file->path, "user defined name");
  EXPECT_EQ(e->item->line, 0u);

  // kStSeparate forces a second entry for a name that already exists, but the bit itself is kept
  // in neither status nor flags.
  NameEntry* g1 = define("g");
  NameEntry* g2 = tables.addName("g", kStDefinition | kStSeparate);
  EXPECT_NE(g1, g2);
  EXPECT_EQ(g2->item->status, kStDefinition);  // the request bit is not stored
  EXPECT_EQ(g2->flags, kStDefinition);
  EXPECT_EQ(tables.find("g"), g1);  // the first of the chain is found
  // Both g entries lie in a.lsp, so making that the viewFile still leaves the chain's first entry
  // as the answer.
  tables.viewFile = "/src/a.lsp";
  EXPECT_EQ(tables.find("g"), g1);
}

TEST_F(ItemTablesTest, SourceViewFilePreferredAmongEqualNames) {
  NameEntry* first = define("h", "/src/a.lsp");
  // Without kStSeparate this returns the existing a.lsp entry, but it moves the scan position to
  // B.lsp, so the separate entry added next is placed in that file.
  NameEntry* second = define("h", "/src/B.lsp");
  second = tables.addName("h", kStDefinition | kStSeparate);
  EXPECT_EQ(tables.find("h"), first);
  tables.viewFile = "/SRC/b.LSP";  // compared case-insensitively
  EXPECT_EQ(tables.find("h"), second);
}

TEST_F(ItemTablesTest, CallsInSourceOrderCallersInNameOrder) {
  NameEntry* target = define("target");
  NameEntry* zeta = define("zeta");
  NameEntry* alpha = define("alpha");
  NameEntry* mid = define("Mid");
  NameEntry* beta = define("beta");
  at("/src/a.lsp", 5);
  tables.addCall(zeta, "target");
  tables.addCall(alpha, "target");
  tables.addCall(mid, "target");
  tables.addCall(alpha, "target");  // second call site: no second caller record
  tables.addCall(beta, "target");
  // Byte-wise order: upper case before lower case.
  EXPECT_EQ(callerNames(target), (std::vector<std::string>{"Mid", "alpha", "beta", "zeta"}));
  // alpha called target twice and so has two call records, one per site, yet target holds one
  // caller record for alpha.
  ASSERT_EQ(alpha->item->calls.size(), 2u);
  EXPECT_EQ(alpha->item->calls[0].line, 5u);
  EXPECT_TRUE(target->item->status & kStCall);

  // A call of an unknown name creates it with status C at the call's place.
  at("/src/c.lsp", 7);
  CallRec& r = tables.addCall(alpha, "unknown");
  EXPECT_EQ(r.callee->item->status, kStCall);
  EXPECT_EQ(r.callee->item->file->name, "c.lsp");
  EXPECT_EQ(r.callee->item->line, 7u);
}

TEST_F(ItemTablesTest, EqualCallerNamesKeepInsertionRules) {
  NameEntry* x = define("x");
  NameEntry* b1 = define("b");
  NameEntry* b2 = tables.addName("b", kStDefinition | kStSeparate);
  NameEntry* c = define("c");
  NameEntry* d1 = define("d");
  NameEntry* d2 = tables.addName("d", kStDefinition | kStSeparate);
  tables.addCall(c, "x");
  tables.addCall(d1, "x");
  tables.addCall(b1, "x");  // before the head "c": becomes head
  tables.addCall(d2, "x");  // after the head: behind the equal name
  tables.addCall(b2, "x");  // equal to the head: becomes head too
  tables.addCall(b1, "x");  // already there
  tables.orderCallers(x->item);
  std::vector<NameEntry*> got;
  for (const CallerRec& r : x->item->callers) got.push_back(r.caller);
  // Trace with the rules above: c, d1 gives c,d1. b1 sorts before head c and gives b1,c,d1. d2
  // goes behind d1 and gives b1,c,d1,d2. b2 equals head b1 and goes in front, giving
  // b2,b1,c,d1,d2.
  EXPECT_EQ(got, (std::vector<NameEntry*>{b2, b1, c, d1, d2}));

  // Callers entered after the list was put in order follow the same rules,
  // and the records ordered before keep their places.
  NameEntry* b3 = tables.addName("b", kStDefinition | kStSeparate);
  NameEntry* d3 = tables.addName("d", kStDefinition | kStSeparate);
  tables.addCall(d3, "x");
  tables.addCall(b3, "x");
  tables.addCall(b2, "x");
  tables.orderCallers(x->item);
  got.clear();
  for (const CallerRec& r : x->item->callers) got.push_back(r.caller);
  // b3 equals head b2 and goes in front, d3 goes behind d1 and d2, and b2 again adds nothing.
  EXPECT_EQ(got, (std::vector<NameEntry*>{b3, b2, b1, c, d1, d2, d3}));
}

// Calls entered from notes in batches of any size leave the tables as
// entering each known name's call with addCall in turn does: calls in order,
// callers in order (equal caller names and aliases included), status C.
TEST(NotedCallsTest, BatchesEnterAsAddCallDoes) {
  // The 300 entries cover 280 names (i % 280), so f0..f19 each have two separate entries. The
  // alias entry is merged into e[7]'s item, so calls of alias reach f7.
  struct Tables {
    ItemTables t;
    ScanPos pos;
    std::vector<NameEntry*> e;
    Tables() {
      pos.file = t.findFile("/src/a.lsp");
      pos.line = 1;
      t.scanPos = &pos;
      for (int i = 0; i < 300; ++i) e.push_back(t.addName("f" + std::to_string(i % 280), kStDefinition | kStSeparate));
      t.mergeAlias(t.addName("alias", kStDeclared), e[7]);
    }
    // Entries are compared by their position in e, not by pointer, because the two Tables hold
    // different objects. A null callee maps to -1.
    int index(const NameEntry* x) const {
      for (std::size_t i = 0; i < e.size(); ++i)
        if (e[i] == x) return static_cast<int>(i);
      return x ? 1000 : -1;  // the alias
    }
  };
  // Callers and callee names at random, some names unknown; one note gives
  // a name with the hash of another (a hash shared by two names).
  std::vector<std::pair<int, std::string>> calls;
  // A fixed seed gives the same call list on every run. Picks 280..299 name f280..f299, which were
  // never added, picks 300..319 become alias and 320..329 unknown.
  std::uint32_t seed = 7;
  for (int k = 0; k < 5000; ++k) {
    seed = seed * 1103515245u + 12345u;
    const int caller = static_cast<int>((seed >> 8) % 300);
    const std::uint32_t pick = (seed >> 20) % 330;
    calls.emplace_back(caller, pick < 300 ? "f" + std::to_string(pick) : pick < 320 ? "alias" : "unknown");
  }
  Tables expected;
  for (std::size_t k = 0; k < calls.size(); ++k) {
    expected.pos.line = static_cast<std::uint32_t>(k + 1);
    // The reference enters only names that find already knows, because addCall would create an
    // unknown name, and enterNotedCalls must leave such names out.
    if (expected.t.find(calls[k].second)) expected.t.addCall(expected.e[calls[k].first], calls[k].second);
  }
  // Batch sizes: 1 flushes after every note and 7 leaves a short remainder. 1000 gives five full
  // batches and one note left over. 5001 holds all notes, including the extra one, in a single
  // batch.
  for (std::size_t batch : {std::size_t{1}, std::size_t{7}, std::size_t{1000}, std::size_t{5001}}) {
    Tables got;
    std::vector<ItemTables::CallNote> notes;
    std::string names;
    std::vector<std::uint32_t> scratch;
    // A note holds its name as an offset and length into the shared names string, so notes and
    // names are cleared together after each batch. scratch is reused across batches.
    auto note = [&](NameEntry* caller, std::string_view name, std::uint64_t hash, std::uint32_t line) {
      notes.push_back({caller, hash, static_cast<std::uint32_t>(names.size()), static_cast<std::uint32_t>(name.size()), line,
                       nullptr, nullptr});
      names += name;
      if (notes.size() == batch) {
        got.t.enterNotedCalls(notes, names, scratch);
        notes.clear();
        names.clear();
      }
    };
    note(got.e[0], "f1", ItemTables::nameHash("f2"), 0);
    for (std::size_t k = 0; k < calls.size(); ++k)
      note(got.e[calls[k].first], calls[k].second, ItemTables::nameHash(calls[k].second), static_cast<std::uint32_t>(k + 1));
    // Enters what is left. With batch 5001 the lambda has already flushed, so here an empty batch
    // is entered.
    got.t.enterNotedCalls(notes, names, scratch);
    EXPECT_EQ(got.t.find("unknown"), nullptr);
    for (std::size_t i = 0; i < got.e.size(); ++i) {
      SCOPED_TRACE("batch " + std::to_string(batch) + ", entry " + std::to_string(i));
      Item* x = expected.e[i]->item;
      Item* y = got.e[i]->item;
      ASSERT_EQ(x->calls.size(), y->calls.size());
      for (std::size_t k = 0; k < x->calls.size(); ++k) {
        EXPECT_EQ(expected.index(x->calls[k].callee), got.index(y->calls[k].callee));
        EXPECT_EQ(x->calls[k].line, y->calls[k].line);
      }
      // Both callers lists are put in order before they are compared position by position.
      expected.t.orderCallers(x);
      got.t.orderCallers(y);
      ASSERT_EQ(x->callers.size(), y->callers.size());
      for (std::size_t k = 0; k < x->callers.size(); ++k)
        EXPECT_EQ(expected.index(x->callers[k].caller), got.index(y->callers[k].caller));
      EXPECT_EQ(x->status, y->status);
    }
  }
}

TEST_F(ItemTablesTest, DepthsOfLeafChainAndCycle) {
  NameEntry* a = define("A");
  NameEntry* b = define("B");
  NameEntry* leaf = define("leaf");
  NameEntry* user = define("user");
  tables.addCall(a, "B");
  tables.addCall(b, "A");
  tables.addCall(user, "leaf");
  prepare();
  // leaf has depth 1 and its caller user has 2. In the A-B cycle the depths still come out finite,
  // B at 3 and A at 4, and A is topmost as the item at the greatest depth.
  EXPECT_EQ(leaf->item->depth, 1u);
  EXPECT_EQ(user->item->depth, 2u);
  EXPECT_EQ(b->item->depth, 3u);
  EXPECT_EQ(a->item->depth, 4u);
  EXPECT_EQ(tables.greatestDepth(), 4u);
  EXPECT_EQ(tables.topmost(), a);
}

TEST_F(ItemTablesTest, NoTopmostWithoutCalls) {
  define("lonely");
  prepare();
  // With no calls no item is deeper than 1, and topmost is then null.
  EXPECT_EQ(tables.topmost(), nullptr);
}

TEST_F(ItemTablesTest, DeepChainNeedsNoMachineStack) {
  const int n = 200000;
  std::vector<NameEntry*> e;
  for (int i = 0; i < n; ++i) e.push_back(define("f" + std::to_string(i)));
  for (int i = 0; i + 1 < n; ++i) tables.addCall(e[i], e[i + 1]->name);
  prepare();
  // A 200000-long chain checks that computeDepths finishes on a chain this long, giving the head
  // depth n and the tail 1.
  EXPECT_EQ(e[0]->item->depth, static_cast<std::uint32_t>(n));
  EXPECT_EQ(e[n - 1]->item->depth, 1u);
}

TEST_F(ItemTablesTest, CalledCountsNodesAndConnections) {
  NameEntry* f = define("f");
  NameEntry* g = define("g");
  define("unused");
  tables.addCall(f, "g");
  tables.addCall(f, "g");
  tables.addCall(f, "g");
  tables.addCall(g, "car");  // undefined callee: status C only
  prepare();
  // The three calls f->g count three in g's calledCount, in the one caller record's count and in
  // f's callCount. car, created only by the call, still counts as a node, and connections count
  // distinct caller-callee pairs.
  EXPECT_EQ(g->item->calledCount, 3u);
  ASSERT_EQ(g->item->callers.size(), 1u);
  EXPECT_EQ(g->item->callers[0].count, 3u);
  EXPECT_EQ(f->item->callCount, 3u);
  EXPECT_EQ(tables.find("car")->item->calledCount, 1u);
  EXPECT_EQ(tables.nodes(), 4u);        // f, g, unused, car
  EXPECT_EQ(tables.connections(), 2u);  // f->g, g->car
  // prepare leaves every mark back at zero.
  for (NameEntry* e : tables.index()) EXPECT_EQ(e->item->mark, 0u);
}

TEST_F(ItemTablesTest, AliasMergeMovesCallersAndEntries) {
  NameEntry* target = define("real");
  NameEntry* alias = define("other");
  NameEntry* u = define("u");
  NameEntry* v = define("v");
  tables.addCall(v, "other");
  tables.addCall(u, "other");
  tables.addCall(v, "real");
  tables.mergeAlias(alias, target);
  // After the merge both entries share real's item, so refCount is 2. The callers of other move to
  // real, and v, which called both, is listed once.
  EXPECT_EQ(alias->item, target->item);
  EXPECT_EQ(target->item->refCount, 2u);
  EXPECT_EQ(callerNames(target), (std::vector<std::string>{"u", "v"}));
}

TEST_F(ItemTablesTest, SortByNameFoldsCaseThenFileThenLine) {
  define("abc", "/src/b.lsp", 3);
  define("ABC", "/src/b.lsp", 4);
  // Without the separate bit this returns the b.lsp entry and only moves the scan position for the
  // separate entry added next.
  define("abc", "/src/a.lsp", 9);
  tables.addName("abc", kStDefinition | kStSeparate);
  define("Abd", "/src/a.lsp", 1);
  define("ab", "/src/z.lsp", 1);
  tables.buildIndex();
  tables.sortIndex(SortKey::ByName);
  std::vector<std::string> got;
  for (NameEntry* e : tables.index())
    got.push_back(e->name + "@" + e->item->file->name + ":" + std::to_string(e->item->line));
  // Names compare without case first, so ab < abc = ABC < Abd. Equal folded names then order by
  // file and line: a.lsp:9, then b.lsp:3, then b.lsp:4.
  EXPECT_EQ(got, (std::vector<std::string>{"ab@z.lsp:1", "abc@a.lsp:9", "abc@b.lsp:3", "ABC@b.lsp:4", "Abd@a.lsp:1"}));

  // Secondary keys fall through to the name order; ties stay stable.
  tables.computeCalledCounts();
  tables.computeDepths();
  tables.sortIndex(SortKey::ByLine);
  EXPECT_EQ(tables.index().front()->name, "ab");
  EXPECT_EQ(tables.index().back()->name, "abc");
}

TEST_F(ItemTablesTest, FileRecordsSortNumberAndShowPaths) {
  // The same path returns the same record, and the empty path gives one pseudo record.
  FileRec* a1 = tables.findFile("/x/util.lsp");
  FileRec* b = tables.findFile("/x/Main.lsp");
  FileRec* a2 = tables.findFile("/y/util.lsp");
  EXPECT_EQ(tables.findFile("/x/util.lsp"), a1);
  ItemTables other;
  EXPECT_NE(other.findFile("/x/UTIL.lsp"), other.findFile("/x/util.lsp"));  // names compare as the host does
  FileRec* pseudo = tables.findFile("");
  EXPECT_EQ(tables.findFile(""), pseudo);
  a1->loc = 50;
  a1->lines = 40;
  // The pseudo file sorts first and the others follow by name, Main before util byte-wise, then by
  // directory, numbered from 1. Show-path is set on names found in two directories and on the
  // pseudo file. loc above lines comes out as lines: 50 with 40 lines gives 40.
  tables.sortAndNumberFiles();
  std::vector<std::string> order;
  for (auto& f : tables.files()) order.push_back(f->path + f->name + "#" + std::to_string(f->number));
  EXPECT_EQ(order, (std::vector<std::string>{"user defined name#1", "/x/Main.lsp#2", "/x/util.lsp#3",
                                             "/y/util.lsp#4"}));
  EXPECT_TRUE(a1->flags & kFileShowPath);
  EXPECT_TRUE(a2->flags & kFileShowPath);
  EXPECT_TRUE(pseudo->flags & kFileShowPath);
  EXPECT_FALSE(b->flags & kFileShowPath);
  EXPECT_EQ(a1->loc, 40u);
}

TEST_F(ItemTablesTest, ClearEmptiesEverything) {
  NameEntry* f = define("f");
  tables.addCall(f, "g");
  prepare();
  tables.clear();
  EXPECT_EQ(tables.itemCount(), 0u);
  EXPECT_EQ(tables.find("f"), nullptr);
  EXPECT_TRUE(tables.files().empty());
  EXPECT_TRUE(tables.index().empty());
  // Each of the kBuckets hash chains must be empty, not just the name lookup.
  for (std::uint32_t b = 0; b < kBuckets; ++b) EXPECT_EQ(tables.bucketHead(b), nullptr);
}

}  // namespace
}  // namespace kvd
