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

namespace {

using lisp::Scanner;

LispState& lispState(Run& run) {
  if (!run.lisp) run.lisp = std::make_shared<LispState>();
  return *run.lisp;
}

// Enters the calls noted so far. Until then the tables get no names: a new
// name could be one of the notes'.
void enterNotedCalls(LispState& state, ItemTables& tables) {
  tables.enterNotedCalls(state.notedCalls, state.notedNames, state.noteOrder);
  state.notedCalls.clear();
  state.notedNames.clear();
}

// The control keywords, compared with ASCII letters folded.
bool isControlKeywordSlow(std::string_view t);
[[gnu::always_inline]] inline bool isControlKeyword(std::string_view t) {
  if (t.size() < 2 || t.size() > 9) return false;
  switch (t[0] | 0x20) {  // first letters of the keywords, folded
    case 'c': case 'e': case 'i': case 't': case 'u': case 'w': return isControlKeywordSlow(t);
    default: return false;
  }
}

// Equal to a keyword of lower-case letters, with ASCII letters folded.
bool equalsKeyword(std::string_view t, std::string_view keyword) {
  if (t.size() != keyword.size()) return false;
  for (std::size_t i = 0; i < t.size(); ++i)
    if ((t[i] | 0x20) != keyword[i]) return false;
  return true;
}

bool isControlKeywordSlow(std::string_view t) {
  switch (t.size()) {
    case 2: return equalsKeyword(t, "if");
    case 4: return equalsKeyword(t, "cond") || equalsKeyword(t, "when") || equalsKeyword(t, "case");
    case 5: return equalsKeyword(t, "ccase") || equalsKeyword(t, "ecase");
    case 6: return equalsKeyword(t, "unless");
    case 8: return equalsKeyword(t, "typecase");
    case 9: return equalsKeyword(t, "ctypecase") || equalsKeyword(t, "etypecase");
    default: return false;
  }
}

class Recognizer {
 public:
  Recognizer(Run& run, Scanner& sc, LispState& state)
      : run_(run),
        sc_(sc),
        tables_(run.tables),
        state_(state),
        scheme_(run.opt.scheme),
        defmacro_(run.opt.defmacro),
        lambda_(run.opt.lambda) {}

  void definitionsPass();
  void callsPass();

 private:
  // The result of reading a definition's name.
  struct DefName {
    bool found = false;
    std::string name;
    std::uint32_t line = 0;
  };

  bool significant();
  bool passQuoted();
  // One token on the scanner's quick path, strings included (false: none
  // there, nothing taken).
  bool takeOneQuick();
  bool passList(std::int32_t listDepth);
  static bool isQuote(std::string_view t) { return !t.empty() && (t[0] == '\'' || t[0] == '`'); }
  bool skipToTopLevel();
  bool readSchemeName(DefName& out);
  bool tokenIs(std::string_view text) const { return sc_.token() == text; }
  bool definedHere(const NameEntry* e, std::uint32_t line) const {
    return e->item->file == sc_.file() && e->item->line == line;
  }
  void recordDefinition(std::string_view name, std::uint32_t line, bool macro);
  void redefinition(NameEntry* e, std::uint32_t line);
  void readCalls();
  bool scanBodies(NameEntry* e);
  void noteCall(std::string_view name, std::uint64_t hash);
  // After the look-up of a definition's own name in the second pass: fetches
  // the memory of the next definition's look-up ahead.
  void passedDefinition(const NameEntry* e);

  Run& run_;
  Scanner& sc_;
  ItemTables& tables_;
  LispState& state_;
  const bool scheme_;
  const bool defmacro_;
  const bool lambda_;
  std::uint32_t controls_ = 0;  // control statements of the body being scanned
  bool countControls_ = false;  // only bodies (pass 2) use the count

  // Definition bodies being scanned: the enclosing ones below, the innermost
  // (a lambda or a nested define) on top.
  struct Body {
    NameEntry* entry;
    std::uint64_t startPos;
    std::uint32_t startComments;
    std::uint32_t outerControls;
    std::int32_t startDepth;
  };
  std::vector<Body> bodies_;

