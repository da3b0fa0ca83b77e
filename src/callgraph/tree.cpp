/*
 * Writes one call tree, or with reverse the called-by tree, depth first, using a stack of frames
 * instead of recursion, and hands each piece of each line to every sink. push filters a parent's
 * children and records the last one shown. step writes the next shown child and pushes a frame
 * when it expands that child. finishSubtree pops a frame and may add a spacer line. All frames
 * share the levels_ table of columns and bars, which the sinks use for their prefixes. An item is
 * expanded only where it first gets its number; later it is referred to by that number, or
 * reported as recursive while it lies on the current path.
 */
#include "callgraph/tree.h"

#include <unordered_set>

#include "callgraph/items.h"
#include "engine/messages.h"
#include "engine/run.h"

namespace kvd {

// ---------------------------------------------------------------- text form

TextTreeSink::TextTreeSink(Run& run, OutFile& out) : run_(run), out_(out) {}

void TextTreeSink::heading(bool reverse) {
  titledFrame(run_, out_, reverse ? "FUNCTION CALLED-BY HIERARCHY (option -R)" : "FUNCTION CALLTREE HIERARCHY", -1, 1,
              2);
  out_.write("[related options: -defmacro -XLAMBDA -m -a -f -i -noundef -u -l -S -Q -D -E -d -F]\n\n");
}

void TextTreeSink::rootName(const NameEntry& e) {
  out_.write(e.name);
  out_.write("()");
}

// Example: levels at columns 1 and 4 with bars, level 2 at column 7, and bar '|' give "\n |  |  ",
// which leaves column 7 for the branch character.
std::string textTreePrefix(std::span<const TreeLevel> levels, std::uint32_t level, char bar) {
  std::string s = "\n";
  std::size_t pos = 0;
  for (std::uint32_t i = 0; i <= level && i < levels.size(); ++i) {
    if (pos < levels[i].column) {
      s.append(levels[i].column - pos, ' ');
      pos = levels[i].column;
    }
    if (i != level) {
      s += levels[i].bar ? bar : ' ';
      ++pos;
    }
  }
  return s;
}

void TextTreeSink::childLine(std::span<const TreeLevel> levels, std::uint32_t level, bool last) {
  const std::string& chars = run_.opt.treeChars;
  line_ = textTreePrefix(levels, level, chars[kVert]);
  line_ += chars[last ? kBottomLeft : kTeeRight];
  line_ += ' ';
  out_.write(line_);
}

void TextTreeSink::childName(const NameEntry& e) {
  out_.write(e.name);
  out_.write("()");
}

std::string itemInfoText(const NameEntry& e) {
  const Item& it = *e.item;
  std::string s = format("  (%u) %s", it.xref, statusText(it.status).c_str());
  // Only definitions carry a location, and the path appears only for files flagged to show it,
  // giving for example " <main.c, 42>" after the number and status.
  if (it.status & kStDefinition) {
    const FileRec* f = it.file;
    std::string path = f && (f->flags & kFileShowPath) ? f->path : std::string();
    s += format(" <%s%s, %u>", path.c_str(), f ? f->name.c_str() : "", it.line);
  } else {
    s += " <?>";
  }
  if (e.flags & kStMultiDefined) s += format(" <%u * defined>", e.defCount);
  return s;
}

void TextTreeSink::itemInfo(const NameEntry& e) { out_.write(itemInfoText(e)); }

void TextTreeSink::relationsShownAt(std::uint32_t number) { out_.printf("  ...relations shown at (%u)", number); }

void TextTreeSink::recursiveCall(std::uint32_t number) {
  out_.write("  ...recursive call");
  out_.printf(" of (%u)", number);
}

// Unlike a child line's prefix, this line also draws the bar of the deepest level itself.
void TextTreeSink::spacerLine(std::span<const TreeLevel> levels, std::uint32_t deepest) {
  const char bar = run_.opt.treeChars[kVert];
  line_.assign(1, '\n');
  std::size_t pos = 0;
  for (std::uint32_t i = 0; i <= deepest && i < levels.size(); ++i) {
    if (pos < levels[i].column) {
      line_.append(levels[i].column - pos, ' ');
      pos = levels[i].column;
    }
    line_ += levels[i].bar ? bar : ' ';
    ++pos;
  }
  out_.write(line_);
}

void TextTreeSink::endTree() { out_.write("\n\n"); }

// ----------------------------------------------------------------- the walk

namespace {

class TreeWalk {
 public:
  TreeWalk(Run& run, std::span<TreeSink* const> sinks) : run_(run), opt_(run.opt), sinks_(sinks) {}

