/*
 * Tests how definitions and calls are recognized in LISP and Scheme sources. Each test builds its
 * own LispRun over a fresh directory, sets run options, writes files and runs the two passes,
 * either through analyse or by calling processFile in a chosen order. It then checks name-table
 * entries, their items (status, first line, line and byte spans, calls, callers) and file records,
 * and counts messages in the host's screen text. Further tests cover external names, alias
 * declarations, unreadable or changing files, an abort in the middle of a scan, and a whole run
 * through runKvd.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/option_parser.h"
#include "lisp_support.h"

namespace kvd::test {
namespace {

using Names = std::vector<std::string>;

// A name missing from the table yields 0xFFFFFFFF rather than a read through a null entry.
std::uint32_t status(LispRun& r, const std::string& name) {
  NameEntry* e = r.entry(name);
  return e ? e->item->status : 0xFFFFFFFFu;
}

// One table row: source text, the two dialect options, and the names expected to be defined or
// absent afterwards.
struct DefinitionCase {
  const char* name;
  const char* text;
  bool scheme;
  bool defmacro;
  Names defined;     // names with status D
  Names undefined;   // names not in the table at all
};

// The cases show that only a top-level, unquoted, lower-case defun or defmacro with a symbol name
// defines in LISP mode. In Scheme mode a define at any depth defines, and defmacro counts only
// with the defmacro option and only as the head of a form.
TEST(Recognition, WhichFormsDefine) {
  const DefinitionCase cases[] = {
      {"lisp defun and defmacro", "(defun f (x) x)\n(defmacro m (y) y)", false, false, {"f", "m"}, {"x", "y"}},
      {"lisp nested defun", "(progn (defun f () 1))", false, false, {}, {"f"}},
      {"lisp non-symbol name", "(defun (setf g) (v) v)", false, false, {}, {"g", "setf"}},
      {"lisp upper-case keyword", "(DEFUN f () 1)", false, false, {}, {"f"}},
      {"lisp quoted form", "'(defun q () 1) `(defun r () 1)", false, false, {}, {"q", "r"}},
      {"lisp after a top-level atom", "x \"s\" (defun h () 1)", false, false, {"h"}, {}},
      {"lisp after an extra ')'", ") (defun k () 1)", false, false, {}, {"k"}},
      {"lisp define is nothing", "(define (d) 1)", false, false, {}, {"d"}},
      {"scheme define forms", "(define x 5)\n(define (f a b) (g))", true, false, {"x", "f"}, {"a", "b"}},
      {"scheme nested anywhere", "(foo (define y 1))\n(let () (bar (define (z) 2)))", true, false, {"y", "z"}, {}},
      {"scheme curried define", "(define ((c a) b) a)", true, false, {}, {"c", "("}},
      {"scheme defun is nothing", "(defun f () 1)", true, false, {}, {"f"}},
      {"scheme defmacro without option", "(defmacro m (a) a)", true, false, {}, {"m"}},
      {"scheme defmacro with option", "(defmacro m (a) a)", true, true, {"m"}, {}},
      {"scheme defmacro first in a pair", "(x defmacro n 1)", true, true, {}, {"n"}},
  };
  // Each case gets a fresh run, so names and options never carry over from one case to the next.
  for (const auto& c : cases) {
    LispRun r;
    r.run.opt.scheme = c.scheme;
    r.run.opt.defmacro = c.defmacro;
    r.analyse("t.lsp", c.text);
    for (const auto& n : c.defined) EXPECT_TRUE(status(r, n) & kStDefinition) << c.name << ": " << n;
    for (const auto& n : c.undefined) EXPECT_EQ(r.entry(n), nullptr) << c.name << ": " << n;
  }
}

TEST(Recognition, MacroStatusAndPlaces) {
  LispRun r;
  std::string path = r.file("m.lsp", "\n(defmacro\n  mac (a) a)\n(defun fn () (mac 1))\n");
  r.analyse({path});
  EXPECT_EQ(status(r, "mac"), kStDefinition | kStMacro | kStCall);
  EXPECT_EQ(r.entry("mac")->item->line, 3u);  // the line of the name
  EXPECT_EQ(r.entry("mac")->item->file, r.record(path));
  EXPECT_EQ(r.entry("fn")->item->line, 4u);
}

// The nested define of g is a definition, not a call of g. Its text still counts toward f's span,
// and the file record counts f, g and h as 3 functions.
TEST(Recognition, SchemeNestedDefines) {
  LispRun r;
  r.run.opt.scheme = true;
  r.analyse("s.scm", "(define (f x)\n  (define (g) (h))\n  (g))\n(define (h) 1)\n");
  EXPECT_EQ(r.calls("f"), Names{"g"});  // the nested definition itself is no call
  EXPECT_EQ(r.calls("g"), Names{"h"});
  EXPECT_EQ(r.calls("h"), Names{});
  Item* g = r.entry("g")->item;
  EXPECT_EQ(g->line, 2u);
  EXPECT_EQ(g->lines, 1u);
  // Bytes run from just after the name to the closing parenthesis; in Scheme the name sits inside
  // the parameter list, so only " (h))" remains.
  EXPECT_EQ(g->bytes, std::string(" (h))").size());
  Item* f = r.entry("f")->item;
  EXPECT_EQ(f->lines, 2u);
  EXPECT_EQ(f->bytes, std::string("\n  (define (g) (h))\n  (g))").size());  // nested text included
  EXPECT_EQ(r.record(r.dir.path().string() + "/s.scm")->functions, 3u);
}

TEST(Recognition, SchemeNameAfterParameterListKeepsItsLine) {
  LispRun r;
  r.run.opt.scheme = true;
  r.analyse("s.scm", "(define (f\n a\n b)\n (g))\n(define (g) 1)");
  EXPECT_EQ(r.entry("f")->item->line, 1u);
  EXPECT_EQ(r.calls("f"), Names{"g"});  // found again in pass 2 at the same place
  EXPECT_EQ(r.entry("f")->item->lines, 3u);
}

TEST(Recognition, WhatCountsAsACall) {
  LispRun r;
  r.analyse("c.lsp",
            "(defun f ()\n"
            "  (g) '(g) `(g ,(g)) 'g (quote (g)) (backquote (g))\n"
            "  #'g\n"
            "  (apply g 1) \"g\" ; g\n"
            "  (unknown))\n"
            "(g)\n"
            "(defun g () 1)\n");
  EXPECT_EQ(r.calls("f"), (Names{"g", "g", "g"}));
  std::vector<std::uint32_t> lines;
  for (const CallRec& c : r.entry("f")->item->calls) lines.push_back(c.line);
  EXPECT_EQ(lines, (std::vector<std::uint32_t>{2, 3, 4}));
  EXPECT_EQ(r.entry("unknown"), nullptr);
  EXPECT_EQ(status(r, "g"), kStDefinition | kStCall);
  // The top-level (g) is outside any definition, so f is g's only caller.
  ASSERT_EQ(r.entry("g")->item->callers.size(), 1u);  // the top-level (g) is no call
}

// Pass 1 of both files runs before either pass 2, so a.lsp can name b and the macro m, which are
// defined only in b.lsp.
TEST(Recognition, CallsAcrossFilesAndToMacros) {
  LispRun r;
  std::string a = r.file("a.lsp", "(defun a () (b) (m))\n");
  std::string b = r.file("b.lsp", "(defun b () (a))\n(defmacro m () 1)\n");
  r.analyse({a, b});
  EXPECT_EQ(r.calls("a"), (Names{"b", "m"}));
  EXPECT_EQ(r.calls("b"), Names{"a"});
}

// A file that gets its first pass during the second pass adds its names
// after the second pass of the files before it: their calls do not name them,
// also where the quick test in front of the name table lets a token pass.
TEST(Recognition, CallsNeverNameDefinitionsOfALaterFirstPass) {
  // 20000 definitions are entered first so that the quick filter has many names set before the
  // search below.
  LispRun r;
  std::string defs;
  for (int i = 0; i < 20000; ++i) defs += "(defun d" + std::to_string(i) + " () 1)\n";
  std::string many = r.file("many.lsp", defs);
  processFile(r.run, many, 1);
  // A name that is not in the table but passes the quick test.
  lisp::NameFilter filter;
  // The search takes the first z name that the filter reports as possible but the table does not
  // hold, which is a false positive of the filter.
  filter.sync(r.run.tables);
  std::string passing;
  for (int i = 0; passing.empty(); ++i) {
    const std::string name = "z" + std::to_string(i);
    if (filter.mayContain(lisp::NameFilter::hash(name)) && !r.entry(name)) passing = name;
  }
  std::string a = r.file("a.lsp", "(defun a () (b) (" + passing + ") (a))\n");
  std::string b = r.file("b.lsp", "(defun b () (a))\n(defun " + passing + " () 1)\n");
  // The order is a's pass 1, many's pass 2, a's pass 2, then b twice under pass 2. The first of
  // those two calls does b's pass 1, after a's calls were already taken, so a keeps only its call
  // to itself.
  processFile(r.run, a, 1);
  processFile(r.run, many, 2);
  processFile(r.run, a, 2);
  processFile(r.run, b, 2);  // its first pass
  processFile(r.run, b, 2);
  finishCalls(r.run);
  EXPECT_EQ(r.calls("a"), Names{"a"});
  EXPECT_EQ(r.calls("b"), Names{"a"});
}

// With the lambda option each lambda becomes its own item named "lambda [n]" and takes the calls
// in its body; without the option those calls stay with the enclosing definition.
TEST(Recognition, LambdasWithXlambda) {
  const char* text = "(defun f () (mapcar (lambda (x) (g x)) l))\n(defun g (y) y)\n";
  {
    LispRun r;
    r.run.opt.lambda = true;
    std::string a = r.file("a.lsp", text);
    std::string b = r.file("b.lsp", "(defun h ()\n  (lambda () (f)))\n");
    r.analyse({a, b});
    ASSERT_NE(r.entry("lambda [1]"), nullptr);
    EXPECT_EQ(status(r, "lambda [1]"), kStDefinition);
    EXPECT_EQ(r.calls("lambda [1]"), Names{"g"});
    EXPECT_EQ(r.calls("f"), Names{});
    // The lambda's byte span starts just after the lambda keyword.
    EXPECT_EQ(r.entry("lambda [1]")->item->bytes, std::string("(x) (g x))").size());
    // The counter runs across the files of the run.
    EXPECT_EQ(r.calls("lambda [2]"), Names{"f"});
    EXPECT_EQ(r.entry("lambda [2]")->item->line, 2u);
    EXPECT_EQ(r.entry("lambda [2]")->item->file, r.record(b));
    // a.lsp holds f, g and lambda [1], so 3 functions.
    EXPECT_EQ(r.record(a)->functions, 3u);
  }
  {
    LispRun r;
    r.analyse("a.lsp", text);
    EXPECT_EQ(r.entry("lambda [1]"), nullptr);
    EXPECT_EQ(r.calls("f"), Names{"g"});
  }
}

TEST(Recognition, RedefinitionKeepsTheFirstBody) {
  LispRun r;
  std::string a = r.file("a.lsp", "(defun f () (g))\n(defun g () 1)\n\n(defun f () (h))\n(defun h () 1)\n");
  std::string b = r.file("b.lsp", "(defun f () (h))\n");
  r.analyse({a, b});
  const std::string first = "function 'f' redefinition, first definition in <" + a + ", 1>\n";
  EXPECT_EQ(r.count(a + "(4): warning: " + first), 1) << r.host.screenText;
  EXPECT_EQ(r.count(b + "(1): warning: " + first), 1);
  EXPECT_EQ(r.count("redefinition"), 2);  // pass 2 gives none
  NameEntry* f = r.entry("f");
  EXPECT_EQ(f->defCount, 3u);
  EXPECT_TRUE(f->flags & kStMultiDefined);
  ASSERT_EQ(f->morePlaces.size(), 2u);
  EXPECT_EQ(f->morePlaces[0].file, r.record(a));
  EXPECT_EQ(f->morePlaces[0].line, 4u);
  EXPECT_EQ(f->morePlaces[1].file, r.record(b));
  EXPECT_EQ(r.run.tables.multiDefinedNames, 1u);
  EXPECT_EQ(r.record(a)->multiple, 1u);
  EXPECT_EQ(r.record(b)->multiple, 1u);
  EXPECT_EQ(r.calls("f"), Names{"g"});
  EXPECT_TRUE(r.entry("h")->item->callers.empty());
  EXPECT_EQ(r.record(a)->functions, 3u);  // f, g, h: the second f is not scanned
}

TEST(Recognition, DefinitionMetrics) {
  LispRun r;
  std::string text = std::string(9, '\n') +
                     "(defun f () ; note\n"
                     "  (if x #| c |# y))\n"
                     "(defun g () x)";
  std::string path = r.file("m.lsp", text);
  r.analyse({path});
  Item* f = r.entry("f")->item;
  EXPECT_EQ(f->line, 10u);
  EXPECT_EQ(f->lines, 1u);
  EXPECT_EQ(f->bytes, std::string("() ; note\n  (if x #| c |# y))").size());
  EXPECT_EQ(f->commentBytes, 6u + 8u);
  EXPECT_EQ(f->controlCount, 1u);
  Item* g = r.entry("g")->item;
  EXPECT_EQ(g->lines, 1u);
  EXPECT_EQ(g->bytes, 5u);  // "() x)"
  FileRec* rec = r.record(path);
  // The file has 9 empty lines plus 3 lines of text, 12 in all. Both passes add to the run totals,
  // so 24 lines and twice the file size in bytes.
  EXPECT_EQ(rec->lines, 12u);
  EXPECT_EQ(rec->loc, 3u);
  EXPECT_EQ(rec->commentBytes, 14u);
  EXPECT_EQ(rec->size, text.size());
  EXPECT_EQ(rec->functions, 2u);
  EXPECT_EQ(r.run.totalLines, 24u);
  EXPECT_EQ(r.run.totalBytes, 2 * text.size());

  LispRun r2;
  r2.analyse("n.lsp", std::string(9, '\n') + "(defun f ()\n  (a)\n  (b))\n");
  EXPECT_EQ(r2.entry("f")->item->lines, 2u);  // lines 10 to 12
}

// Control forms are matched in any case (WHEN counts) but not when quoted. A nested body's count
// is added to the enclosing one: f has when and unless plus the lambda's if and cond, 4 in all.
TEST(Recognition, ControlStatementsOfNestedBodiesCountInTheEnclosingOne) {
  LispRun r;
  r.run.opt.lambda = true;
  r.analyse("c.lsp",
            "(defun f () (WHEN a (mapcar (lambda (x) (if x (cond (t 1)))) l)) (unless b 2) 'if '(case))\n");
  EXPECT_EQ(r.entry("lambda [1]")->item->controlCount, 2u);  // its own: if, cond
  EXPECT_EQ(r.entry("f")->item->controlCount, 4u);           // when, unless and the lambda's two

  LispRun s;
  s.run.opt.scheme = true;
  // g has case and typecase, 2. f has if, when and etypecase plus g's 2, 5 in all.
  s.analyse("c.scm", "(define (f) (if a 1) (define (g) (case x (typecase y))) (when b 2) (etypecase z))\n");
  EXPECT_EQ(s.entry("g")->item->controlCount, 2u);
  EXPECT_EQ(s.entry("f")->item->controlCount, 5u);
}

// The body ends at end of file. Its span still runs to the last byte, g is never defined so no
// call is recorded, and the unbalanced-parentheses warning comes once per pass.
TEST(Recognition, EndOfFileInsideABody) {
  LispRun r;
  std::string text = "(defun f ()\n  (g)\n  (g";
  r.analyse("e.lsp", text + "");
  Item* f = r.entry("f")->item;
  EXPECT_EQ(f->lines, 2u);
  EXPECT_EQ(f->bytes, std::string("()\n  (g)\n  (g").size());
  EXPECT_EQ(r.calls("f"), Names{});  // g is not known
  EXPECT_EQ(r.count("unexpected EOF - unbalanced parentheses"), 2);
}

// The second listing of the same file is skipped in each pass, so it is processed once per pass
// and gives no redefinition warning.
TEST(Recognition, FileNamedTwiceIsScannedOncePerPass) {
  LispRun r;
  std::string a = r.file("a.lsp", "(defun f () (f))\n");
  r.analyse(std::vector<std::string>{a, a});
  EXPECT_EQ(r.count("processing " + a + "\n"), 2);
  EXPECT_EQ(r.count("redefinition"), 0);
  EXPECT_EQ(r.calls("f"), Names{"f"});
  EXPECT_EQ(r.record(a)->functions, 1u);
  EXPECT_EQ(r.record(a)->flags & (kFilePass1 | kFilePass2), kFilePass1 | kFilePass2);
}

TEST(Recognition, ExternalNames) {
  LispRun r;
  r.run.opt.externalNames.add("ext");
  r.run.opt.externalNames.add("prim");
  enterExternalNames(r.run);
  EXPECT_TRUE(r.run.opt.externalNames.empty());
  std::string a = r.file("a.lsp", "(defun f () (ext))\n(defun prim () (f))\n");
  r.analyse({a});
  EXPECT_EQ(r.calls("f"), Names{"ext"});
  EXPECT_EQ(status(r, "ext"), kStExternal | kStCall);
  EXPECT_EQ(r.entry("ext")->item->file->path, "user defined name");
  EXPECT_EQ(r.entry("ext")->item->line, 0u);
  // Defined in a source file, an external stays external; its body is not scanned.
  EXPECT_EQ(r.count(a + "(2): warning: function 'prim' redefinition, first definition in <user defined name, 0>\n"), 1);
  EXPECT_EQ(status(r, "prim"), kStExternal);
  EXPECT_EQ(r.calls("prim"), Names{});
}

// Each alias shares bar's item, so three names refer to one item with refCount 3; calls keep the
// name as written.
TEST(Recognition, AliasDeclarations) {
  LispRun r;
  declareAlias(r.run, "foo", "bar");
  declareAlias(r.run, "baz", "bar");
  NameEntry* foo = r.entry("foo");
  NameEntry* bar = r.entry("bar");
  ASSERT_TRUE(foo && bar && r.entry("baz"));
  EXPECT_EQ(foo->item, bar->item);
  EXPECT_EQ(r.entry("baz")->item, bar->item);
  EXPECT_EQ(bar->item->refCount, 3u);
  EXPECT_TRUE(foo->flags & kStDeclared);
  EXPECT_EQ(bar->item->file->path, "user defined name");
  EXPECT_EQ(bar->item->line, 0u);
  r.analyse("a.lsp", "(defun f () (foo) (baz) (bar))\n");
  EXPECT_EQ(r.calls("f"), (Names{"foo", "baz", "bar"}));
  EXPECT_EQ(bar->item->status, kStDeclared | kStCall);
  ASSERT_EQ(bar->item->callers.size(), 1u);
}

// D options parsed as aliases. Spaces around a name are trimmed but inner spaces are kept. A
// hyphen, an empty side, a missing '=' or a second '=' rejects the whole option and enters
// nothing.
TEST(Recognition, AliasDeclarationTexts) {
  struct Case {
    const char* option;
    const char* name1;  // nullptr: the declaration is ignored
    const char* name2;
  };
  const Case cases[] = {
      {"Dfoo=bar", "foo", "bar"},
      {"D  foo  =  bar ", "foo", "bar"},
      {"Dfoo_1 x=Bar9", "foo_1 x", "Bar9"},
      {"Dfoo-x=bar", nullptr, nullptr},
      {"Dfoo=bar-x", nullptr, nullptr},
      {"Dfoo=", nullptr, nullptr},
      {"D=bar", nullptr, nullptr},
      {"Dfoo", nullptr, nullptr},
      {"Dfoo=bar=baz", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    LispRun r;
    parseOption(r.run, c.option);
    if (!c.name1) {
      EXPECT_EQ(r.run.tables.itemCount(), 0u) << c.option;
      continue;
    }
    NameEntry* a = r.entry(c.name1);
    NameEntry* b = r.entry(c.name2);
    ASSERT_TRUE(a && b) << c.option;
    EXPECT_EQ(a->item, b->item) << c.option;
    EXPECT_EQ(r.run.tables.itemCount(), 2u) << c.option;
  }
}

// Aliasing an external name keeps the external status and adds kStDeclared.
TEST(Recognition, AliasOfAnExternalTakesItsStatus) {
  LispRun r;
  r.run.opt.externalNames.add("ext");
  enterExternalNames(r.run);
  declareAlias(r.run, "ext", "other");
  EXPECT_EQ(r.entry("ext")->item, r.entry("other")->item);
  EXPECT_EQ(status(r, "other"), kStExternal | kStDeclared);
}

// The screen is cleared after analysis, so the comparison below sees only the refusal message,
// which names the first place and status D.
TEST(Recognition, AliasOfADefinedNameIsRefused) {
  LispRun r;
  std::string a = r.file("a.lsp", "\n(defun known () 1)\n");
  r.analyse({a});
  r.host.screenText.clear();
  declareAlias(r.run, "known", "other");
  EXPECT_NE(r.entry("known")->item, r.entry("other")->item);
  EXPECT_EQ(r.host.screenText,
            "(0): warning: macro name 'known' already declared, first declaration in <a.lsp, 2>, status <D>\n");
  EXPECT_EQ(r.entry("known")->item->file, r.record(a));  // unchanged
}

// A missing file, a directory, a FIFO and a device fail in both passes. gone.lsp fails only in
// pass 2, so it keeps its pass-1 mark and definitions. shrinks.lsp is rewritten to 10 bytes
// between the passes, and pass 2 records the new size and line count.
TEST(Recognition, UnreadableDeletedAndShrinkingFiles) {
  LispRun r;
  std::string gone = r.file("gone.lsp", "(defun f () (g))\n(defun g () 1)\n");
  std::string shrinks = r.file("shrinks.lsp", "(defun s () (g))\n(defun t2 () (g))\n");
  std::string missing = r.dir.path().string() + "/missing.lsp";
  std::string dir = r.dir.path().string() + "/sub";
  std::filesystem::create_directory(dir);
  std::string pipe = r.dir.path().string() + "/pipe.lsp";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string device = "/dev/zero";  // would deliver bytes without end
  const std::vector<std::string> files{gone, missing, dir, pipe, device, shrinks};
  for (const auto& f : files) processFile(r.run, f, 1);
  std::filesystem::remove(gone);
  r.file("shrinks.lsp", "(defun s (");
  for (const auto& f : files) processFile(r.run, f, 2);
  finishCalls(r.run);
  EXPECT_EQ(r.count("error opening " + missing + ": No such file or directory\n"), 2);
  EXPECT_EQ(r.count("error opening " + dir + ": Is a directory\n"), 2);
  EXPECT_EQ(r.count("error opening " + pipe + ": not a regular file\n"), 2);
  EXPECT_EQ(r.count("error opening /dev/zero: not a regular file\n"), 2);
  EXPECT_EQ(r.count("error opening " + gone + ": No such file or directory\n"), 1);
  EXPECT_EQ(r.record(gone)->flags & (kFilePass1 | kFilePass2), kFilePass1);
  EXPECT_TRUE(status(r, "f") & kStDefinition);  // pass 1 results stay
  EXPECT_EQ(r.record(missing)->flags & (kFilePass1 | kFilePass2), 0u);
  FileRec* s = r.record(shrinks);
  EXPECT_EQ(s->flags & (kFilePass1 | kFilePass2), kFilePass1 | kFilePass2);
  EXPECT_EQ(s->size, 10u);
  EXPECT_EQ(s->lines, 1u);
  EXPECT_EQ(r.run.scanPos, nullptr);
}

// The host sets abort on its 100th pump, part-way through 200 definitions. processFile must throw
// RecoveryUnwind with both scan positions cleared, no open scanners left and no pass-1 mark on the
// file.
TEST(Recognition, AbortInsideAScanUnwindsCleanly) {
  LispRun r;
  std::string text;
  for (int i = 0; i < 200; ++i) text += "(defun f" + std::to_string(i) + " () (f0))\n";
  std::string a = r.file("a.lsp", text);
  int pumps = 0;
  r.host.onPump = [&pumps](TestHost& h) {
    if (++pumps == 100) h.flags.abort = true;
  };
  EXPECT_THROW(processFile(r.run, a, 1), RecoveryUnwind);
  EXPECT_EQ(r.run.scanPos, nullptr);
  EXPECT_EQ(r.run.tables.scanPos, nullptr);
  ASSERT_TRUE(r.run.lisp);
  EXPECT_TRUE(r.run.lisp->open.empty());
  EXPECT_EQ(r.record(a)->flags & kFilePass1, 0u);
}

// A full run with "-N" and one file must exit with 0 and report processing of that file instead of
// "nothing to do!".
TEST(Recognition, WholeRunScansTheFiles) {
  TestHost host;
  TempDir dir;
  std::string a = dir.write("a.lsp", "(defun f () (g))\n(defun g () 1)\n");
  RunResult res = runKvd(host, {"-N", a});
  EXPECT_EQ(res.status, 0);
  EXPECT_NE(res.screen.find("processing " + a + "\n"), std::string::npos) << res.screen;
  EXPECT_EQ(res.screen.find("nothing to do!"), std::string::npos) << res.screen;
}

}  // namespace
}  // namespace kvd::test
