/*
 * Helpers for the cross-reference reports: opening a listing section, a file's location text, the
 * alias lines of entries that share one item, and the bar spacer line of a tree drawing.
 */
#include "callgraph/xref_common.h"

#include "engine/messages.h"
#include "engine/run.h"

namespace kvd::xref {

void openSection(Run& run, const char* title, const char* message) {
  titledFrame(run, run.listing, title, -1, 1, 2);
  progress(run, "%s", message);
}

std::string fileText(const FileRec* f, bool alwaysPath) {
  if (!f) return std::string();
  if (alwaysPath || (f->flags & kFileShowPath)) return f->path + f->name;
  return f->name;
}

// Records, in index order, the positions of every entry whose item is shared with other entries.
// index_ is held by reference, so the positions refer to the order at construction.
AliasLines::AliasLines(const std::vector<NameEntry*>& index) : index_(index) {
  std::unordered_map<const Item*, std::size_t> count;
  for (const NameEntry* e : index) ++count[e->item];
  for (std::size_t i = 0; i < index.size(); ++i)
    if (count[index[i]->item] > 1) shared_[index[i]->item].push_back(i);
}

void AliasLines::write(Run& run, std::size_t pos) const {
  auto it = shared_.find(index_[pos]->item);
  if (it == shared_.end()) return;
  bool first = true;
  for (std::size_t p : it->second) {
    // Only later positions are written, so the first name of a group lists the rest and the last
    // name lists none.
    if (p <= pos) continue;
    std::string line = first ? "  alias: " : "         ";
    line += index_[p]->name;
    line += "()\n";
    run.listing.write(line);
    first = false;
  }
}

namespace {

void padTo(std::string& s, std::size_t& col, std::uint32_t target) {
  if (col < target) {
    s.append(target - col, ' ');
    col = target;
  }
}

}  // namespace

std::string spacerLine(const std::vector<TreeLevel>& levels, char bar) {
  std::string s = "\n";
  std::size_t deepest = levels.size();
  for (std::size_t k = levels.size(); k-- > 0;)
    if (levels[k].bar) {
      deepest = k;
      break;
    }
  // With no bar set, the line is a bare newline.
  if (deepest == levels.size()) return s;
  std::size_t col = 0;
  for (std::size_t k = 0; k <= deepest; ++k) {
    padTo(s, col, levels[k].column);
    s += levels[k].bar ? bar : ' ';
    ++col;
  }
  return s;
}

}  // namespace kvd::xref