  void write(NameEntry& root);

 private:
  // The children of an entry: its calls (source order) or, for the
  // called-by hierarchy, its callers (name order).
  std::size_t childCount(const NameEntry& e) const {
    return opt_.reverse ? e.item->callers.size() : e.item->calls.size();
  }
  NameEntry* child(const NameEntry& e, std::size_t i) const {
    return opt_.reverse ? e.item->callers[i].caller : e.item->calls[i].callee;
  }
  bool ignored(const NameEntry& e) const { return opt_.ignore && opt_.ignoreList.contains(e.name); }
  // With ignoring on, a parent whose every child is ignored counts as childless, so it is neither
  // expanded nor referred to later.
  bool hasChildren(const NameEntry& e) const {
    const std::size_t n = childCount(e);
    if (!opt_.ignore) return n != 0;
    for (std::size_t i = 0; i < n; ++i)
      if (!ignored(*child(e, i))) return true;
    return false;
  }

  // One parent whose children are being written.
  struct Frame {
    NameEntry* parent;
    std::uint32_t level;
    std::vector<bool> shown;  // the children that pass the filters
    std::size_t next = 0;     // the next child to look at
    std::size_t last = 0;     // the last child that passes (when any does)
    std::size_t current = 0;  // the child being written
  };
  void push(NameEntry& parent, std::uint32_t level);
  // Writes the next child of the top frame, pushing a frame when the child
  // is expanded. False when the frame has no child left.
  bool step();
  void finishSubtree();

  // Every written item info counts as a reference, but an item gets its number only once, so
  // numbers follow the order in which items are first shown.
  void assignNumber(NameEntry& e) {
    ItemTables& t = run_.tables;
    ++t.totalReferences;
    if (e.item->xref == 0) e.item->xref = ++t.numberedItems;
  }
  TreeLevel& level(std::uint32_t l) {
    if (levels_.size() <= l) levels_.resize(l + 1);
    return levels_[l];
  }

