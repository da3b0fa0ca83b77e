// Shared helpers of the LISP analysis tests: a run with a test host in a
// fresh directory, token lists and file processing.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/run.h"
#include "lisp/recognizer.h"
#include "lisp/scanner.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace kvd::test {

class LispRun {
 public:
  LispRun() : run(host) {}

  TestHost host;
  Run run;
  TempDir dir;

  // Writes a source file and returns its full name.
  std::string file(const std::string& name, const std::string& text) { return dir.write(name, text); }

  // Both passes over the given files, as the run driver does them.
  void analyse(const std::vector<std::string>& files) {
    for (const auto& f : files) processFile(run, f, 1);
    for (const auto& f : files) processFile(run, f, 2);
    finishCalls(run);
  }
  void analyse(const std::string& name, const std::string& text) { analyse(std::vector{file(name, text)}); }

  NameEntry* entry(const std::string& name) { return run.tables.find(name); }
  // Names called by `name`, in source order.
  std::vector<std::string> calls(const std::string& name) {
    std::vector<std::string> out;
    if (NameEntry* e = entry(name))
      for (const CallRec& c : e->item->calls) out.push_back(c.callee->name);
    return out;
  }
  FileRec* record(const std::string& path) { return run.tables.findFile(path); }

  // Screen lines containing `text`.
  int count(const std::string& text) const {
    int n = 0;
    for (std::size_t p = host.screenText.find(text); p != std::string::npos; p = host.screenText.find(text, p + 1)) ++n;
    return n;
  }
};

// One token as "kind:text" (kinds: o other, s symbol, q string, p paren).
inline std::string describe(const lisp::Scanner& sc) {
  const char* k = sc.kind() == lisp::kTokSymbol   ? "s"
                  : sc.kind() == lisp::kTokString ? "q"
                  : sc.kind() == lisp::kTokParen  ? "p"
                                                  : "o";
  return std::string(k) + ":" + std::string(sc.token());
}

// Scans `text` as a file's first scan and returns its tokens up to the end.
struct Scanned {
  std::vector<std::string> tokens;
  std::uint32_t lines = 0, loc = 0, comments = 0;
  std::int32_t depth = 0;
  std::string screen;
};

// With `depthTokens` the tokens come through readDepthToken (strings passed).
inline Scanned scanText(const std::string& text, bool depthTokens = false) {
  LispRun r;
  std::string path = r.file("t.lsp", text);
  FileRec* f = r.run.tables.findFile(path);
  lisp::Scanner sc(r.run, f, path, true);
  int err = 0;
  Scanned out;
  if (!sc.open(path, err)) return out;
  r.run.scanPos = &sc.where();
  while ((depthTokens ? sc.readDepthToken() : sc.readToken()) > 0) out.tokens.push_back(describe(sc));
  sc.finishCounts();
  r.run.scanPos = nullptr;
  out.lines = sc.line();
  out.loc = sc.loc();
  out.comments = sc.commentBytes();
  out.depth = sc.depth();
  out.screen = r.host.screenText;
  return out;
}

}  // namespace kvd::test
