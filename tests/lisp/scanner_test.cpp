/*
 * Tests the LISP scanner both on its own, through scanText, and inside full analyses. They cover
 * token kinds and texts, depth tokens, line, code-line and comment-byte counts, option-dependent
 * diagnostics, handling of an overflowing token, progress reports, and looking up the name at a
 * text position.
 */
#include <gtest/gtest.h>

#include "lisp/definition_lookup.h"
#include "lisp_support.h"

namespace kvd::test {
namespace {

struct TokenCase {
  const char* text;
  std::vector<std::string> tokens;
};

TEST(ScannerTokens, TokenRules) {
  const TokenCase cases[] = {
      {"(quote x)", {"p:(", "o:'", "s:x", "p:)"}},
      {"'x", {"o:'", "s:x"}},
      {"Quote BACKQUOTE quoted", {"o:'", "o:`", "s:quoted"}},
      {"?\\C-x)", {"o:?\\C-x", "p:)"}},
      {"?(", {"o:?", "p:("}},
      {"?)a", {"o:?", "p:)", "s:a"}},
      {"?a?b", {"o:?a", "o:?b"}},
      {"?\\123)", {"o:?\\123", "p:)"}},
      {"\\x41", {"o:\\x", "s:41"}},
      {"?\\a\\\\b", {"o:?\\a\\\\", "s:b"}},
      {"?\\^M", {"o:?\\^", "s:M"}},
      {"\"a\\\"b\" c", {"q:", "s:c"}},    // escaped quote inside
      {"\"a\\\\\" c", {"q:", "s:c"}},     // two backslashes end at the quote
      {"\"a\\\\\\\"b\" c", {"q:", "s:c"}},  // three: the quote is escaped
      {"#'f", {"o:#'", "s:f"}},
      {"#\\( x", {"o:#\\(", "s:x"}},
      {"#x", {"o:#", "s:x"}},
      {",@x ,y `z", {"o:,@", "s:x", "o:,", "s:y", "o:`", "s:z"}},
      {"a\\(b c", {"s:a\\(b", "s:c"}},
      {"x'y;c\nz", {"s:x", "o:'", "s:y", "s:z"}},
      {"foo\tbar\x0b" "baz", {"s:foo", "s:bar", "s:baz"}},
      {"#| a #| b |# c |# x", {"s:x"}},
      {"#|#| x |# |# y", {"s:y"}},
      {"#|#", {}},
      {"#||# x", {"s:x"}},
      {"a\x80" "b", {"s:a", "s:b"}},
      {"a\x1a", {"s:a"}},
      {"a\x1a" "b", {"s:a", "s:b"}},
      {"a\xff" "b", {"s:a", "s:b"}},
  };
  // Each case scans its own temporary file, so no state passes from one case to the next.
  for (const auto& c : cases) {
    EXPECT_EQ(scanText(c.text).tokens, c.tokens) << "text: " << c.text;
  }
  // A NUL inside the text.
  EXPECT_EQ(scanText(std::string("a\0b", 3)).tokens, (std::vector<std::string>{"s:a", "s:b"}));
}

// In depth mode the "(" inside the string is skipped. The final extra ')' brings the depth to -1
// and prints nothing.
TEST(ScannerTokens, DepthTokensSkipStringsAndFollowParentheses) {
  Scanned s = scanText("(a \"x(\" (b)) )", true);
  EXPECT_EQ(s.tokens, (std::vector<std::string>{"p:(", "s:a", "p:(", "s:b", "p:)", "p:)", "p:)"}));
  EXPECT_EQ(s.depth, -1);  // an extra ')' goes below zero, silently
  EXPECT_EQ(s.screen, "");
}

struct CountCase {
  const char* name;
  std::string text;
  std::uint32_t lines, loc, comments;
};

// The line count includes the last line even when it is empty, so "(a)\n(b)\n" gives 3 lines with
// 2 of code. A lone CR and a CR LF each end one line, so "a\rb\r\nc" gives 3.
TEST(ScannerCounts, LinesLocAndCommentBytes) {
  const CountCase cases[] = {
      {"newline at end", "(a)\n(b)\n", 3, 2, 0},
      {"no newline at end", "(a)", 1, 1, 0},
      {"empty lines", "\n\n", 3, 0, 0},
      {"pushed-back newlines", "a\nb\n", 3, 2, 0},
      {"comment and string lines", "; c\n\"s\"\n)\n", 4, 1, 3},
      {"comment after code", "x ; abc\n", 2, 1, 5},
      {"comment at end of file", ";x", 1, 0, 2},
      {"lone and paired CR", "a\rb\r\nc", 3, 3, 0},
      {"CR at end", "a\r", 2, 1, 0},
      {"string across lines", "\"a\nb\" x", 2, 1, 0},
      {"nested block comment", "#| a #| b |# c |#", 1, 0, 18},
      {"CR LF inside block comment", "#|a\r\nb|#\nx", 3, 1, 9},
      {"unterminated #|#", "#|#", 1, 0, 3},
  };
  for (const auto& c : cases) {
    Scanned s = scanText(c.text);
    EXPECT_EQ(s.lines, c.lines) << c.name;
    EXPECT_EQ(s.loc, c.loc) << c.name;
    EXPECT_EQ(s.comments, c.comments) << c.name;
  }
}

struct DiagnosticCase {
  const char* name;
  std::string text;
  std::vector<std::string> options;  // set on the run before scanning
  std::string message;
  int expected;  // occurrences over both passes
};

// Expected counts are over both passes. Character warnings appear once, while comment, EOF and
// string errors repeat in each pass. A count of 0 uses a short substring to prove that no such
// message appears at all.
TEST(ScannerDiagnostics, CharacterAndCommentMessages) {
  const DiagnosticCase cases[] = {
      {"final ^Z is silent", "(a)\x1a", {}, "0x1a", 0},
      {"^Z inside", "(a)\x1a(b)", {}, "warning: unexpected character '0x1a' (^Z) not at EOF\n", 1},
      {"^Z inside, level 1", "(a)\x1a(b)", {"W1"}, "0x1a", 0},
      {"NUL", std::string("a\0b", 3), {}, "warning: unexpected character '0x00' (EOS) found\n", 1},
      {"0xFF inside", "a\xff", {}, "warning: unknown/illegal character '0xff' (-1, not at EOF)\n", 1},
      {"tab without -tabwarn", "\ta", {}, "0x09", 0},
      {"tab with -tabwarn", "\ta", {"tabwarn"}, "warning: tabulator character '0x09' found\n", 1},
      {"high byte without -charwarn", "a\xe9", {}, "0xe9", 0},
      {"high byte with -charwarn", "a\xe9", {"charwarn"}, "warning: unknown/illegal character '0xe9'\n", 1},
      {"control byte with -charwarn", "a\x01", {"charwarn"}, "warning: unknown/illegal character '0x01'\n", 1},
      {"nested comment", "\n#| #|\n |# |#", {}, "(2): warning: nested comment (starting at line 2)\n", 2},
      {"nested comment, level 0", "#| #| |# |#", {"W0"}, "nested", 0},
      {"unterminated comment", "(a)\n#| x\n", {}, "(3): warning: unexpected EOF - unterminated comment (starting at line 2)\n", 2},
      {"unterminated string", "(a \"abc\n", {}, "(2): error: unexpected newline - file scan stopped\n", 2},
      {"unterminated string, level 0", "(a \"abc\n", {"W0"}, "file scan stopped", 0},
      {"open parenthesis", "(a\n", {}, "(2): warning: unexpected EOF - unbalanced parentheses\n", 2},
      {"extra parenthesis", "(a))\n", {}, "unbalanced", 0},
  };
  for (const auto& c : cases) {
    LispRun r;
    for (const auto& o : c.options) {
      if (o == "W0") r.run.opt.warningMask = 0;
      if (o == "W1") r.run.opt.warningMask = 1;
      if (o == "tabwarn") r.run.opt.tabWarn = true;
      if (o == "charwarn") r.run.opt.charWarn = true;
    }
    r.analyse("t.lsp", c.text);
    EXPECT_EQ(r.count(c.message), c.expected) << c.name << "\n" << r.host.screenText;
  }
}

TEST(ScannerDiagnostics, MessageCarriesPathNameAndLine) {
  LispRun r;
  std::string path = r.file("dir/x.lsp", "(a)\n\n\x1a(b)");
  r.analyse({path});
  EXPECT_NE(r.host.screenText.find(path + "(3): warning: unexpected character '0x1a' (^Z) not at EOF\n"),
            std::string::npos)
      << r.host.screenText;
}

// With ignoreOverflow the token keeps 3999 characters. Each of the 4005 - 3999 = 6 dropped
// characters gives one warning, and the scan goes on to b.
TEST(ScannerOverflow, IgnoflowDropsCharactersWithOneWarningEach) {
  LispRun r;
  r.run.opt.ignoreOverflow = true;
  std::string path = r.file("t.lsp", std::string(4005, 'a') + " b");
  FileRec* f = r.run.tables.findFile(path);
  lisp::Scanner sc(r.run, f, path, true);
  int err = 0;
  ASSERT_TRUE(sc.open(path, err));
  r.run.scanPos = &sc.where();
  ASSERT_EQ(sc.readToken(), 1);
  EXPECT_EQ(sc.token(), std::string(3999, 'a'));
  ASSERT_EQ(sc.readToken(), 1);
  EXPECT_EQ(sc.token(), "b");  // scanning went on
  r.run.scanPos = nullptr;
  EXPECT_EQ(r.count("warning: internal buffer overflow\n"), 6);
}

// Without ignoreOverflow the error stops bad.lsp in each pass and leaves it without marks or
// metrics. good.lsp is still analysed, and f, entered before the long token, still resolves g's
// call.
TEST(ScannerOverflow, WithoutIgnoflowTheFileStopsAndTheRunGoesOn) {
  LispRun r;
  r.run.opt.warningMask = 0;  // the overflow error is shown at every level
  std::string bad = r.file("bad.lsp", "(defun f () (g))\n(x " + std::string(5000, 'q') + ")\n");
  std::string good = r.file("good.lsp", "(defun g () (f))\n");
  r.analyse({bad, good});
  EXPECT_EQ(r.count("error: internal buffer overflow\n"), 2);
  FileRec* b = r.record(bad);
  EXPECT_EQ(b->flags & (kFilePass1 | kFilePass2), 0u);  // no marks, no metrics
  EXPECT_EQ(b->lines, 0u);
  EXPECT_EQ(r.record(good)->flags & (kFilePass1 | kFilePass2), kFilePass1 | kFilePass2);
  EXPECT_EQ(r.calls("g"), std::vector<std::string>{"f"});
  EXPECT_EQ(r.run.scanPos, nullptr);
}

TEST(ScannerProgress, ReportsFileLineAndPercentage) {
  LispRun r;
  std::string text;
  for (int i = 0; i < 40; ++i) text += "(a)\n";  // 160 bytes
  std::string path = r.file("p.lsp", text);
  processFile(r.run, path, 1);
  const auto& reps = r.host.progressReports;
  ASSERT_FALSE(reps.empty());
  EXPECT_EQ(reps.front().file, path);
  bool sawLine20 = false;
  for (const auto& p : reps) {
    EXPECT_EQ(p.file, path);
    EXPECT_LE(p.percent, 100u);
    if (p.line == 20) {
      sawLine20 = true;
      EXPECT_EQ(p.percent, 47u);  // 76 of 160 bytes read at the 19th newline
    }
  }
  EXPECT_TRUE(sawLine20);
  EXPECT_EQ(reps.back().line, 41u);
  EXPECT_EQ(reps.back().percent, 100u);
}

// A position just after a word still finds it. The blank in "( a)" finds nothing, and a position
// past the end of "x" gives "x".
TEST(NameAtPosition, FindsTheWordAroundThePosition) {
  EXPECT_EQ(lisp::nameAtPosition("(foo-bar baz)", 3), "foo-bar");
  EXPECT_EQ(lisp::nameAtPosition("(foo-bar baz)", 1), "foo-bar");
  EXPECT_EQ(lisp::nameAtPosition("(foo-bar baz)", 8), "foo-bar");  // just after the word
  EXPECT_EQ(lisp::nameAtPosition("(foo-bar baz)", 12), "baz");
  EXPECT_EQ(lisp::nameAtPosition("( a)", 1), "");
  EXPECT_EQ(lisp::nameAtPosition("x", 99), "x");
  EXPECT_EQ(lisp::nameAtPosition("", 0), "");
}

TEST(NameAtPosition, FindDefinitionLooksTheNameUp) {
  LispRun r;
  std::string path = r.file("d.lsp", "\n(defun alpha () (beta))\n(defun beta () 1)\n");
  r.analyse({path});
  auto loc = findDefinitionAt(r.run.tables, "  (beta x)", 4);
  ASSERT_TRUE(loc);
  EXPECT_EQ(loc->entry->name, "beta");
  EXPECT_EQ(loc->file, path);
  EXPECT_EQ(loc->line, 3u);
  EXPECT_FALSE(findDefinitionAt(r.run.tables, "(gamma)", 2));
  EXPECT_FALSE(findDefinitionAt(r.run.tables, "(  )", 2));
}

}  // namespace
}  // namespace kvd::test
