// Pieces shared by the cross-reference reports: section heads, locations,
// alias lines and the tree line prefix of the path reports.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "callgraph/items.h"
#include "callgraph/tree.h"

namespace kvd {

class Run;

namespace xref {

// Opens a report in the listing: centred titled frame (one empty line before,
// two line feeds after) and the progress message.
void openSection(Run& run, const char* title, const char* message);

// "path" (only when the file shows paths) followed by the file name.
std::string fileText(const FileRec* f, bool alwaysPath = false);

// Name entries of the index that share their item with other entries (the
// aliases of -D declarations), by position in the current index order.
class AliasLines {
 public:
  explicit AliasLines(const std::vector<NameEntry*>& index);
  // Writes "  alias: name()" and "         name()" lines for every later
  // entry of the index that denotes the item of entry `pos`.
  void write(Run& run, std::size_t pos) const;

 private:
  const std::vector<NameEntry*>& index_;
  std::unordered_map<const Item*, std::vector<std::size_t>> shared_;
};

// A spacer line of a tree drawing: a newline and the bars of the levels up
// to the deepest one whose bar is set.
std::string spacerLine(const std::vector<TreeLevel>& levels, char bar);

}  // namespace xref
}  // namespace kvd
