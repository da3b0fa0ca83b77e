// The cross-reference reports of the listing: totals with the multiply
// defined and undefined functions, call statistics, the caller-member list,
// the function call reference list and the source file cross link list.
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "callgraph/reports.h"
#include "callgraph/xref_members.h"
#include "callgraph/xref_common.h"
#include "engine/messages.h"
#include "engine/run.h"

namespace kvd {

using xref::AliasLines;
using xref::fileText;
using xref::openSection;

namespace {

// A definition is the kStDefinition bit in the item's status.
bool isDefined(const Item* it) { return it->status & kStDefinition; }

}  // namespace

// ---------------------------------------------------------------------------
// Totals, multiply defined functions, undefined functions

void writeTotals(Run& run) {
  if (!run.listing.isOpen() || run.opt.shortForm) return;
  ItemTables& t = run.tables;
  OutFile& out = run.listing;
  t.sortIndex(SortKey::ByName);
  const auto& index = t.index();

  std::uint32_t definitions = 0;
  for (const auto& f : t.files()) {
    // Each file contributes its functions plus its multiple definitions.
    std::uint32_t sum = f->functions + f->multiple;
    if ((f->flags & kFilePass1) || sum) definitions += sum;
  }

  std::uint32_t undefined = 0, multiple = 0, places = 0, deepest = 0;
  std::unordered_set<const Item*> counted;
  for (const NameEntry* e : index) {
    run.yield();
    const Item* it = e->item;
    // Several names can share one item, so an undefined item is counted once, by its pointer.
    if (it->xref && !isDefined(it) && counted.insert(it).second) ++undefined;
    // Multiple definition is a flag of the name entry, so each flagged name counts, and places
    // sums the definition counts of those names.
    if (it->xref && (e->flags & kStMultiDefined)) {
      ++multiple;
      places += e->defCount;
    }
    // Only items that make calls decide the deepest depth.
    if (!it->calls.empty() && it->depth > deepest) deepest = it->depth;
  }
  // The reported depth is one less than the greatest item depth, so a greatest depth of 4 shows as
  // 3. With no calling items it is 0, and the depth line is left out.
  const std::uint32_t depth = deepest ? deepest - 1 : 0;
  // The count is kept in the tables even when the return below skips all output.
  t.multiDefinedNames = multiple;

  // With no numbered items, or with neither definitions nor undefined functions, the totals box
  // and both lists are skipped.
  if (t.numberedItems == 0 || (definitions == 0 && undefined == 0)) return;

  borderLine(run, out, true, 0, 1);
  // When the two counts differ, the total references follow in parentheses, as in "  12 (15)".
  std::string referenced = t.numberedItems == t.totalReferences
                               ? format("%4u", t.numberedItems)
                               : format("%4u (%u)", t.numberedItems, t.totalReferences);
  framedText(run, out, "TOTAL NUMBER OF FUNCTIONS REFERENCED : " + referenced, 15, true);
  framedText(run, out, format("NUMBER OF FUNCTION DEFINITIONS       : %4u", definitions), 15, true);
  if (multiple)
    framedText(run, out, format("NUMBER OF MULTIPLE DEFINED FUNCTIONS : %4u (at %u places)", multiple, places), 15,
               true);
  if (undefined) framedText(run, out, format("NUMBER OF UNDEFINED FUNCTIONS        : %4u", undefined), 15, true);
  framedText(run, out,
             format("DIRECTED CALL GRAPH WITH %u NODES AND %llu CONNECTIONS", t.nodes(),
                    static_cast<unsigned long long>(t.connections())),
             15, true);
  if (depth) framedText(run, out, format("MAXIMUM CALL PATH DEPTH              : %4u", depth), 15, true);
  borderLine(run, out, false, 0, 2);

  if (multiple) {
    openSection(run, "MULTIPLE DEFINED FUNCTIONS", "writing multiple defined functions\n");
    for (const NameEntry* e : index) {
      run.yield();
      const Item* it = e->item;
      // Only numbered entries flagged as multiply defined are listed. The first place is the
      // item's own file and line; the others come from morePlaces.
      if (!it->xref || !(e->flags & kStMultiDefined)) continue;
      std::string s = e->name + "()";
      s += format(" (%u) %s", it->xref, statusText(it->status).c_str());
      s += format(" <%u * defined>", e->defCount);
      s += "\n    <" + fileText(it->file) + format(", %u>", it->line);
      for (const DefPlace& p : e->morePlaces) s += "\n    <" + fileText(p.file) + format(", %u>", p.line);
      s += "\n\n";
      out.write(s);
    }
  }

  // This list needs the undefinedList option as well as at least one undefined function.
  if (undefined && run.opt.undefinedList) {
    openSection(run, "UNDEFINED FUNCTIONS (option -u)", "writing undefined functions (option -u)\n");
    // Marks are cleared so that each undefined item is written once, under its first name in the
    // index; the mark set after it skips the item's other names.
    t.clearMarks();
    AliasLines aliases(index);
    for (std::size_t i = 0; i < index.size(); ++i) {
      run.yield();
      const NameEntry* e = index[i];
      Item* it = e->item;
      if (!it->xref || it->mark || isDefined(it)) continue;
      std::string s = e->name + "()";
      s += format("  (%u) %s ...first found in <", it->xref, statusText(it->status).c_str());
      s += fileText(it->file) + format(", %u>\n", it->line);
      out.write(s);
      aliases.write(run, i);
      it->mark = 1;
      out.write("\n");
    }
  }
}

// ---------------------------------------------------------------------------
// Call statistics (-c, -cs)

void writeCallStatistics(Run& run) {
  const Options& opt = run.opt;
  // Needs an open listing, no short form, and at least one of the two call-count options.
  if (!run.listing.isOpen() || opt.shortForm || !(opt.callCounts || opt.callCountsByCount)) return;
  ItemTables& t = run.tables;
  // Ordering by called count or by name depends on which of the two options was given.
  t.sortIndex(opt.callCountsByCount ? SortKey::ByCalledCount : SortKey::ByName);
  t.clearMarks();
  const auto& index = t.index();
  AliasLines aliases(index);
  bool first = true;
  for (std::size_t i = 0; i < index.size(); ++i) {
    run.yield();
    const NameEntry* e = index[i];
    Item* it = e->item;
    // Unnumbered items appear only with allFunctions. A marked item was already written under
    // another name, and the possible-error name is never listed.
    if ((!it->xref && !opt.allFunctions) || it->mark || e->name == kPossibleError) continue;
    if (first) {
      first = false;
      // With reverse set, the same count is headed as callers instead of calls.
      if (opt.reverse)
        openSection(run, "FUNCTION CALLER STATISTICS (option -c[s])",
                    "writing function caller statistics (option -c[s])\n");
      else
        openSection(run, "FUNCTION CALL STATISTICS (option -c[s])",
                    "writing function call statistics (option -c[s])\n");
    }
    std::string s = e->name + "()";
    s += format("  (%u) %s <%u %s>\n", it->xref, statusText(it->status).c_str(), it->calledCount,
                opt.reverse ? "callers" : "calls");
    run.listing.write(s);
    aliases.write(run, i);
    it->mark = 1;
    run.listing.write("\n");
  }
}

// ---------------------------------------------------------------------------
// Caller-member list (-Z, -Zs)

namespace {

// Counts the call records of each distinct callee on its first record (later
// duplicates get -1) and sums them into the item's calls_from.
void countCallRecords(Item* it) {
  // For calls to A, B, A, A, the counts become 3, 1, -1, -1 and callsFrom becomes 4, so callsFrom
  // is the record count with duplicates included.
  std::unordered_map<const NameEntry*, std::size_t> firstOf;
  for (std::size_t i = 0; i < it->calls.size(); ++i) {
    CallRec& c = it->calls[i];
    auto [pos, inserted] = firstOf.try_emplace(c.callee, i);
    if (inserted) {
      c.count = 1;
    } else {
      ++it->calls[pos->second].count;
      c.count = -1;
    }
  }
  it->callsFrom = static_cast<std::uint32_t>(it->calls.size());
}

// The text form of the caller-member list.
class TextMemberSink : public MemberSink {
 public:
  explicit TextMemberSink(Run& run) : run_(run) {}
  void begin() override {
    openSection(run_, "FUNCTION CALLER-MEMBER LIST (option -Z[s])",
                "writing function caller-member list (option -Z[s])\n");
  }
  void shownAt(const NameEntry& e) override {
    run_.listing.write(e.name + "()" + format("  ...relations shown at (%u)\n", e.item->xref));
  }
  void relation(const NameEntry& other, std::uint32_t count, bool recursion) override {
    // Each relation is indented by six spaces; ", recursion" is added when the related entry's
    // item is the function itself.
    run_.listing.write("      " + other.name + "()" +
                       format("  (%u) <%u%s>\n", other.item->xref, count, recursion ? ", recursion" : ""));
  }
  void none(bool callers) override { run_.listing.write(callers ? "      <no callers>\n" : "      <no members>\n"); }
  // calledCount is shown as calls to and callsFrom as calls from, so countCallRecords must have
  // run for this item first.
  void function(const NameEntry& e) override {
    const Item* it = e.item;
    run_.listing.write(e.name + "()" + format("  (%u) %s <", it->xref, statusText(it->status).c_str()) +
                       fileText(it->file, true) +
                       format(", %u> <%u calls to, %u calls from>\n", it->line, it->calledCount, it->callsFrom));
  }
  void endFunction() override { run_.listing.write("\n"); }

