/*
 * Writes a run's listing. writeListing builds the name index, copies item status into the entries,
 * sorts by name, computes called counts and depths, and resolves the start entry. It then hands
 * control to writeRoots for the call trees, followed by the report sections and files the options
 * select. writeRoots writes trees in three passes: the search list, then the start function, then
 * every index entry that passes its filters. writeLegend frames a fixed explanation of one entry's
 * format between two border lines.
 */
#include "callgraph/listing.h"

#include "callgraph/items.h"
#include "callgraph/reports.h"
#include "callgraph/tree.h"
#include "engine/messages.h"
#include "engine/run.h"

namespace kvd {

void writeLegend(Run& run, OutFile& f) {
  static constexpr const char* kLines[] = {
      "EXAMPLE: test()  (9999) <DMEC> <TEST.EL, 10>",
      "- test()       : function name",
      "- (9999)       : function cross reference number",
      "- <DMEC>       : function found as D=definition, M=macro, E=external defined",
      "                 C=function call",
      "- <TEST.EL, 10>: filename, line number",
  };
  borderLine(run, f, true, 0, 1);
  for (const char* line : kLines) framedText(run, f, line, 3, true);
  borderLine(run, f, false, 0, 2);
}

namespace {

// Entries named "<possible error?>" are never written as tree roots.
bool isPlaceholder(const NameEntry& e) { return e.name == kPossibleError; }

// The roots of the call tree hierarchy, in their order of selection.
void writeRoots(Run& run, NameEntry* start) {
  const Options& o = run.opt;
  ItemTables& t = run.tables;
  auto inSearch = [&](const NameEntry& e) { return o.searchList.contains(e.name); };
  auto inIgnore = [&](const NameEntry& e) { return o.ignore && o.ignoreList.contains(e.name); };

  if (o.dump) writeSourceDump(run);

  bool allNames = false;
  if (o.search) {
    for (const std::string& name : o.searchList) {
      run.yield();
      // A "+" writes no tree itself; it lets every candidate of the index walk through both the
      // search and the dump filters.
      if (name == "+") {
        allNames = true;
      } else if (NameEntry* e = t.find(name)) {
        writeTree(run, *e);
      }
    }
  }

  // The start tree is skipped in reverse or dump mode, when a search list leaves it out, or when
  // the ignore list names it.
  if (!o.startFunction.empty() && start && !o.reverse && !o.dump && (!o.search || inSearch(*start)) &&
      !inIgnore(*start)) {
    if (!isPlaceholder(*start)) writeTree(run, *start);
    // With a single item the start tree already holds the whole graph, so the index walk is
    // skipped.
    if (t.itemCount() == 1) return;
  }

  for (NameEntry* e : t.index()) {
    run.yield();
    const Item& it = *e->item;
    const bool defined = it.status & kStDefinition;
    const bool candidate = o.allFunctions || (it.xref == 0 && defined) || (o.reverse && it.calledCount != 0) ||
                           (o.noUndef && defined);
    if (!candidate) continue;
    if (o.search && !inSearch(*e) && !allNames) continue;
    if (inIgnore(*e)) continue;
    if (o.dump && !allNames) continue;
    if (isPlaceholder(*e)) continue;
    writeTree(run, *e);
  }
}

}  // namespace

void writeListing(Run& run) {
  const Options& o = run.opt;
  ItemTables& t = run.tables;

  prepareFileMetrics(run);
  // With no items, neither the index nor any report is built.
  if (t.itemCount() == 0) {
    out(run, "no items found\n");
    return;
  }

  t.buildIndex();
  // Each item's status bits go into the entry flags, so alias entries sharing one item get the
  // same bits.
  for (NameEntry* e : t.index()) e->flags |= e->item->status;
  // The walk in writeRoots follows this name order.
  t.sortIndex(SortKey::ByName);
  t.computeCalledCounts();
  t.computeDepths();

  NameEntry* start = nullptr;
  if (!o.startFunction.empty()) {
    start = t.find(o.startFunction);
    // A start name beginning with '+' that names no entry falls back to the tables' topmost entry,
    // read after computeDepths.
    if (!start && o.startFunction[0] == '+') start = t.topmost();
  }

  if (!o.noOutput) {
    writeRoots(run, start);
    if (run.listing.isOpen()) run.listing.write("\n");
    // The rich-text calltree end, file table and cross reference, then the
    // hypertext name, index, file and cross-reference pages go here.
    if (!o.shortForm) writeTotals(run);
    if (!o.shortForm && (o.callCounts || o.callCountsByCount)) writeCallStatistics(run);
    if (o.callersMembers || o.callersMembersByCount) writeCallerMemberList(run);
    if (o.callFileRef) writeCallFileReference(run);
    if (o.criticalPath || o.criticalPathAll) writeCriticalPath(run);
    if (o.crossLinks) writeCrossLinks(run);
    if (o.fileTables || o.fileTablesByLine) writeFileFunctionTables(run);
    if (o.dirStat) writeDirectoryInfo(run);
  }

  // These files are written even when noOutput suppresses the trees and reports.
  if (o.textFiles) writeTextFiles(run);
  if (o.filesByName || o.filesByDir) writeFileList(run);
  // The two petal files and the graph files go here.
  if (o.tags) writeTagsFile(run);
  if (o.limitsActive) writeLimitsFile(run);
  // The analysis database goes here.
}

}  // namespace kvd
