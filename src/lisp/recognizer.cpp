// Definition and call recognition: the token stream of one source file into
// the item tables. Pass 1 records the definitions, pass 2 scans the body of
// each definition for calls and measures it.
#include "lisp/recognizer.h"

#include <algorithm>
#include <vector>

#include "engine/messages.h"
#include "engine/run.h"
#include "lisp/scanner.h"
#include "platform/filesys.h"

namespace kvd {

using lisp::Scanner;

namespace {

LispState& lispState(Run& run) {
  if (!run.lisp) run.lisp = std::make_shared<LispState>();
  return *run.lisp;
}

// Enters the calls noted so far. Until then the tables get no name that a
// note could name: a first pass (which adds names) waits for it.
void enterNotedCalls(LispState& state, ItemTables& tables) {
  tables.enterNotedCalls(state.notedCalls, state.notedNames, state.noteOrder);
  state.notedCalls.clear();
  state.notedNames.clear();
}

// Points the run and the item tables at the scan state on top of the stack
// (or at nothing), and pops the state when the scan of a file is over, also
// when the run unwinds.
class OpenScan {
 public:
  OpenScan(Run& run, LispState& state, Scanner& sc) : run_(run), state_(state) {
    state_.open.push_back(&sc);
    point(&sc.where());
  }
  ~OpenScan() {
    state_.open.pop_back();
    point(state_.open.empty() ? nullptr : &state_.open.back()->where());
  }
  OpenScan(const OpenScan&) = delete;
  OpenScan& operator=(const OpenScan&) = delete;

 private:
  void point(const ScanPos* p) {
    run_.scanPos = p;
    run_.tables.scanPos = p;
  }
  Run& run_;
  LispState& state_;
};

}  // namespace

// The passes, compiled twice: for any processor of the architecture, and on
// x86-64 with the bit instructions that its processors have had since about
// 2013 (population count, bit field and shift instructions without flags),
// which the block scans use at every step. Each run takes the second where
// the processor has them. Everything compiled here has internal linkage, so
// that no code of one kind can stand in for the other.
namespace portable {
namespace {
#include "lisp/recognizer_passes.inc"
}  // namespace
}  // namespace portable

#if KVD_BIT_PASSES
#pragma GCC push_options
#pragma GCC target("popcnt,bmi,bmi2,lzcnt")
namespace bitwise {
namespace {
#include "lisp/recognizer_passes.inc"
}  // namespace
}  // namespace bitwise
#pragma GCC pop_options
#endif

void processFile(Run& run, const std::string& fileName, int pass) {
  LispState& state = lispState(run);
  FileRec* file = run.tables.findFile(fileName);
  // A file is scanned once per pass. A file that never had its first pass
  // (it could not be read then) gets its first pass now.
  if (file->flags & (pass == 1 ? kFilePass1 : kFilePass2)) return;
  const bool firstScan = !(file->flags & kFilePass1);

  run.addTime(kTimeMisc);
  if (firstScan) enterNotedCalls(state, run.tables);  // the first pass adds names
  Scanner sc(run, file, fileName, firstScan);
  int err = 0;
  if (!sc.open(fileName, err)) {
    out(run, "error opening %s: %s\n", fileName.c_str(),
        err == Scanner::kNotRegularFile ? "not a regular file" : fs::systemErrorText(err).c_str());
    run.addTime(kTimeAnalysis);
    return;
  }
  progress(run, "processing %s\n", fileName.c_str());
  run.host.progress(ProgressInfo{fileName, 1, 0});
  {
    OpenScan scan(run, state, sc);
    try {
#if KVD_BIT_PASSES
      if (state.bitInstructions)
        bitwise::runPass(run, sc, state, firstScan);
      else
#endif
        portable::runPass(run, sc, state, firstScan);
      sc.finishCounts();
      file->size = sc.size();
      file->lines = sc.line();
      file->loc = std::min(sc.loc(), sc.line());
      file->commentBytes = sc.commentBytes();
      file->flags |= firstScan ? kFilePass1 : kFilePass2;
      if (sc.depth() >= 1) warning(run, 1, "unexpected EOF - unbalanced parentheses");
      run.totalLines += sc.line();
      run.totalBytes += static_cast<std::uint32_t>(sc.readPos());
    } catch (const lisp::ScanStopped&) {
      // The file's metrics and pass mark are not recorded; the run goes on.
    }
    if (!firstScan) state.definitionOrder.erase(file);
  }
  run.addTime(kTimeAnalysis);
}

void finishCalls(Run& run) {
  if (run.lisp) enterNotedCalls(*run.lisp, run.tables);
}

void enterExternalNames(Run& run) {
  // No file is being scanned: new names get the pseudo file and line 0.
  for (const std::string& name : run.opt.externalNames) run.tables.addName(name, kStExternal);
  run.opt.externalNames.clear();
}

void declareAlias(Run& run, std::string_view name1, std::string_view name2) {
  ItemTables& t = run.tables;
  NameEntry* target = t.addName(name2, kStDeclared);
  NameEntry* alias = t.find(name1);
  if (!alias) {
    alias = t.addName(name1, kStDeclared | kStSeparate);
    t.mergeAlias(alias, target);
  } else if (alias->item != target->item) {
    Item* ia = alias->item;
    Item* it = target->item;
    if ((ia->status & kStDefinition) || (!ia->calls.empty() && !it->calls.empty())) {
      warning(run, 1, "macro name '%s' already declared, first declaration in <%s, %u>, status %s\n",
              alias->name.c_str(), ia->file ? ia->file->name.c_str() : "", ia->line, statusText(ia->status).c_str());
      return;
    }
    if (ia->calls.empty()) {
      it->status |= ia->status;
      t.mergeAlias(alias, target);
    }
  }
  alias->item->file = t.findFile("");
  alias->item->line = 0;
}

}  // namespace kvd
