// The report files written beside the listing: the formatted text files
// (-e), the scanned file list (-FILES, -FILESDIR) and the metrics limits file.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "callgraph/file_metrics.h"
#include "callgraph/reports.h"
#include "engine/messages.h"
#include "engine/run.h"
#include "platform/filesys.h"

namespace kvd {

namespace {

unsigned long ul(std::uint64_t v) { return static_cast<unsigned long>(v); }

// Sorts the run's index by name, so rows follow name order. Path and file name share one column,
// and an item known under several names gets a row for each name.
void writeItemsText(Run& run, OutFile& f, char sep) {
  ItemTables& t = run.tables;
  f.printf("FUNCTION%cFILE%cLINE%cFBYTES%cFCBYTES%cFLINES%cFUNCTIONS\n", sep, sep, sep, sep, sep, sep);
  t.sortIndex(SortKey::ByName);
  // Unless all functions are asked for or the listing is off, only items with a number (xref above
  // 0) are written. Entries without an item and the kPossibleError name are always skipped.
  const bool every = run.opt.allFunctions || run.opt.noOutput;
  for (const NameEntry* e : t.index()) {
    run.yield();
    const Item* item = e->item;
    if (!item || e->name == kPossibleError || (!every && item->xref == 0)) continue;
    const FileRec* file = item->file;
    f.printf("%s%c%s%s%c%u%c%lu%c%lu%c%u%c%u\n", e->name.c_str(), sep, file ? file->path.c_str() : "",
             file ? file->name.c_str() : "", sep, item->line, sep, ul(item->bytes), sep, ul(item->commentBytes), sep,
             item->lines, sep, item->callCount);
  }
}

void writeFilesText(Run& run, OutFile& f, char sep) {
  f.printf("FILE%cLINES%cSIZE%cCOMMENT%cLOC%cFUNCTIONS%cMULTIPLE\n", sep, sep, sep, sep, sep, sep);
  for (const auto& rec : run.tables.files()) {
    run.yield();
    const FileRec& file = *rec;
    // A file is kept if it was read in pass 1; any other file is kept only if it holds functions
    // or extra definitions.
    if (!(file.flags & kFilePass1) && !file.functions && !file.multiple) continue;
    f.printf("%s%s%c%u%c%lu%c%lu%c%u%c%u%c%u\n", file.path.c_str(), file.name.c_str(), sep, file.lines, sep,
             ul(file.size), sep, ul(file.commentBytes), sep, file.loc, sep, file.functions, sep, file.multiple);
  }
}

void writeDirsText(Run& run, OutFile& f, char sep) {
  f.printf("DIRECTORY%cFILES%cSIZE%cLINES%cFUNCTIONS%cCODE SIZE%cCODE RATIO%cLOC%cLOC RATIO\n", sep, sep, sep, sep,
           sep, sep, sep, sep);
  for (const auto& rec : run.tables.dirs()) {
    run.yield();
    const DirRec& d = *rec;
    // The code and LOC ratios are percentages of size and lines, computed by percentOf and printed
    // with two decimals.
    f.printf("%s%c%lu%c%lu%c%lu%c%lu%c%lu%c%.2lf%c%lu%c%.2lf\n", d.name.c_str(), sep, ul(d.files), sep, ul(d.size),
             sep, ul(d.lines), sep, ul(d.functions), sep, ul(d.codeSize), sep, percentOf(d.codeSize, d.size), sep,
             ul(d.loc), sep, percentOf(d.loc, d.lines));
  }
}

// A limit is set unless it has the unset value; it compares and prints as
// the unsigned metrics do.
bool limitSet(std::int32_t limit) { return limit != kNoLimit; }
// Converts the signed option to the unsigned type of the metrics, both for comparing and for
// printing.
std::uint32_t limitValue(std::int32_t limit) { return static_cast<std::uint32_t>(limit); }

// One section of the limits file over every file record, the pseudo file
// included.
template <class Metric>
void fileLimitSection(Run& run, OutFile& f, const std::string& heading, std::int32_t limit, Metric metric,
                      const char* unit) {
  // An unset limit writes nothing, not even the heading.
  if (!limitSet(limit)) return;
  titledFrame(run, f, heading, -1, 0, 2);
  bool any = false;
  for (const auto& rec : run.tables.files()) {
    run.yield();
    const FileRec& file = *rec;
    std::uint32_t value = metric(file);
    // Only values strictly above the limit are listed: with a limit of 500 lines, a 500-line file
    // passes and a 501-line file is listed.
    if (value <= limitValue(limit)) continue;
    any = true;
    f.printf("%s%s : %lu %s\n", file.path.c_str(), file.name.c_str(), ul(value), unit);
  }
  // A section with no file over its limit still states this, so every set limit leaves a section.
  if (!any) f.write("All files within given limit!\n");
  f.write("\n\n");
}

}  // namespace

void writeTextFiles(Run& run) {
  if (!run.opt.textFiles) return;
  const char sep = run.opt.textSeparator;
  // Each report pairs a fixed file name with its writer, and the reports are written in this
  // order.
  struct TextFile {
    const char* name;
    void (*write)(Run&, OutFile&, char);
  };
  static constexpr TextFile kFiles[] = {
      {"KVDITEMS.TXT", writeItemsText}, {"KVDFILES.TXT", writeFilesText}, {"KVDDIRS.TXT", writeDirsText}};
  bool first = true;
  for (const TextFile& tf : kFiles) {
    OutFile f(run);
    if (!f.open(tf.name, "w")) {
      // errno is saved at once, before the message call can change it. The loop stops at the first
      // file that fails to open, so files already written remain and later ones are not tried.
      int err = errno;
      out(run, "\nerror opening output file %s: %s", tf.name, fs::systemErrorText(err).c_str());
      break;
    }
    // The first name opens the progress line and later names append ", name", so all three share
    // one line. The closing newline is written even after a failure.
    progress(run, first ? "writing formatted output: %s" : ", %s", tf.name);
    first = false;
    tf.write(run, f, sep);
    f.close();
  }
  progress(run, "\n");
}

void writeFileList(Run& run) {
  if (!run.opt.filesByName && !run.opt.filesByDir) return;
  // Builds the name KVDFILES.LST.
  const std::string name = format("%sFILES.LST", "KVD");
  OutFile f(run);
  if (!openReportFile(run, f, name, "w")) return;
  progress(run, "writing scanned file list %s\n", name.c_str());
  // The list is written in the asked order; the file list itself keeps its
  // order by file name and path, and with it its numbers. The record of the
  // option-list names is no source file and stays out.
  std::vector<const FileRec*> list;
  for (const auto& rec : run.tables.files())
    if (!isPseudoFile(*rec)) list.push_back(rec.get());
  // When both orders are asked for, the directory order wins.
  const bool byDir = run.opt.filesByDir;
  // Sorting a copy of the pointers leaves the table's own order alone. Comparisons ignore case and
  // go by path then name for the directory order, otherwise by name then path. stable_sort keeps
  // equal keys in table order.
  std::stable_sort(list.begin(), list.end(), [byDir](const FileRec* a, const FileRec* b) {
    const std::string& a1 = byDir ? a->path : a->name;
    const std::string& b1 = byDir ? b->path : b->name;
    if (int c = compareNoCase(a1, b1)) return c < 0;
    return compareNoCase(byDir ? a->name : a->path, byDir ? b->name : b->path) < 0;
  });
  for (const FileRec* file : list) {
    run.yield();
    f.printf("%s%s\n", file->path.c_str(), file->name.c_str());
  }
  f.close();
}

void writeLimitsFile(Run& run) {
  const Options& o = run.opt;
  // Each section below appears only when its own limit is set, so the file may hold any subset of
  // them.
  if (!o.limitsActive) return;
  const char* name = "KVDLIMIT.LST";
  OutFile f(run);
  if (!openReportFile(run, f, name, "w")) return;
  progress(run, "writing metrics limits file %s\n", name);

  fileLimitSection(run, f, format("METRIC: BYTES PER FILE (limit: <= %lu)", ul(limitValue(o.limitBytesPerFile))),
                   o.limitBytesPerFile, [](const FileRec& r) { return r.size; }, "bytes");
  fileLimitSection(run, f, format("METRIC: LINES PER FILE (limit: <= %lu)", ul(limitValue(o.limitLinesPerFile))),
                   o.limitLinesPerFile, [](const FileRec& r) { return r.lines; }, "lines");
  fileLimitSection(run, f,
                   format("METRIC: LOC (LINES OF CODE) PER FILE (limit: <= %lu)", ul(limitValue(o.limitLocPerFile))),
                   o.limitLocPerFile, [](const FileRec& r) { return r.loc; }, "LOC");
  fileLimitSection(
      run, f, format("METRIC: %s PER FILE (limit: <= %lu)", "FUNCTIONS", ul(limitValue(o.limitFunctionsPerFile))),
      o.limitFunctionsPerFile, [](const FileRec& r) { return r.functions; }, "functions");

  if (limitSet(o.limitCommentPercent)) {
    titledFrame(run, f,
                format("METRIC: COMMENT PORTION PER FILE (limit: >= %lu%%)", ul(limitValue(o.limitCommentPercent))),
                -1, 0, 2);
    bool any = false;
    for (const auto& rec : run.tables.files()) {
      run.yield();
      const FileRec& file = *rec;
      // Files not scanned in this run and empty files are skipped, which also keeps the division
      // away from zero.
      if (!scannedInRun(file) || file.size == 0) continue;
      double portion = percentOf(std::min(file.commentBytes, file.size), file.size);
      // Here the limit is a floor: 12 comment bytes in 400 give 3.00%, which is listed under a
      // limit of 5.
      if (!(portion < static_cast<double>(o.limitCommentPercent))) continue;
      any = true;
      f.printf("%s%s : %.2f%%\n", file.path.c_str(), file.name.c_str(), portion);
    }
    if (!any) f.write("All files within given limit!\n");
    f.write("\n\n");
  }

  if (limitSet(o.limitLinesPerFunction)) {
    const std::uint32_t limit = limitValue(o.limitLinesPerFunction);
    titledFrame(run, f, format("METRIC: LINES PER FUNCTION (limit: <= %lu)", ul(limit)), -1, 0, 2);
    ItemTables& t = run.tables;
    // Marks stop an item known under several names from being listed twice, so it appears once,
    // under its first name in name order. Clearing the marks before and after leaves none behind
    // for other passes.
    t.sortIndex(SortKey::ByName);
    t.clearMarks();
    bool any = false;
    for (const NameEntry* e : t.index()) {
      run.yield();
      Item* item = e->item;
      if (!item || item->mark) continue;
      item->mark = 1;
      // Only lines strictly above the limit count here as well.
      if (item->lines <= limit) continue;
      any = true;
      const FileRec* file = item->file;
      f.printf("%s%s : %u %s, <%s%s, %u>\n", e->name.c_str(), "", item->lines, "lines", file ? file->path.c_str() : "",
               file ? file->name.c_str() : "", item->line);
    }
    t.clearMarks();
    if (!any) f.write("All functions within given limit!\n");
    f.write("\n\n");
  }
  f.close();
}

}  // namespace kvd
