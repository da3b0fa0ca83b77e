// Statistics and file reports.
#pragma once

namespace kvd {

class Run;

// The summary line printed after the analysis passes.
void printAnalysisSummary(Run& run);
// File information and closing statistics at the end of the listing.
void writeStatisticsPart(Run& run);

}  // namespace kvd
