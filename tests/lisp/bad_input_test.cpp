// Hostile and broken input: every case ends with its diagnostics (or none),
// the run going on with the next file, and no deep recursion.
#include <gtest/gtest.h>

#include "lisp_support.h"

namespace kvd::test {
namespace {

using Names = std::vector<std::string>;

// A definition that calls itself, so a call list of "good" shows the file after a hostile one was
// still analysed.
const char* kGood = "(defun good () (good))\n";

TEST(BadInput, BinaryFileThenAGoodOne) {
  LispRun r;
  // Fill 256 KB from a fixed-seed linear congruential sequence, taking the top byte of each state,
  // so every run sees the same bytes.
  std::string bin(256 * 1024, '\0');
  std::uint32_t x = 12345;
  for (char& c : bin) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  std::string b = r.file("bin.lsp", bin);
  std::string g = r.file("good.lsp", kGood);
  r.analyse({b, g});
  EXPECT_EQ(r.calls("good"), Names{"good"});
  // Both pass flags on the good file show that each pass went on past the binary file.
  EXPECT_EQ(r.record(g)->flags & (kFilePass1 | kFilePass2), kFilePass1 | kFilePass2);
  // Once the analysis ends, no scanner position may be left behind.
  EXPECT_EQ(r.run.scanPos, nullptr);
}

TEST(BadInput, FilesOfNulAndFfBytes) {
  LispRun r;
  std::string nul = r.file("nul.lsp", std::string(20000, '\0'));
  std::string ff = r.file("ff.lsp", std::string(20000, '\xff'));
  r.analyse({nul, ff});
  // Reported in the first pass only, once per byte.
  EXPECT_EQ(r.count("unexpected character '0x00' (EOS) found"), 20000);
  EXPECT_EQ(r.count("unknown/illegal character '0xff' (-1, not at EOF)"), 20000);
  // A file of NUL bytes alone has no line end, so it counts as one line, and that line holds no
  // code.
  EXPECT_EQ(r.record(nul)->lines, 1u);
  EXPECT_EQ(r.record(nul)->loc, 0u);
  EXPECT_EQ(r.record(ff)->size, 20000u);
}

TEST(BadInput, TenMegabyteToken) {
  LispRun r;
  std::string big = r.file("big.lsp", "(defun f () " + std::string(10 * 1024 * 1024, 'x') + ")\n");
  std::string g = r.file("good.lsp", kGood);
  r.analyse({big, g});
  EXPECT_EQ(r.count("error: internal buffer overflow\n"), 2);  // once in each pass
  // Neither pass flag is set, because each pass gives the file up at the overflow.
  EXPECT_EQ(r.record(big)->flags & (kFilePass1 | kFilePass2), 0u);
  EXPECT_EQ(r.calls("good"), Names{"good"});
}

TEST(BadInput, MillionUnmatchedParentheses) {
  LispRun r;
  // The million open parentheses keep f's body open to the end of the file, so the later defun of
  // g sits inside f and defines nothing.
  std::string open = r.file("open.lsp", "(defun f () (g)\n" + std::string(1000000, '(') + "\n(defun g () 1)");
  std::string close = r.file("close.lsp", std::string(1000000, ')') + "\n(defun h () 1)\n");
  r.analyse({open, close});
  EXPECT_EQ(r.count("unexpected EOF - unbalanced parentheses"), 2);  // the open file, each pass
  Item* f = r.entry("f")->item;
  EXPECT_EQ(f->lines, 2u);  // the body runs to the end of the file
  EXPECT_EQ(r.entry("g"), nullptr);
  // After the closing ones the depth stays below zero: nothing is defined.
  EXPECT_EQ(r.entry("h"), nullptr);
  // Both lines count as code, even though neither defines anything.
  EXPECT_EQ(r.record(close)->loc, 2u);
}

TEST(BadInput, TenThousandNestedLambdas) {
  const int n = 10000;
  LispRun r;
  // With lambdas on, each lambda becomes its own entry "lambda [k]", numbered from the outermost:
  // lambda [1] holds only the next lambda, and lambda [10000] holds (g).
  r.run.opt.lambda = true;
  std::string text = "(defun f () (g)\n";
  for (int i = 0; i < n; ++i) text += "(lambda (x) ";
  text += "(g)";
  text += std::string(n, ')');
  text += ")\n(defun g () 1)\n";
  r.analyse("l.lsp", text);
  EXPECT_EQ(r.calls("f"), Names{"g"});
  EXPECT_EQ(r.calls("lambda [1]"), Names{});
  EXPECT_EQ(r.calls("lambda [10000]"), Names{"g"});
  EXPECT_EQ(r.entry("lambda [10001]"), nullptr);
  EXPECT_EQ(r.entry("lambda [1]")->item->lines, 1u);
  EXPECT_EQ(r.entry("f")->item->lines, 1u);
  // f, g and the 10000 lambdas come to n + 2 functions.
  EXPECT_EQ(r.record(r.dir.path().string() + "/l.lsp")->functions, static_cast<std::uint32_t>(n + 2));
}

TEST(BadInput, TenThousandNestedSchemeDefines) {
  const int n = 10000;
  LispRun r;
  r.run.opt.scheme = true;
  std::string text;
  // No define is closed on its own line, so each one nests inside the one before, and all closing
  // parentheses follow on the last line.
  for (int i = 0; i < n; ++i) text += "(define (d" + std::to_string(i) + ") (d0)\n";
  text += std::string(n, ')');
  r.analyse("d.scm", text);
  for (int i : {0, 1, 5000, n - 1}) {
    std::string name = "d" + std::to_string(i);
    ASSERT_NE(r.entry(name), nullptr) << name;
    EXPECT_EQ(r.calls(name), Names{"d0"}) << name;
    // The outer defines span more lines: d0 spans 10000 and d9999 spans 1.
    EXPECT_EQ(r.entry(name)->item->lines, static_cast<std::uint32_t>(n - i)) << name;
  }
  EXPECT_EQ(r.count("warning"), 0);
}

}  // namespace
}  // namespace kvd::test
