// Placeholder until the call tree output lands.
#include "callgraph/listing.h"

#include "engine/run.h"

namespace kvd {

void writeLegend(Run&, OutFile&) {}
void writeListing(Run& run) {
  run.tables.buildIndex();
  run.tables.sortIndex(SortKey::ByName);
  run.tables.computeCalledCounts();
  run.tables.computeDepths();
}

}  // namespace kvd
