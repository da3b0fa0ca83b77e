// The listing: legend, call trees and, in their fixed order, the reports.
#pragma once

namespace kvd {

class Run;
class OutFile;

void writeLegend(Run& run, OutFile& f);
// Builds the index, counts and depths, writes the trees and every report the
// options select (the listing may be closed: -N).
void writeListing(Run& run);

}  // namespace kvd
