// The source file dump (-Q) with the tree writer handed in, so that the
// choice of roots can be used by every form of the tree output.
#pragma once

#include <functional>

#include "callgraph/items.h"

namespace kvd {

class Run;

// For each name of the -Q list, writes the tree of every function of the
// matching files (in line order) that is defined, not yet numbered and not
// ignored. The index is in name order afterwards.
void dumpSourceFiles(Run& run, const std::function<void(NameEntry&)>& tree);

}  // namespace kvd
