// Placeholder until the statistics and file reports land.
#include "callgraph/reports.h"

namespace kvd {

void prepareFileMetrics(Run&) {}
void writeFileFunctionTables(Run&) {}
void writeDirectoryInfo(Run&) {}
void writeTextFiles(Run&) {}
void writeFileList(Run&) {}
void writeLimitsFile(Run&) {}

}  // namespace kvd
