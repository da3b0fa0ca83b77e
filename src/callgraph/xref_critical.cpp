// The critical function call path (-n, -na): from each item of the greatest
// depth, the chain of callees that leads deepest, drawn as a tree.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "callgraph/reports.h"
#include "callgraph/xref_common.h"
#include "engine/messages.h"
#include "engine/run.h"

namespace kvd {

namespace {

NameEntry* startItem(const Run& run) {
  const std::string& name = run.opt.startFunction;
  if (name.empty()) return nullptr;
  if (NameEntry* e = run.tables.find(name)) return e;
  if (name[0] == '+') return run.tables.topmost();
  return nullptr;
}

// The callees of `x` that continue its critical path: those off the path with
// the greatest depth among the callees off the path, and those on the path
// that are at least that deep; in call order, each once.
std::vector<const NameEntry*> candidates(const Item* x, const std::unordered_set<const Item*>& onPath) {
  std::vector<const NameEntry*> callees;
  std::unordered_set<const Item*> seen;
  const auto& calls = x->calls;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (i + 1 < calls.size() && calls[i + 1].callee == calls[i].callee) continue;
    if (seen.insert(calls[i].callee->item).second) callees.push_back(calls[i].callee);
  }
  std::uint32_t deepest = 0;
  for (const NameEntry* c : callees)
    if (!onPath.count(c->item)) deepest = std::max(deepest, c->item->depth);
  std::vector<const NameEntry*> result;
  for (const NameEntry* c : callees) {
    const bool on = onPath.count(c->item) != 0;
    if ((!on && c->item->depth == deepest) || (on && c->item->depth >= deepest)) result.push_back(c);
  }
  return result;
}

struct Frame {
  Item* item;
  std::uint32_t level;  // nesting level of the item; its candidates are one deeper
  std::vector<const NameEntry*> candidates;
  std::size_t next = 0;
};

class CriticalPathWriter {
 public:
  CriticalPathWriter(Run& run, std::uint32_t visits) : run_(run), visits_(visits) {}

  void visit(Item* it) { it->mark = ++visits_; }

  // Writes the critical continuation of `root` (already visited and written).
  void continuation(Item* root) {
    const std::string& chars = run_.opt.treeChars;
    std::vector<TreeLevel> levels{{1, true}};
    std::unordered_set<const Item*> onPath{root};
    std::vector<Frame> stack;
    stack.push_back({root, 0, candidates(root, onPath)});
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next == f.candidates.size()) {
        onPath.erase(f.item);
        stack.pop_back();
        levels.pop_back();
        if (!stack.empty()) spacerAfterSubtree(stack.back(), levels);
        continue;
      }
      run_.yield();
      const bool firstCandidate = f.next == 0;
      const NameEntry* c = f.candidates[f.next++];
      const bool last = f.next == f.candidates.size();
      Item* y = c->item;
      const std::uint32_t column = levels.back().column;
      std::string line = textTreePrefix(levels, static_cast<std::uint32_t>(levels.size() - 1), chars[kVert]);
      if (last) {
        line += chars[kBottomLeft];
        levels.back().bar = false;
      } else {
        line += chars[kTeeRight];
      }
      line += ' ' + c->name + "()";
      const std::uint32_t nextLevel = f.level + 1;
      if (y->mark) {
        const bool recursive = onPath.count(y) != 0;
        bool noted = false;
        if (recursive) {
          line += "  ...recursive call" + format(" of (%u)", y->xref);
          noted = true;
        } else if (!y->calls.empty()) {
          line += format("  ...relations shown at (%u)", y->xref);
          noted = true;
        }
        if (firstCandidate) {
          if (!noted) line += ' ';
          line += format(" (NL %u)", nextLevel);
        }
        run_.listing.write(line);
        continue;
      }
      visit(y);
      line += format("  (%u)", y->xref);
      if (firstCandidate || !y->calls.empty()) line += format(" (NL %u)", nextLevel);
      run_.listing.write(line);
      if (y->calls.empty()) continue;
      onPath.insert(y);
      levels.push_back({column + 3, true});
      auto next = candidates(y, onPath);
      stack.push_back({y, nextLevel, std::move(next)});  // `f` is not used after this
    }
  }

 private:
  // After the subtree of a candidate that makes calls: a spacer line when the
  // next candidate makes calls too.
  void spacerAfterSubtree(const Frame& parent, const std::vector<TreeLevel>& levels) {
    if (parent.next == 0 || parent.next >= parent.candidates.size()) return;
    if (parent.candidates[parent.next]->item->calls.empty()) return;
    run_.listing.write(xref::spacerLine(levels, run_.opt.treeChars[kVert]));
  }

  Run& run_;
  std::uint32_t visits_;
};

}  // namespace

void writeCriticalPath(Run& run) {
  const Options& opt = run.opt;
  if (!run.listing.isOpen() || !(opt.criticalPath || opt.criticalPathAll)) return;
  ItemTables& t = run.tables;
  t.clearMarks();
  t.sortIndex(SortKey::ByDepth);
  const auto& index = t.index();

  std::uint32_t greatest = 0;
  for (const NameEntry* e : index)
    if (!e->item->calls.empty()) greatest = std::max(greatest, e->item->depth);

  if (greatest >= 2) {
    std::vector<NameEntry*> starts;
    if (NameEntry* s = startItem(run); s && s->item->depth == greatest && t.itemCount() > 1) starts.push_back(s);
    for (NameEntry* e : index)
      if (e->item->depth == greatest) starts.push_back(e);
    if (opt.criticalPathAll)
      for (NameEntry* e : index)
        if (!e->item->calls.empty() && e->item->depth != greatest) starts.push_back(e);

    // The visit numbers continue the numbered items counter, which stays as
    // it is for the reports that follow.
    CriticalPathWriter writer(run, t.numberedItems);
    bool first = true;
    for (NameEntry* s : starts) {
      run.yield();
      Item* it = s->item;
      if (it->mark || s->name == kPossibleError) continue;
      if (first) {
        first = false;
        xref::openSection(run, "CRITICAL FUNCTION CALL PATH (option -n[a], NL...nestinglevel)",
                          "writing critical function call path (option -n[a])\n");
      } else {
        run.listing.write("\n");
      }
      writer.visit(it);
      run.listing.write(s->name + "()" + format("  (%u) (NL %u)", it->xref, 0u));
      writer.continuation(it);
      run.listing.write("\n");
    }
    if (!first) run.listing.write("\n");
  }
  t.sortIndex(SortKey::ByName);
}

}  // namespace kvd
