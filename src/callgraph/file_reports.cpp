// File metrics preparation with the directory records, the file function
// tables (-C, -Cs) and the directory information (-dirstat).
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "callgraph/file_metrics.h"
#include "callgraph/reports.h"
#include "engine/messages.h"
#include "engine/run.h"

namespace kvd {

namespace {

// Narrows a 64-bit value for the %lu formats of printf.
unsigned long ul(std::uint64_t v) { return static_cast<unsigned long>(v); }

// Smallest, largest and sum of a series of values.
struct Range {
  std::uint64_t count = 0;
  std::uint64_t sum = 0;
  // lo starts at the largest value so the first add sets it. low() checks count so that an empty
  // range prints 0, not that start value.
  std::uint64_t lo = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t hi = 0;

  void add(std::uint64_t v) {
    ++count;
    sum += v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  unsigned long low() const { return count ? ul(lo) : 0ul; }
  unsigned long high() const { return ul(hi); }
};

// Sum divided by a count; 0 over no values.
double average(std::uint64_t sum, std::uint64_t count) {
  return count ? static_cast<double>(sum) / static_cast<double>(count) : 0.0;
}

// One row of a file function table: a function (the first index entry of
// its item, with the later entries as aliases) or a further definition place
// of a multiply defined name.
struct TableRow {
  // The first index entry of the item, or the entry whose morePlaces gave this row.
  const NameEntry* entry = nullptr;
  // The item's own line for a function row; the DefPlace line for a further row.
  std::uint32_t line = 0;
  bool further = false;
  std::vector<const NameEntry*> aliases;
};

bool rowBefore(const TableRow& a, const TableRow& b, bool byLine) {
  if (byLine) {
    if (a.line != b.line) return a.line < b.line;
    return compareNoCase(a.entry->name, b.entry->name) < 0;
  }
  if (int c = compareNoCase(a.entry->name, b.entry->name)) return c < 0;
  return a.line < b.line;
}

// Every caller of the item is defined in `file` (or it has no callers).
bool internalTo(const Item& item, const FileRec& file) {
  // A caller without an item counts as outside the file; an item with no callers is internal.
  for (const CallerRec& r : item.callers)
    if (!r.caller->item || r.caller->item->file != &file) return false;
  return true;
}

void writeAliasLines(OutFile& f, const std::vector<const NameEntry*>& aliases, const char* indent) {
  bool first = true;
  for (const NameEntry* a : aliases) {
    f.write(indent);
    // Only the first alias gets the label; the others get nine blanks, so all alias names line up.
    f.write(first ? "  alias: " : "         ");
    f.write(a->name);
    f.write("()\n");
    first = false;
  }
}

}  // namespace

// Clamps comment bytes and lines of code to the file's size and lines, so code size never wraps
// and the ratios stay at or below 100%. Records not scanned in this run get scanned size and lines
// of 0. It then rebuilds the directory records from the scanned files, keyed by path and sorted by
// name without case; writeDirectoryInfo needs them.
void prepareFileMetrics(Run& run) {
  ItemTables& t = run.tables;
  for (const auto& rec : t.files()) {
    run.yield();
    FileRec& f = *rec;
    if (f.commentBytes > f.size) f.commentBytes = f.size;
    if (f.loc > f.lines) f.loc = f.lines;
    const bool scanned = scannedInRun(f);
    f.scannedSize = scanned ? f.size : 0;
    f.scannedLines = scanned ? f.lines : 0;
  }
  // The directory records are built here, once per run.
  t.dirs().clear();
  for (const auto& rec : t.files()) {
    const FileRec& f = *rec;
    if (!scannedInRun(f)) continue;
    DirRec& d = *t.findDir(f.path);
    d.files += 1;
    d.size += f.size;
    d.scannedSize += f.scannedSize;
    d.lines += f.lines;
    d.scannedLines += f.scannedLines;
    d.functions += f.functions;
    d.codeSize += codeSize(f);
    d.loc += f.loc;
  }
  auto& dirs = t.dirs();
  std::stable_sort(dirs.begin(), dirs.end(),
                   [](const auto& a, const auto& b) { return compareNoCase(a->name, b->name) < 0; });
}

void writeFileFunctionTables(Run& run) {
  if (!run.opt.fileTables || !run.listing.isOpen()) return;
  OutFile& f = run.listing;
  ItemTables& t = run.tables;
  const bool byLine = run.opt.fileTablesByLine;

  // Rows of every file, collected in one walk over the index.
  t.sortIndex(SortKey::ByName);
  std::unordered_map<const FileRec*, std::vector<TableRow>> rowsOf;
  std::unordered_set<const Item*> listed;
  for (const NameEntry* e : t.index()) {
    run.yield();
    const Item* item = e->item;
    // Only definitions with a real file get a row, and the `listed` set keeps it to one row per
    // item.
    if (item && (item->status & kStDefinition) && item->file && !isPseudoFile(*item->file) &&
        listed.insert(item).second)
      rowsOf[item->file].push_back(TableRow{e, item->line, false, {}});
    // Each further definition place gets its own row in its own file, even when the name's item is
    // listed elsewhere.
    for (const DefPlace& p : e->morePlaces)
      if (p.file && !isPseudoFile(*p.file)) rowsOf[p.file].push_back(TableRow{e, p.line, true, {}});
  }
  // The later index entries of a function's item are its aliases.
  std::unordered_map<const Item*, TableRow*> rowOfItem;
  // These pointers into the row vectors are used only before the rows are sorted. Sorting moves
  // the rows, and each row carries its aliases with it.
  for (auto& [file, rows] : rowsOf)
    for (TableRow& r : rows)
      if (!r.further) rowOfItem[r.entry->item] = &r;
  for (const NameEntry* e : t.index()) {
    auto it = rowOfItem.find(e->item);
    if (it != rowOfItem.end() && it->second->entry != e) it->second->aliases.push_back(e);
  }

  std::uint32_t files = 0;
  Range rowsPerFile, fileSize, fileLines, fnBytes, fnComment, fnLines, fnControls;
  for (const auto& rec : t.files()) {
    run.yield();
    const FileRec& file = *rec;
    // A file with multiple definitions but no functions may have no rows. It then prints "[0
    // FUNCTIONS]" without averages, followed by the NOTE.
    if (isPseudoFile(file) || (!file.functions && !file.multiple)) continue;
    std::vector<TableRow>& rows = rowsOf[&file];
    std::stable_sort(rows.begin(), rows.end(),
                     [byLine](const TableRow& a, const TableRow& b) { return rowBefore(a, b, byLine); });
    // The section title is written only before the first qualifying file, so no title appears when
    // no file qualifies.
    if (files++ == 0) {
      titledFrame(run, f, "FILE FUNCTION TABLES (option -C[s])", -1, 1, 1);
      progress(run, "writing file function tables (option -C[s])\n");
    }
    titledFrame(run, f, file.fullName(), -1, 1, 1);
    f.printf("\nLINE   FUNCTION%s\n", "   [SRC BYTES,CMNT BYTES,LINES,BYTES/LINE,FUNCS CALLED,CTRL STMTS]");

    std::uint64_t bytes = 0, comment = 0, lines = 0, called = 0, controls = 0;
    bool calledOutside = false;
    for (const TableRow& r : rows) {
      run.yield();
      const Item& item = *r.entry->item;
      f.printf("%-5u: ", r.line);
      f.write(r.entry->name);
      f.write("()");
      // Rows for further definitions point to the item's cross-reference number and add nothing to
      // the sums or ranges.
      if (r.further) {
        f.printf("  [multiple definition of (%u)]\n", item.xref);
        continue;
      }
      f.printf("  (%u)", item.xref);
      // One function called from another file is enough to drop the closing NOTE.
      if (internalTo(item, file))
        f.write(" [INTERNAL]");
      else
        calledOutside = true;
      // Bytes per line take 0 lines as 1: 120 bytes over 0 lines prints 120.00.
      f.printf(" [%lu,%lu,%u,%.2lf,%u,%u]", ul(item.bytes), ul(item.commentBytes), item.lines,
               static_cast<double>(item.bytes) / static_cast<double>(item.lines ? item.lines : 1), item.callCount,
               item.controlCount);
      f.write("\n");
      writeAliasLines(f, r.aliases, "       ");
      bytes += item.bytes;
      comment += item.commentBytes;
      lines += item.lines;
      called += item.callCount;
      controls += item.controlCount;
      fnBytes.add(item.bytes);
      fnComment.add(item.commentBytes);
      fnLines.add(item.lines);
      fnControls.add(item.controlCount);
    }
    const auto n = static_cast<std::uint32_t>(rows.size());
    f.printf("[%u FUNCTIONS", n);
    if (n)
      f.printf(", AVERAGE VALUES: %.2f, %.2f, %.2f, %.2f, %.2f, %.2f", average(bytes, n), average(comment, n),
               average(lines, n), average(bytes, lines), average(called, n), average(controls, n));
    f.write("]\n");
    if (!calledOutside) f.write("NOTE: NONE OF THESE FUNCTIONS WILL BE CALLED OUTSIDE THIS FILE!\n");
    f.write("\n");
    rowsPerFile.add(n);
    fileSize.add(file.size);
    fileLines.add(file.lines);
  }
  t.sortIndex(SortKey::ByName);
  if (!files) return;

  // The function count is the sum of the rows, further definitions included. The fn ranges count
  // only function rows.
  const std::uint64_t functions = rowsPerFile.sum;
  auto line = [&](const std::string& text) { framedText(run, f, text, 3, true); };
  borderLine(run, f, true, 1, 1);
  line(format("FILES REFERENCED                         : %u", files));
  line(format("FUNCTIONS REFERENCED                     : %u", static_cast<unsigned>(functions)));
  line(format("AVERAGE # OF FUNCTIONS/FILE              : %.2f  [%lu ... %lu]", average(functions, files),
              rowsPerFile.low(), rowsPerFile.high()));
  line(format("AVERAGE # OF BYTES/FILE                  : %.2f  [%lu ... %lu]", average(fileSize.sum, files),
              fileSize.low(), fileSize.high()));
  line(format("AVERAGE # OF LINES/FILE                  : %.2f  [%lu ... %lu]", average(fileLines.sum, files),
              fileLines.low(), fileLines.high()));
  line(format("AVERAGE # OF BYTES/FUNCTION              : %.2f  [%lu ... %lu]", average(fnBytes.sum, functions),
              fnBytes.low(), fnBytes.high()));
  line(format("AVERAGE # OF COMMENT BYTES/FUNCTION      : %.2f  [%lu ... %lu]", average(fnComment.sum, functions),
              fnComment.low(), fnComment.high()));
  line(format("AVERAGE # OF LINES/FUNCTION              : %.2f  [%lu ... %lu]", average(fnLines.sum, functions),
              fnLines.low(), fnLines.high()));
  line(format("AVERAGE # OF BYTES/LINE                  : %.2f",
              average(fnBytes.sum, fnLines.sum ? fnLines.sum : 1)));
  line(format("AVERAGE # OF CONTROL STATEMENTS/FUNCTION : %.2f  [%lu ... %lu]",
              average(fnControls.sum, functions), fnControls.low(), fnControls.high()));
  borderLine(run, f, false, 0, 2);
}

void writeDirectoryInfo(Run& run) {
  if (!run.opt.dirStat || !run.listing.isOpen()) return;
  OutFile& f = run.listing;
  const auto& dirs = run.tables.dirs();
  if (dirs.empty()) return;
  std::size_t width = 0;
  // The widest directory name sets the first column; fitLeft pads every row and the header to it.
  for (const auto& d : dirs) width = std::max(width, d->name.size());
  const std::string kItemsWord = "functions";

  titledFrame(run, f, "DIRECTORY INFORMATION", -1, 1, 1);
  progress(run, "writing directory information\n");
  // "ITEMS" is padded to the width of the word written in each row, so the header lines up with
  // it.
  f.write("\n" + fitLeft("DIRECTORY", width) + "  FILES      SIZE/ SCANNED         LINES/SCANNED        " +
          fitLeft("ITEMS", kItemsWord.size()) + "       CODE SIZE  CODE RATIO    LOC  LOC RATIO");
  for (const auto& rec : dirs) {
    run.yield();
    const DirRec& d = *rec;
    f.write("\n" + fitLeft(d.name, width));
    // percentOf takes a size or line count of 0 as 1, so an empty directory shows 0.00% instead of
    // dividing by zero.
    f.printf(":%6lu,%9lu/%8lu bytes,%7lu/%7lu lines,%5u %s,  %8lu,    %6.2f%%, %5lu,   %6.2f%%", ul(d.files),
             ul(d.size), ul(d.scannedSize), ul(d.lines), ul(d.scannedLines), d.functions, kItemsWord.c_str(),
             ul(d.codeSize), percentOf(d.codeSize, d.size), ul(d.loc), percentOf(d.loc, d.lines));
  }
  f.write("\n\n");
}

}  // namespace kvd
