// Placeholder until the cross-reference reports land.
#include "callgraph/reports.h"

namespace kvd {

void writeSourceDump(Run&) {}
void writeTotals(Run&) {}
void writeCallStatistics(Run&) {}
void writeCallerMemberList(Run&) {}
void writeCallFileReference(Run&) {}
void writeCriticalPath(Run&) {}
void writeCrossLinks(Run&) {}
void writeTagsFile(Run&) {}

}  // namespace kvd