  std::vector<LispState::DefinitionHint>* fileDefinitions_ = nullptr;  // first pass
  const std::vector<LispState::DefinitionHint>* hints_ = nullptr;     // second pass
  std::size_t nextHint_ = 0;
};

// Reads the next token that the recognition looks at: strings are passed,
// quoted and backquoted atoms and lists are skipped whole, and control
// keywords are counted. False at the end of the file.
bool Recognizer::significant() { return sc_.readDepthToken() >= 0 && passQuoted(); }

// The rest of significant() for the token just read.
bool Recognizer::passQuoted() {
  for (;;) {
    if (!isQuote(sc_.token())) break;
    if (sc_.readDepthToken() < 0) return false;
    if (sc_.kind() == lisp::kTokParen && tokenIs("(") && !passList(sc_.depth())) return false;
    if (sc_.readDepthToken() < 0) return false;
  }
  if (countControls_ && sc_.kind() == lisp::kTokSymbol && isControlKeyword(sc_.token())) ++controls_;
  return true;
}

bool Recognizer::takeOneQuick() {
  return sc_.quickTokens<true>([this](int, std::string_view) {
    run_.yield();
    return Scanner::QuickStep::kStopAfter;
  });
}

// Passes the tokens of a quoted list, quotes and all, until the depth falls
// below `listDepth`. False at the end of the file.
bool Recognizer::passList(std::int32_t listDepth) {
  while (sc_.depth() >= listDepth) {
    if (sc_.simpleTokens<false>(listDepth, [](int, std::string_view) { return true; })) break;
    if (!takeOneQuick() && sc_.readDepthToken() < 0) return false;
  }
  return true;
}

bool Recognizer::skipToTopLevel() {
  while (sc_.depth() > 0) {
    // Tokens need nothing but the depth here, quotes aside. (Control
    // statements counted out here would not be used: each body starts its
    // own count.) Blocks of plain tokens first, then one token of another
    // kind.
    if (sc_.simpleTokens<false>(1, [](int, std::string_view) { return true; })) break;
    if (!takeOneQuick()) {
      if (!significant()) return false;
    } else if (sc_.kind() == lisp::kTokOther && isQuote(sc_.token()) && !passQuoted()) {
      return false;
    }
  }
  return true;
}

// The name after "define" (or a Scheme "defmacro"): a symbol, or the first
// token of a list "(name args...)", whose rest is skipped. False at the end
// of the file; `out.found` tells whether there was a name.
bool Recognizer::readSchemeName(DefName& out) {
  out.found = false;
  if (!significant()) return false;
  if (sc_.kind() == lisp::kTokSymbol) {
    out.found = true;
    out.name.assign(sc_.token());
    out.line = sc_.line();
    return true;
  }
  if (!tokenIs("(")) return true;
  const std::int32_t listDepth = sc_.depth();
  if (!significant()) return false;
  // A parenthesis is no name: "(define ((f a) b) ...)" and "(define () ...)"
  // define nothing. Any other token is taken as the name.
  out.found = sc_.kind() != lisp::kTokParen;
  out.name.assign(sc_.token());
  out.line = sc_.line();
  while (sc_.depth() >= listDepth)
    if (!significant()) return false;
  return true;
}

void Recognizer::recordDefinition(std::string_view name, std::uint32_t line, bool macro) {
  const std::uint64_t hash = ItemTables::nameHash(name);
  NameEntry* e = tables_.find(name, hash);
  if (e) {
    redefinition(e, line);
  } else {
    const std::uint32_t status = kStDefinition | (macro ? kStMacro : 0u);
    e = name.empty() ? tables_.addName(name, status) : tables_.addNewName(name, status, hash);
    e->item->line = line;  // the name's line, also when a parameter list followed
  }
  if (!fileDefinitions_) fileDefinitions_ = &state_.definitionOrder[sc_.file()];
  fileDefinitions_->push_back({e, e->item, e->name.data(), hash});
}

void Recognizer::passedDefinition(const NameEntry* e) {
  if (!hints_) return;
  const auto& h = *hints_;
  // The second pass meets most definitions in the first pass's order; a few
  // (Scheme defines in forms that define nothing) it never looks up.
  for (std::size_t k = nextHint_; k < h.size() && k < nextHint_ + 8; ++k)
    if (h[k].entry == e) {
      nextHint_ = k + 1;
      break;
    }
  if (nextHint_ >= h.size()) return;
  const LispState::DefinitionHint& next = h[nextHint_];
  tables_.prefetchLookup(next.hash, 0);
  __builtin_prefetch(next.entry);
  __builtin_prefetch(next.name);
  __builtin_prefetch(next.item);
}

void Recognizer::redefinition(NameEntry* e, std::uint32_t line) {
  FileRec* f = sc_.file();
  const Item* it = e->item;
  if (it->file == f && it->line == line) return;
  for (const DefPlace& p : e->morePlaces)
    if (p.file == f && p.line == line) return;
  e->morePlaces.push_back(DefPlace{f, line});
  warning(run_, 1, "function '%s' redefinition, first definition in <%s%s, %u>", e->name.c_str(),
          it->file ? it->file->path.c_str() : "", it->file ? it->file->name.c_str() : "", it->line);
  if (!(e->flags & kStMultiDefined)) {
    e->flags |= kStMultiDefined;
    ++tables_.multiDefinedNames;
  }
  e->defCount = e->defCount == 0 ? 2 : e->defCount + 1;
  ++f->multiple;
}

void Recognizer::definitionsPass() {
  for (;;) {
    if (!significant()) return;
    if (sc_.depth() <= 0) continue;  // top-level atoms and stray ')'
    if (!scheme_) {
      // LISP: only the head of a top-level form can define.
      if (!significant()) return;
      const bool defun = tokenIs("defun");
      const bool defmacro = !defun && tokenIs("defmacro");
      if (defun || defmacro) {
        if (!significant()) return;
        if (sc_.kind() == lisp::kTokSymbol) recordDefinition(sc_.token(), sc_.line(), defmacro);
      }
      if (!skipToTopLevel()) return;
      continue;
    }
    // Scheme: tokens in pairs, definitions anywhere inside a list.
    bool macro = false;
    if (!tokenIs("define")) {
      if (!significant()) return;
      macro = defmacro_ && tokenIs("defmacro");
      if (!macro && !tokenIs("define")) continue;
    }
    DefName d;
    if (!readSchemeName(d)) return;
    if (d.found) recordDefinition(d.name, d.line, macro);
  }
}

void Recognizer::callsPass() {
  countControls_ = true;
  const auto hints = state_.definitionOrder.find(sc_.file());
  if (hints != state_.definitionOrder.end()) {
    hints_ = &hints->second;
    passedDefinition(nullptr);
  }
  // The calls noted stay with the run until their batch is entered, also
  // when the scan stops or the run unwinds.
  readCalls();
}

void Recognizer::readCalls() {
  DefName d;
  for (;;) {
    if (!significant()) return;
    if (sc_.depth() <= 0) continue;
    if (!significant()) return;
    if (!scheme_) {
      if (tokenIs("defun") || tokenIs("defmacro")) {
        if (!significant()) return;
        if (sc_.kind() == lisp::kTokSymbol) {
          NameEntry* e = tables_.find(sc_.token());
          passedDefinition(e);
          if (e && definedHere(e, sc_.line()) && !scanBodies(e)) return;
        }
      }
    } else if (tokenIs("define") || (defmacro_ && tokenIs("defmacro"))) {
      if (!readSchemeName(d)) return;
      if (d.found) {
        NameEntry* e = tables_.find(d.name);
        passedDefinition(e);
        if (e && definedHere(e, d.line) && !scanBodies(e)) return;
      }
    }
    // Only definitions contribute calls; the rest of the form is passed.
    if (!skipToTopLevel()) return;
  }
}

void Recognizer::noteCall(std::string_view name, std::uint64_t hash) {
  state_.notedCalls.push_back(ItemTables::CallNote{bodies_.back().entry, hash,
                                                   static_cast<std::uint32_t>(state_.notedNames.size()),
                                                   static_cast<std::uint32_t>(name.size()), sc_.line(), nullptr, nullptr});
  state_.notedNames.append(name);
  if (state_.notedCalls.size() == LispState::kCallBatch) enterNotedCalls(state_, tables_);
}

// Scans the body of the definition of `entry`: every token naming a known
// name is a call. Lambdas (-XLAMBDA) and nested Scheme defines open bodies of
// their own on an explicit stack, so deep nesting costs no machine stack.
//
// Control statements of nested bodies: the counter restarts for each nested
// body, and when that body ends its count is added back to the enclosing
// body's count. The enclosing definition's control_count thus covers all of
// its text, nested definitions included, the same way as its lines, bytes
// and comment bytes do; the nested item's own count covers its text alone.
//
// False when the file ended (the open bodies are closed with the metrics
// measured there).
bool Recognizer::scanBodies(NameEntry* entry) {
  auto open = [&](NameEntry* e) {
    ++sc_.file()->functions;
    bodies_.push_back(Body{e, sc_.readPos(), sc_.commentBytes(), controls_, sc_.depth()});
    controls_ = 0;
  };
  auto close = [&] {
    const Body b = bodies_.back();
    bodies_.pop_back();
    Item* it = b.entry->item;
    const std::uint32_t line = sc_.line();
    it->lines = line > it->line ? line - it->line : 1;
    it->bytes = static_cast<std::uint32_t>(sc_.readPos() - b.startPos);
    it->commentBytes = sc_.commentBytes() - b.startComments;
    it->controlCount = controls_;
    controls_ += b.outerControls;
  };
  // Closes the bodies the depth has fallen out of.
  auto closeEnded = [&] {
    while (!bodies_.empty() && sc_.depth() < bodies_.back().startDepth) close();
  };

  bodies_.clear();
  controls_ = 0;
  state_.filter.sync(tables_);
  open(entry);
  DefName d;
  // The frequent tokens of a body are read in blocks and on the scanner's
  // quick path, with the same effects as the token by token loop below.
  using Step = Scanner::QuickStep;
  // A symbol or other token that may be a call.
  auto mayCall = [this](std::string_view t) {
    const std::uint64_t h = lisp::NameFilter::hash(t);
    if (state_.filter.mayContain(h)) noteCall(t, h);
  };
  // A symbol or another token but a quote.
  auto onToken = [this, &mayCall](int kind, std::string_view t) {
    if (kind == lisp::kTokSymbol) {
      if ((lambda_ && t == "lambda") || (scheme_ && t == "define")) return false;
      if (isControlKeyword(t)) ++controls_;
    }
    run_.yield();
    mayCall(t);
    return true;
  };
  // One token of another kind, then the blocks again.
  auto quickStep = [this, &onToken](int kind, std::string_view t) {
    if ((kind == lisp::kTokSymbol || kind == lisp::kTokOther) && !isQuote(t))
      return onToken(kind, t) ? Step::kStopAfter : Step::kStopBefore;
    run_.yield();
    return Step::kStopAfter;
  };
  while (!bodies_.empty()) {
    if (sc_.simpleTokens<true>(bodies_.back().startDepth, onToken)) {
      // A parenthesis took the depth below the innermost body's start.
      closeEnded();
      continue;
    }
    bool more;
    if (sc_.quickTokens<true>(quickStep)) {
      if (sc_.kind() == lisp::kTokParen) {
        closeEnded();
        continue;
      }
      // Everything but a quote is done with; a quote passes the quoted form.
      if (sc_.kind() != lisp::kTokOther || !isQuote(sc_.token())) continue;
      more = passQuoted();
    } else {
      more = significant();
    }
    if (!more) {
      while (!bodies_.empty()) close();
      return false;
    }
    if (sc_.depth() < bodies_.back().startDepth) {
      closeEnded();
      continue;
    }
    const int kind = sc_.kind();
    if (kind != lisp::kTokSymbol && kind != lisp::kTokOther) continue;
    if (lambda_ && tokenIs("lambda")) {
      // (No token can name a lambda: the calls noted need not be entered
      // before its name.)
      const std::uint32_t n = ++state_.lambdaCount;
      const std::string name = format("lambda [%u]", n);
      open(tables_.addName(name, kStDefinition));
      state_.filter.added(tables_, name);
      continue;
    }
    if (scheme_ && tokenIs("define")) {
      if (!readSchemeName(d)) {
        while (!bodies_.empty()) close();
        return false;
      }
      if (d.found) {
        NameEntry* e = tables_.find(d.name);
        passedDefinition(e);
        if (e && definedHere(e, d.line)) open(e);
      }
      // The body may have ended inside the name's list on bad input.
      closeEnded();
      continue;
    }
    mayCall(sc_.token());
  }
  return true;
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
      Recognizer r(run, sc, state);
      if (firstScan) {
        r.definitionsPass();
      } else {
        r.callsPass();
      }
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