  Run& run_;
  const Options& opt_;
  std::span<TreeSink* const> sinks_;
  std::vector<TreeLevel> levels_;
  std::vector<Frame> stack_;
  std::unordered_set<const NameEntry*> onPath_;
  // Set after a spacer line and cleared at each child line, so closing several subtrees at once
  // yields only one spacer.
  bool spacerMark_ = false;
};

void TreeWalk::push(NameEntry& parent, std::uint32_t lvl) {
  Frame f{&parent, lvl, {}};
  const std::size_t n = childCount(parent);
  f.shown.assign(n, true);
  std::unordered_set<const NameEntry*> earlier;
  for (std::size_t i = 0; i < n; ++i) {
    const NameEntry* c = child(parent, i);
    bool show = true;
    // listOnce hides a child when the next call is to the same callee, so only the last of a run
    // of repeated calls shows. listOncePerBody keeps only the first call to each callee in the
    // body.
    if (opt_.listOnce && i + 1 < n && child(parent, i + 1) == c) show = false;
    if (opt_.listOncePerBody && !earlier.insert(c).second) show = false;
    if (ignored(*c)) show = false;
    if (opt_.noUndef && !(c->item->status & kStDefinition)) show = false;
    f.shown[i] = show;
    // When no child passes, last stays 0 and every shown flag is false, so step finds nothing and
    // the frame closes at once.
    if (show) f.last = i;
  }
  onPath_.insert(&parent);
  stack_.push_back(std::move(f));
}

bool TreeWalk::step() {
  Frame& f = stack_.back();
  while (f.next < f.shown.size() && !f.shown[f.next]) ++f.next;
  if (f.next >= f.shown.size()) return false;
  run_.yield();
  const std::size_t i = f.current = f.next++;
  const std::uint32_t lvl = f.level;
  NameEntry& c = *child(*f.parent, i);

  spacerMark_ = false;
  const bool last = i == f.last;
  for (TreeSink* s : sinks_) s->childLine(levels_, lvl, last);
  // The bar is cleared after the last child's own line, so that child's descendants get a blank
  // instead of a bar in this column.
  if (last) levels_[lvl].bar = false;
  for (TreeSink* s : sinks_) s->childName(c);

  const bool onPath = onPath_.count(&c) != 0;
  // Recursion is checked first. An unnumbered item, or any item when relations are repeated, gets
  // its number, info and children. An already numbered item with no children shows only its name.
  if (!onPath && (c.item->xref == 0 || opt_.noRel)) {
    assignNumber(c);
    for (TreeSink* s : sinks_) s->itemInfo(c);
    // Children at level 0 hang from the root, so a nesting limit of 2 expands down to level 2.
    if (hasChildren(c) && lvl + 1 <= opt_.maxNesting && lvl + 1 < kTreeLevels) {
      // Every level's column is where its lines reach their branch.
      TreeLevel& next = level(lvl + 1);
      // Each level sits 3 columns to the right of its parent: 1, 4, 7 and so on.
      next.column = levels_[lvl].column + 3;
      next.bar = true;
      push(c, lvl + 1);
    }
  } else if (onPath) {
    for (TreeSink* s : sinks_) s->recursiveCall(c.item->xref);
  } else if (hasChildren(c)) {
    for (TreeSink* s : sinks_) s->relationsShownAt(c.item->xref);
  }
  return true;
}

// The frame on top has written all its children: back to its parent.
void TreeWalk::finishSubtree() {
  const Frame& done = stack_.back();
  onPath_.erase(done.parent);
  levels_[done.level].bar = false;
  stack_.pop_back();
  if (stack_.empty()) return;
  const Frame& f = stack_.back();
  // A spacer separates a closed subtree from the next shown sibling; none is written after the
  // last sibling.
  if (f.current < f.last && !spacerMark_) {
    std::uint32_t deepest = f.level;
    while (deepest > 0 && !levels_[deepest].bar) --deepest;
    for (TreeSink* s : sinks_) s->spacerLine(levels_, deepest);
    spacerMark_ = true;
  }
}

void TreeWalk::write(NameEntry& root) {
  if (!run_.treeHeadingWritten) {
    run_.treeHeadingWritten = true;
    for (TreeSink* s : sinks_) s->heading(opt_.reverse);
    progress(run_, "writing function %s\n", opt_.reverse ? "called-by hierarchy (option -R)" : "calltree hierarchy");
  }
  for (TreeSink* s : sinks_) s->rootName(root);
  // A root already numbered by an earlier tree only refers to that number unless relations are
  // repeated. The short form writes the name and info without the children.
  if (root.item->xref == 0 || opt_.noRel) {
    assignNumber(root);
    for (TreeSink* s : sinks_) s->itemInfo(root);
    if (hasChildren(root) && !opt_.shortForm) {
      levels_.assign(1, TreeLevel{1, true});
      push(root, 0);
      while (!stack_.empty())
        if (!step()) finishSubtree();
    }
  } else {
    for (TreeSink* s : sinks_) s->relationsShownAt(root.item->xref);
  }
  for (TreeSink* s : sinks_) s->endTree();
}

}  // namespace

void writeTree(Run& run, NameEntry& root, std::span<TreeSink* const> sinks) {
  TreeWalk walk(run, sinks);
  walk.write(root);
}

void writeTree(Run& run, NameEntry& root) {
  std::vector<TreeSink*> sinks;
  TextTreeSink text(run, run.listing);
  // With the listing closed there are no sinks, yet the walk still runs and updates numbers and
  // reference counts.
  if (run.listing.isOpen()) sinks.push_back(&text);
  // The hypertext page and the rich-text topic join here when they are open.
  writeTree(run, root, sinks);
}

}  // namespace kvd
