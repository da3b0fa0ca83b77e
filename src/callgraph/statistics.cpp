// The processed summary after the analysis passes and the file information
// with the closing statistics at the end of the listing.
#include "callgraph/statistics.h"

#include <algorithm>
#include <cstdint>

#include "callgraph/file_metrics.h"
#include "engine/messages.h"
#include "engine/run.h"

namespace kvd {

namespace {

// Sums over the source files scanned in this run.
struct ScannedTotals {
  std::uint32_t files = 0;
  std::uint32_t filesWithFunctions = 0;
  std::uint64_t size = 0;
  std::uint64_t lines = 0;
  std::uint64_t commentBytes = 0;
  std::uint64_t codeSize = 0;
  std::uint64_t loc = 0;
  std::uint64_t functions = 0;
  // Extra definitions beyond the first, summed over the files; the totals add this to functions to
  // count every definition.
  std::uint64_t multiple = 0;
  double locFractions = 0;  // sum of LOC / lines over the files
};

// Sums only the records that scannedInRun accepts, so the summary line and the closing statistics
// cover the same files.
ScannedTotals scannedTotals(const Run& run) {
  ScannedTotals t;
  for (const auto& rec : run.tables.files()) {
    const FileRec& f = *rec;
    if (!scannedInRun(f)) continue;
    ++t.files;
    if (f.functions) ++t.filesWithFunctions;
    t.size += f.size;
    t.lines += f.lines;
    // Clamped so that no file counts more comment than its size, which keeps the total code ratio
    // at 0 or above.
    t.commentBytes += std::min(f.commentBytes, f.size);
    t.codeSize += codeSize(f);
    t.loc += f.loc;
    t.functions += f.functions;
    t.multiple += f.multiple;
    // A file with no lines divides by 1 instead of 0.
    t.locFractions += static_cast<double>(f.loc) / static_cast<double>(f.lines ? f.lines : 1);
  }
  return t;
}

// Narrow the 64-bit sums to the types that the %lu and %u conversions expect.
unsigned long ul(std::uint64_t v) { return static_cast<unsigned long>(v); }
unsigned u32(std::uint64_t v) { return static_cast<unsigned>(v); }

}  // namespace

void printAnalysisSummary(Run& run) {
  ScannedTotals t = scannedTotals(run);
  // A count of 1 prints "1 source file"; any other count uses the plural.
  out(run, "%u source file%s with %lu bytes and %lu lines processed\n", t.files, t.files == 1 ? "" : "s",
      ul(t.size), ul(t.lines));
}

void writeStatisticsPart(Run& run) {
  if (!run.listing.isOpen()) return;
  OutFile& f = run.listing;
  // The name column is at least 12 wide and grows to fit the longest scanned file name.
  std::size_t width = 12;
  for (const auto& rec : run.tables.files())
    if (scannedInRun(*rec)) width = std::max(width, rec->name.size());

  bool first = true;
  for (const auto& rec : run.tables.files()) {
    run.yield();
    const FileRec& file = *rec;
    if (!scannedInRun(file)) continue;
    // The frame and column header come with the first scanned file, so a run with none gets only
    // the totals.
    if (first) {
      first = false;
      titledFrame(run, f, "FILE INFORMATION", -1, 1, 1);
      f.write("\n" + fitLeft("FILE", width) +
              "     SIZE         LINES         <PATH>   (CODE SIZE, CODE RATIO, LOC, LOC RATIO)");
      progress(run, "writing file information\n");
    }
    f.write("\n" + fitLeft(file.name, width));
    f.printf(":%8lu bytes,%7lu lines,%4u", ul(file.size), ul(file.lines), file.functions);
    if (file.multiple) f.printf(" (+%u)", file.multiple);
    f.printf(" %s", "functions");
    f.printf(" <%s>", file.path.c_str());
    f.printf(" (%lu, %.2f %%, %lu, %.2f %%", ul(codeSize(file)), codeRatio(file), ul(file.loc), locRatio(file));
    f.write(")");
  }

  ScannedTotals t = scannedTotals(run);
  f.write("\n\n" + fitLeft("TOTAL", width));
  f.printf(":%8lu bytes,%7lu lines,%4u", ul(t.size), ul(t.lines), u32(t.functions));
  if (t.multiple) f.printf(" (+%u)", u32(t.multiple));
  f.printf(" %s in %u of %u files\n\n", "functions", t.filesWithFunctions, t.files);

  f.printf("source files: %u, %lu bytes, %lu lines\n", t.files, ul(t.size), ul(t.lines));
  // Every definition counts: 10 functions plus 3 extra definitions print "13 (10+3)".
  f.printf("total number of %s defined: %u", "functions", u32(t.functions + t.multiple));
  if (t.multiple) f.printf(" (%u+%u)", u32(t.functions), u32(t.multiple));
  f.write("\n");
  if (t.multiple) {
    std::uint32_t names = 0;
    // Counts the names flagged multiply defined; 2 such names with 3 extra definitions give 5
    // (2+3) places.
    run.tables.forEachEntry([&](const NameEntry* e) {
      if (e->flags & kStMultiDefined) ++names;
    });
    f.printf("with %u multiple definitions of %u %s at %u (%u+%u) places\n", u32(t.multiple), names, "functions",
             u32(names + t.multiple), names, u32(t.multiple));
  }

  f.printf("program code: %lu bytes, program comment: %lu bytes\n", ul(t.codeSize), ul(t.commentBytes));
  // One minus the comment share of all bytes: 250 comment bytes out of 1000 give 0.750. With no
  // bytes at all the divisor is 1 and the ratio is 1.000.
  f.printf("total average program code/filesize ratio %5.3f\n",
           1.0 - static_cast<double>(t.commentBytes) / static_cast<double>(t.size ? t.size : 1));
  // This is the mean of the per-file LOC ratios, not total LOC over total lines, and it is 0 when
  // no file was scanned.
  f.printf("total LOC: %lu, average LOC ratio: %5.3f\n", ul(t.loc),
           t.files ? t.locFractions / static_cast<double>(t.files) : 0.0);
  f.write("see exact file values above: ... (code bytes, code/filesize ratio)\n");
  f.write("\n");
}

}  // namespace kvd