 private:
  Run& run_;
};

}  // namespace

void walkCallerMembers(Run& run, MemberSink& sink) {
  ItemTables& t = run.tables;
  // Marks are cleared so that only the first entry of each item gets its relations; later names of
  // the same item only get shownAt.
  t.clearMarks();
  bool first = true;
  for (const NameEntry* e : t.index()) {
    run.yield();
    Item* it = e->item;
    // Unnumbered items are skipped. begin is called once, before the first numbered entry, and
    // never when there is none.
    if (!it->xref) continue;
    if (first) {
      first = false;
      sink.begin();
    }
    if (it->mark) {
      sink.shownAt(*e);
      sink.endFunction();
      continue;
    }
    it->mark = 1;
    // Callers come first, each flagged as recursion when the caller's item is the function itself.
    for (const CallerRec& r : it->callers) sink.relation(*r.caller, r.count, r.caller->item == it);
    if (it->callers.empty()) sink.none(true);
    // The counts must be set before the member loop, which writes only first records (count > 0)
    // with their totals: a callee called three times appears once, with 3.
    countCallRecords(it);
    sink.function(*e);
    for (const CallRec& c : it->calls)
      if (c.count > 0) sink.relation(*c.callee, static_cast<std::uint32_t>(c.count), c.callee->item == it);
    if (it->calls.empty()) sink.none(false);
    sink.endFunction();
  }
}

void writeCallerMemberList(Run& run) {
  const Options& opt = run.opt;
  if (!run.listing.isOpen() || !(opt.callersMembers || opt.callersMembersByCount)) return;
  // The walk follows whatever order the index is sorted into here: by called count or by name.
  run.tables.sortIndex(opt.callersMembersByCount ? SortKey::ByCalledCount : SortKey::ByName);
  TextMemberSink text(run);
  walkCallerMembers(run, text);
}

// ---------------------------------------------------------------------------
// Function call reference list (-z)

void writeCallFileReference(Run& run) {
  if (!run.listing.isOpen() || !run.opt.callFileRef) return;
  ItemTables& t = run.tables;
  OutFile& out = run.listing;
  t.sortIndex(SortKey::ByName);
  t.clearMarks();
  const auto& index = t.index();

  // The call sites of each item, in the order they are listed: by file in
  // list order, then by calling item in index order, then in source order.
  struct Site {
    const FileRec* file;
    std::uint32_t line;
  };
  // Groups the numbered, defined items by their definition file, each item once even when several
  // names share it, in index order.
  std::unordered_map<const FileRec*, std::vector<const Item*>> definedIn;
  {
    std::unordered_set<const Item*> seen;
    for (const NameEntry* e : index) {
      const Item* it = e->item;
      if (it->xref && isDefined(it) && seen.insert(it).second) definedIn[it->file].push_back(it);
    }
  }
  std::unordered_map<const Item*, std::vector<Site>> sites;
  for (const auto& f : t.files()) {
    auto d = definedIn.find(f.get());
    if (d == definedIn.end()) continue;
    for (const Item* caller : d->second) {
      run.yield();
      // Sites are keyed by the callee's item, so calls made through different names of one item
      // share a list. The file recorded is the caller's file.
      for (const CallRec& c : caller->calls) sites[c.callee->item].push_back({f.get(), c.line});
    }
  }

  bool first = true;
  for (const NameEntry* e : index) {
    run.yield();
    Item* it = e->item;
    if (!it->xref) continue;
    if (first) {
      first = false;
      openSection(run, "FUNCTION CALL REFERENCE LIST (option -z)",
                  "writing function call reference list (option -z)\n");
    }
    std::string s = e->name + "()";
    // A repeated item shows only a pointer to its first listing.
    if (it->mark) {
      s += format("  ...relations shown at (%u)", it->xref);
    } else {
      it->mark = 1;
      // The header gives the file number of the definition (0 when there is no file) and its line.
      s += format("  (%u) [%u]: %u", it->xref, it->file ? it->file->number : 0, it->line);
      std::size_t lineStart = 0;
      const FileRec* current = nullptr;
      if (auto found = sites.find(it); found != sites.end()) {
        for (const Site& site : found->second) {
          // A new file starts a new output line with its number in brackets, and lineStart marks
          // where that line begins.
          if (site.file != current) {
            current = site.file;
            s += format("\n      [%u]:", site.file->number);
            lineStart = s.rfind('\n') + 1;
          } else if (s.size() - lineStart > 77) {
            s += "\n          ";
            lineStart = s.size() - 10;
          }
          s += format(" %u", site.line);
        }
      }
    }
    s += "\n\n";
    out.write(s);
  }

  // The file index closes the list and pairs each bracketed file number above with its path and
  // name.
  std::string s = "FILE INDEX LIST\n";
  for (const auto& f : t.files()) s += format("%4u ", f->number) + f->path + f->name + "\n";
  s += "\n";
  out.write(s);
}

// ---------------------------------------------------------------------------
// Source file cross link list (-y)

void writeCrossLinks(Run& run) {
  if (!run.listing.isOpen() || !run.opt.crossLinks) return;
  ItemTables& t = run.tables;
  OutFile& out = run.listing;
  const auto& files = t.files();
  // Maps each file record to its list position; the positions index both sets.
  std::unordered_map<const FileRec*, std::size_t> pos;
  for (std::size_t i = 0; i < files.size(); ++i) pos[files[i].get()] = i;

  // For each file (by list position): the files with functions calling its
  // functions, and the files defining functions it calls.
  std::vector<std::set<std::size_t>> referencing(files.size()), referenced(files.size());
  std::unordered_set<const Item*> seen;
  for (const NameEntry* e : t.index()) {
    run.yield();
    const Item* x = e->item;
    // Each item is taken once, even if several names share it.
    if (!seen.insert(x).second) continue;
    auto fx = pos.find(x->file);
    // Items whose file is not in the file list are skipped.
    if (fx == pos.end()) continue;
    for (const CallRec& c : x->calls) {
      const Item* y = c.callee->item;
      // Only callees with a definition link files, and calls within one file are left out.
      if (!isDefined(y)) continue;
      auto fy = pos.find(y->file);
      if (fy == pos.end() || fy->second == fx->second) continue;
      // Because std::set holds the positions, each file appears once and the lines come out in
      // list order.
      referencing[fy->second].insert(fx->second);
      referenced[fx->second].insert(fy->second);
    }
  }

  bool first = true;
  for (std::size_t i = 0; i < files.size(); ++i) {
    run.yield();
    const FileRec& f = *files[i];
    // Files without functions get no entry.
    if (f.functions == 0) continue;
    if (first) {
      first = false;
      openSection(run, "SOURCE FILE CROSS LINK LIST (option -y)",
                  "writing source file cross link list (option -y)\n");
    }
    std::string s;
    // An entry lists the referencing files, then the file itself unindented, then the files it
    // references.
    for (std::size_t g : referencing[i]) s += "      " + files[g]->path + files[g]->name + "\n";
    if (referencing[i].empty()) s += "      <no files with referencing functions>\n";
    s += f.path + f.name + "\n";
    for (std::size_t g : referenced[i]) s += "      " + files[g]->path + files[g]->name + "\n";
    if (referenced[i].empty()) s += "      <no files with referenced functions>\n";
    s += "\n";
    out.write(s);
  }
}

}  // namespace kvd
