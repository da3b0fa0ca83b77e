// The reports that the listing writer calls, in its fixed order, after the
// call trees. Each writes into the run's listing (or its own file) and
// returns at once when its output is not possible.
#pragma once

namespace kvd {

class Run;

// Cross-reference reports.
void writeSourceDump(Run& run);          // -Q, before the trees
void writeTotals(Run& run);              // totals, multiply defined, undefined (-u)
void writeCallStatistics(Run& run);      // -c, -cs
void writeCallerMemberList(Run& run);    // -Z, -Zs
void writeCallFileReference(Run& run);   // -z
void writeCriticalPath(Run& run);        // -n, -na
void writeCrossLinks(Run& run);          // -y
void writeTagsFile(Run& run);            // -TAGS

// Statistics and file reports.
void prepareFileMetrics(Run& run);       // file metrics and directory records
void writeFileFunctionTables(Run& run);  // -C, -Cs
void writeDirectoryInfo(Run& run);       // -dirstat
void writeTextFiles(Run& run);           // -e
void writeFileList(Run& run);            // -FILES, -FILESDIR
void writeLimitsFile(Run& run);          // metric limits

}  // namespace kvd
