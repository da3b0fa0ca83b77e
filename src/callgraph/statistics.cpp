// Placeholder until the statistics reports land.
#include "callgraph/statistics.h"

namespace kvd {

void printAnalysisSummary(Run&) {}
void writeStatisticsPart(Run&) {}

}  // namespace kvd
