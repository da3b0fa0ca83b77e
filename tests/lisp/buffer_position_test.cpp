// The scanner reads most tokens straight from its read buffer and takes the
// rest, and every token that reaches the buffer's end, the byte-by-byte way.
// Moving a text across the buffer's end byte by byte must not change a token,
// a count, a read position or a definition's metrics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

#include "lisp/lisp_support.h"

namespace kvd::test {
namespace {

// Every kind of token and comment, with line ends inside strings, held
// delimiters after symbols, a symbol longer than a block and a CR LF line.
const char kSnippet[] =
    "(defun walk (tree &optional (depth 0))\n"
    "  \"Walk the TREE.\nSecond line with \\\"quotes\\\" and a \\\\ backslash.\"\n"
    "  (let ((x 'leaf) (y `(a ,b ,@c)) (z ?a) (w ?( )) (v ?\\C-x) (u #'walk))\n"
    "    (when (consp tree)  ; a comment (with parens)\n"
    "      #| a block\n  comment |# (walk (car tree) (1+ depth))\n"
    "\t(if (quote x) (backquote y) #t)\r\n"
    "      (cond ((eq x #\\a) (list x\"s\"y;c\n"
    "              ))\n"
    "            (a\\ b 'c)\n"
    "            (this-is-a-rather-long-symbol-name-that-spans-more-than-one-block-of-sixty-four-bytes x))\n"
    "      (helper))))\n"
    "(defun helper () (walk nil))\n"
    "(defmacro m (&rest body) `(progn ,@body))\n";

struct Trace {
  std::vector<std::string> tokens;  // kind:text@line/read position
  std::uint32_t lines = 0, loc = 0, comments = 0;
};

// Tokens of `text` after a first line of `pad` comment bytes; read positions
// and lines are given relative to the snippet.
Trace trace(const std::string& text, std::size_t pad, bool depthTokens) {
  LispRun r;
  const std::string prefix = pad ? ";" + std::string(pad - 1, '-') + "\n" : "";
  const std::string path = r.file("t.lsp", prefix + text);
  lisp::Scanner sc(r.run, r.run.tables.findFile(path), path, true);
  int err = 0;
  EXPECT_TRUE(sc.open(path, err));
  r.run.scanPos = &sc.where();
  const std::uint32_t lineBase = pad ? 1 : 0;
  Trace t;
  while ((depthTokens ? sc.readDepthToken() : sc.readToken()) > 0)
    t.tokens.push_back(describe(sc) + "@" + std::to_string(sc.line() - lineBase) + "/" +
                       std::to_string(sc.readPos() - prefix.size()) + "/" + std::to_string(sc.depth()));
  sc.finishCounts();
  r.run.scanPos = nullptr;
  t.lines = sc.line() - lineBase;
  t.loc = sc.loc();
  t.comments = sc.commentBytes() - static_cast<std::uint32_t>(pad);
  return t;
}

// Pads that put every byte of the snippet at the end of the first 64 KB read.
std::vector<std::size_t> padsAcrossTheBufferEnd() {
  std::vector<std::size_t> pads;
  const std::size_t block = 64 * 1024, size = sizeof kSnippet - 1;
  for (std::size_t p = block - size - 2; p <= block + 1; ++p) pads.push_back(p);
  return pads;
}

TEST(BufferPosition, TokensCountsAndReadPositionsDoNotDependOnWhereTheBufferEnds) {
  for (bool depthTokens : {false, true}) {
    const Trace base = trace(kSnippet, 0, depthTokens);
    ASSERT_GT(base.tokens.size(), 100u);
    EXPECT_EQ(base.lines, 1 + std::count(std::begin(kSnippet), std::end(kSnippet), '\n'));
    for (std::size_t pad : padsAcrossTheBufferEnd()) {
      const Trace t = trace(kSnippet, pad, depthTokens);
      ASSERT_EQ(t.tokens, base.tokens) << "pad " << pad;
      ASSERT_EQ(t.lines, base.lines) << "pad " << pad;
      ASSERT_EQ(t.loc, base.loc) << "pad " << pad;  // the comment line holds no code
      ASSERT_EQ(t.comments, base.comments) << "pad " << pad;
    }
  }
}

// Every definition with its metrics and calls, after both passes.
std::string analysis(const std::string& text, std::size_t pad, const std::vector<std::string>& names) {
  LispRun r;
  r.run.opt.lambda = true;
  const std::string prefix = pad ? ";" + std::string(pad - 1, '-') + "\n" : "";
  r.analyse("t.lsp", prefix + text);
  std::string out;
  for (const std::string& n : names) {
    NameEntry* e = r.entry(n);
    if (!e) {
      out += n + " missing\n";
      continue;
    }
    const Item* it = e->item;
    out += n + " line " + std::to_string(it->line - (pad ? 1 : 0)) + " lines " + std::to_string(it->lines) +
           " bytes " + std::to_string(it->bytes) + " comments " + std::to_string(it->commentBytes) + " controls " +
           std::to_string(it->controlCount) + " calls";
    for (const CallRec& c : it->calls) out += " " + c.callee->name + ":" + std::to_string(c.line - (pad ? 1 : 0));
    out += "\n";
  }
  FileRec* f = r.run.tables.files().empty() ? nullptr : r.run.tables.files().front().get();
  if (f) out += "file lines " + std::to_string(f->lines) + " loc " + std::to_string(f->loc) + "\n";
  return out;
}

TEST(BufferPosition, DefinitionMetricsDoNotDependOnWhereTheBufferEnds) {
  const std::vector<std::string> names{"walk", "helper", "m", "lambda [1]"};
  const std::string text = std::string(kSnippet) + "(defun late (f) (mapcar (lambda (x) (walk x)) f))\n";
  const std::string base = analysis(text, 0, names);
  // Bytes run from behind the name's blank to the closing parenthesis;
  // control statements: when, if, cond.
  EXPECT_EQ(base,
            "walk line 1 lines 12 bytes 505 comments 51 controls 3 calls walk:4 walk:7 helper:13\n"
            "helper line 14 lines 1 bytes 14 comments 0 controls 0 calls walk:14\n"
            "m line 15 lines 1 bytes 29 comments 0 controls 0 calls\n"
            "lambda [1] line 16 lines 1 bytes 13 comments 0 controls 0 calls walk:16\n"
            "file lines 17 loc 13\n");
  for (std::size_t pad : padsAcrossTheBufferEnd()) {
    std::string shifted = analysis(text, pad, names);
    // The prefix line adds one line and one line of no code to the file.
    const std::size_t at = shifted.find("file lines ");
    ASSERT_NE(at, std::string::npos);
    shifted.erase(at);
    ASSERT_EQ(shifted, base.substr(0, base.find("file lines "))) << "pad " << pad;
  }
}

// Forms skipped up to the top level in blocks keep the rule that a quote
// passes the token after it unseen, the words quote and backquote included,
// whatever the case.
TEST(SkippedForms, QuotesPassTheNextTokenInBlocksAsOneByOne) {
  struct Case {
    const char* form;
    bool laterDefinitionFound;
  };
  const Case cases[] = {
      {"(setq x '(a b))", true},
      {"(setq x ')", false},  // the quote takes ')' and the next '(' opens a form
      {"(setq x quote)", false},
      {"(setq x QUOTE)", false},
      {"(setq x BackQuote)", false},
      {"(setq x quotes)", true},
      {"(setq x (quote))", true},
      {"(setq x 'quote)", true},
  };
  // Long plain lines before and after, so that the form is read in blocks.
  const std::string plain = "(setq plain-variable-number-one (list alpha beta gamma delta epsilon zeta eta))\n";
  for (const Case& c : cases) {
    LispRun r;
    r.analyse("q.lsp", plain + c.form + "\n(defun later () (first))\n" + plain + plain);
    EXPECT_EQ(r.entry("later") != nullptr, c.laterDefinitionFound) << c.form;
  }
}

}  // namespace
}  // namespace kvd::test

namespace kvd::test {
namespace {

// A body long enough to be read in blocks: quoted symbols and lists are
// passed unseen (no calls, no control statements, no lambda), everything
// after them counts.
TEST(BlockReading, QuotedSymbolsAndListsInBodies) {
  LispRun r;
  r.run.opt.lambda = true;
  r.analyse("b.lsp",
            "(defun g () 1)\n(defun h () 2)\n"
            "(defun f (x)\n"
            "  (when x (g) 'g `h '(g h) (if 'h (h) (g)) 'if `(when ,x))\n"
            "  (list 'lambda (lambda (y) (h y)) 'when (cond (x (g)))))\n"
            ";; padding so that the last form is read in blocks too ----------------------------\n");
  EXPECT_EQ(r.calls("f"), (std::vector<std::string>{"g", "h", "g", "g"}));  // h of the lambda is its own
  EXPECT_EQ(r.calls("lambda [1]"), std::vector<std::string>{"h"});
  EXPECT_EQ(r.entry("f")->item->controlCount, 3u);  // when, if, cond
}

}  // namespace
}  // namespace kvd::test

namespace kvd::test {
namespace {

// Tokens that take the bytes behind them, commas and quoted lists in bodies:
// the calls and control statements of `f` are the same whether its body is
// read in blocks or token by token across the buffer's end.
TEST(BlockReading, OtherTokensAndQuotedListsInBodies) {
  struct Case {
    const char* body;
    const char* facts;  // calls of f in order, then its control statements
  };
  const Case cases[] = {
      {"(list ?; (g) ?\" (h) ?a?b (g))", "g h g / 0"},  // no comment, no string
      {"(mapcar #'g (list 'h #'h))", "g h / 0"},        // #' is no quote
      {"(list #\\( (g) #\\) (h) #\\; (g))", "g h g / 0"},  // no parentheses, no comment
      {"`(a ,(g) ,@(h)) (h) (list ,g ,@h)", "h g h / 0"},
      {"'(quote (g)) (h) `(backquote ,(g)) (g)", "h g / 0"},
      {"(list '(a b) g '(when (if x)) (when h (g)))", "g h g / 1"},
      {"'(lambda () (g)) (lambda (y) (h y)) (g)", "g / 0"},  // the lambda's call is its own
      {"(if ## (g) #t) (list ?( (h)) (g))", "g h g / 1"},
      // In a quoted list a quote is a plain token, and "?)" ends the list.
      {"(list '(a ') (g)) '(b ?) (h) (g))", "g h g / 0"},
  };
  auto facts = [](const std::string& body, std::size_t pad) {
    LispRun r;
    r.run.opt.lambda = true;
    const std::string prefix = pad ? ";" + std::string(pad - 1, '-') + "\n" : "";
    r.analyse("o.lsp", prefix + "(defun g () 1)\n(defun h () 2)\n(defun f (x)\n  " + body + ")\n");
    std::string out;
    for (const std::string& c : r.calls("f")) out += c + " ";
    NameEntry* f = r.entry("f");
    return out + "/ " + (f ? std::to_string(f->item->controlCount) : std::string("missing"));
  };
  for (const Case& c : cases) {
    const std::string body = c.body;
    // The body padded to more than a block, read from the start of the buffer.
    const std::string padded = body + " ; " + std::string(80, '-') + "\n ";
    EXPECT_EQ(facts(padded, 0), c.facts) << c.body;
    const std::size_t size = padded.size() + 64, block = 64 * 1024;
    for (std::size_t pad = block - size; pad <= block; pad += 3)
      ASSERT_EQ(facts(padded, pad), c.facts) << c.body << " pad " << pad;
  }
}

}  // namespace
}  // namespace kvd::test

namespace kvd::test {
namespace {

#if defined(KVD_WIDE_CLASSES)
// The block classes come from AVX2 where the processor has it: they must
// be those of the SSE2 classification for every byte value in any place.
TEST(BlockClasses, WideClassificationEqualsTheNarrowOne) {
  if (!lisp::detail::wideClassesAvailable()) GTEST_SKIP() << "no AVX2 here";
  constexpr std::size_t kBlocks = 64;
  std::vector<unsigned char> bytes(kBlocks * 64);
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    x = x * 1103515245u + 12345u;
    // Every byte value, and runs of the bytes that matter most.
    bytes[i] = i < 256 ? static_cast<unsigned char>(i) : static_cast<unsigned char>("(a'`,#?\"\\; \t\n\v\fqB)\x7f\x80"[(x >> 16) % 21]);
  }
  for (int options = 0; options < 8; ++options) {
    const lisp::detail::ClassOptions o{(options & 1) != 0, (options & 2) != 0, (options & 4) != 0};
    std::vector<lisp::detail::BlockMasks> narrow(kBlocks), wide(kBlocks);
    lisp::detail::classifyBlocksSse2(bytes.data(), narrow.data(), kBlocks, o);
    lisp::detail::classifyBlocksAvx2(bytes.data(), wide.data(), kBlocks, o);
    for (std::size_t b = 0; b < kBlocks; ++b) {
      // The classes are the structure's 64-bit fields, in order.
      constexpr std::size_t kClasses = sizeof(lisp::detail::BlockMasks) / 8;
      std::uint64_t n[kClasses], w[kClasses];
      std::memcpy(n, &narrow[b], sizeof n);
      std::memcpy(w, &wide[b], sizeof w);
      for (std::size_t k = 0; k < kClasses; ++k)
        ASSERT_EQ(w[k], n[k]) << "block " << b << " class " << k << " options " << options;
    }
  }
}
#endif

}  // namespace
}  // namespace kvd::test

namespace kvd::test {
namespace {

// Strings and comments longer than a block, with escapes and line feeds, at
// every alignment to the 64-byte blocks: the same metrics and calls.
TEST(BlockReading, LongStringsAndCommentsAtEveryAlignment) {
  const std::string body =
      "(defun f ()\n"
      "  \"A doc string that runs over more than one block of the scan, with \\\"(g)\\\" quoted,\n"
      "a backslash \\\\ and an escaped line end \\\n"
      "and (g) that is no call either.\"\n"
      "  ; a comment longer than a block of sixty-four bytes, with (g) and \"quotes\n"
      "  (h) \"short\" (g))\n"
      "(defun g () 1)\n(defun h () 2)\n";
  auto facts = [&](std::size_t shift) {
    LispRun r;
    const std::string prefix = shift ? ";" + std::string(shift - 1, '-') + "\n" : "";
    r.analyse("s.lsp", prefix + body);
    const Item* it = r.entry("f")->item;
    std::string out = "lines " + std::to_string(it->lines) + " bytes " + std::to_string(it->bytes) + " comments " +
                      std::to_string(it->commentBytes) + " calls";
    for (const std::string& c : r.calls("f")) out += " " + c;
    const FileRec* file = r.run.tables.files().front().get();
    return out + " loc " + std::to_string(file->loc) + " comment bytes " +
           std::to_string(file->commentBytes - shift);
  };
  // Lines 1 to 6; bytes from "()" to the last ')'; the comment is 73 bytes
  // from ';'; lines holding only string text are no code (lines 1, 6, 7
  // and 8 are).
  const std::string expected = facts(0);
  EXPECT_EQ(expected, "lines 5 bytes 256 comments 73 calls h g loc 4 comment bytes 73");
  for (std::size_t shift = 1; shift <= 65; ++shift) ASSERT_EQ(facts(shift), expected) << "shift " << shift;
  // An escape at every place around the end of the string's first 64 bytes:
  // a quoted quote keeps the string open, a quoted backslash does not.
  struct Escape {
    const char* text;
    const char* rest;
    std::vector<std::string> calls;
  };
  const Escape escapes[] = {{"\\\"", " (g) \" (h)", {"h"}}, {"\\\\", "\" (g) (h)", {"g", "h"}}};
  for (std::size_t at = 56; at <= 72; ++at) {
    for (const Escape& e : escapes) {
      LispRun r;
      r.analyse("e.lsp", "(defun f ()\n  \"" + std::string(at, 'x') + e.text + e.rest + ")\n(defun g () 1)\n(defun h () 2)\n" +
                             std::string(100, ';') + "\n");
      EXPECT_EQ(r.calls("f"), e.calls) << at << " " << e.text;
    }
    // A comment whose line ends about a block behind its ';'.
    LispRun r;
    r.analyse("c.lsp", "(defun f ()\n  ;" + std::string(at, '-') + "\n  (g))\n(defun g () 1)\n" + std::string(100, ';') + "\n");
    EXPECT_EQ(r.calls("f"), std::vector<std::string>{"g"}) << at;
    EXPECT_EQ(r.entry("f")->item->lines, 2u) << at;
  }
}

}  // namespace
}  // namespace kvd::test

namespace kvd::test {
namespace {

// Bytes read as a blank (UTF-8, control bytes, NUL, 0xFF) inside strings and
// comments: the block path takes them where they are not reported, and the
// results and reports are those of the byte-by-byte path.
TEST(BlockReading, OddBytesInStringsAndComments) {
  // Bytes reported only with -charwarn apart from NUL and 0xFF, which are
  // reported in any first scan.
  const std::string text = std::string("(defun f ()\n  \"na\xC3\xAFve \x01 text (g)\" \"") + '\0' + " \xFF\"\n" +
                           "  ; caf\xC3\xA9 \x02 comment (g)\n  ; " + '\0' + "\xFF\n  (h))\n(defun g () 1)\n(defun h () 2)\n";
  for (bool charWarn : {false, true}) {
    auto facts = [&](std::size_t pad) {
      LispRun r;
      r.run.opt.charWarn = charWarn;
      r.run.opt.warningMask = 0xF;  // every level
      const std::string prefix = pad ? ";" + std::string(pad - 1, '-') + "\n" : "";
      r.analyse("o.lsp", prefix + text + std::string(100, ';') + "\n");
      const Item* it = r.entry("f")->item;
      std::string out = "lines " + std::to_string(it->lines) + " bytes " + std::to_string(it->bytes) + " comments " +
                        std::to_string(it->commentBytes) + " calls";
      for (const std::string& c : r.calls("f")) out += " " + c;
      // The reports with their lines, relative to the text.
      for (std::size_t at = r.host.screenText.find("o.lsp("); at != std::string::npos;
           at = r.host.screenText.find("o.lsp(", at + 1))
        out += " | " + std::to_string(std::stoul(r.host.screenText.substr(at + 6)) - (pad ? 1 : 0)) + ":" +
               r.host.screenText.substr(r.host.screenText.find(':', at + 6) + 2,
                                        r.host.screenText.find('\n', at) - r.host.screenText.find(':', at + 6) - 2);
      return out;
    };
    const std::string base = facts(0);
    // Every odd byte is reported with -charwarn; NUL and 0xFF always.
    const std::size_t reports = std::count(base.begin(), base.end(), '|');
    EXPECT_EQ(reports, charWarn ? 10u : 4u) << base;
    EXPECT_EQ(base.substr(0, base.find(" |")), "lines 4 bytes 68 comments 25 calls h") << base;
    const std::size_t block = 64 * 1024;
    for (std::size_t pad = block - text.size() - 70; pad <= block; pad += 3)
      ASSERT_EQ(facts(pad), base) << "pad " << pad << " charwarn " << charWarn;
  }
}

}  // namespace
}  // namespace kvd::test

namespace kvd::test {
namespace {

#if KVD_BIT_PASSES
// The whole state an analysis leaves: every name with its item, calls and
// callers, the files' metrics and the screen.
std::string tablesDump(LispRun& r) {
  std::string out;
  r.run.tables.forEachEntry([&](NameEntry* e) {
    Item* it = e->item;
    r.run.tables.orderCallers(it);
    out += e->name + " " + std::to_string(e->flags) + " " + std::to_string(it->status) + " " +
           (it->file ? it->file->name : "") + ":" + std::to_string(it->line) + " lines " + std::to_string(it->lines) +
           " bytes " + std::to_string(it->bytes) + " comments " + std::to_string(it->commentBytes) + " controls " +
           std::to_string(it->controlCount) + " calls";
    for (const CallRec& c : it->calls) out += " " + c.callee->name + ":" + std::to_string(c.line);
    out += " callers";
    for (const CallerRec& c : it->callers) out += " " + c.caller->name;
    out += "\n";
  });
  for (const auto& f : r.run.tables.files())
    out += f->name + " size " + std::to_string(f->size) + " lines " + std::to_string(f->lines) + " loc " +
           std::to_string(f->loc) + " comments " + std::to_string(f->commentBytes) + " functions " +
           std::to_string(f->functions) + "\n";
  // Without the name of the temporary directory.
  std::string screen = r.host.screenText;
  const std::string dir = r.dir.path().string();
  for (std::size_t at = screen.find(dir); at != std::string::npos; at = screen.find(dir, at)) screen.replace(at, dir.size(), "DIR");
  return out + screen;
}

// Where the processor has the bit instructions, the passes run with them:
// the analysis must be the one of the portable passes, byte for byte.
TEST(BlockReading, PassesWithBitInstructionsEqualThePortableOnes) {
  if (!lisp::bitInstructionsAvailable()) GTEST_SKIP() << "no bit instructions here";
  // The examples, the snippet and many bodies with every kind of token, long
  // enough to cross the end of the first read.
  std::vector<std::pair<std::string, std::string>> sources;
  for (const char* name : {"lisp/game.lsp", "lisp/macros.lsp", "lisp/parser.lsp", "lisp/text.lsp", "lisp/world.lsp",
                           "scheme/lists.scm", "scheme/stats.scm"}) {
    std::ifstream in(std::string(KVD_EXAMPLES) + "/" + name, std::ios::binary);
    sources.emplace_back(name, std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_FALSE(sources.back().second.empty()) << name;
  }
  const char* bodies[] = {
      "(list ?; (g) ?\" (h) ?a?b (g))", "(mapcar #'g (list 'h #'h))", "(list #\\( (g) #\\) (h) #\\; (g))",
      "`(a ,(g) ,@(h)) (h) (list ,g ,@h)", "'(quote (g)) (h) `(backquote ,(g)) (g)",
      "(list '(a b) g '(when (if x)) (when h (g)))", "'(lambda () (g)) (lambda (y) (h y)) (g)",
      "(if ## (g) #t) (list ?( (h)) (g))", "(list '(a ') (g)) '(b ?) (h) (g)",
      "\"a string (g) with \\\" and\n a line\" ; (h) comment\n (cond ((g) (h)) (t (unless (g) (walk))))"};
  std::string text = kSnippet;
  for (int i = 0; i < 400; ++i)
    text += "(defun f" + std::to_string(i) + " (x)\n  " + bodies[i % std::size(bodies)] + " (f" +
            std::to_string((i * 7) % 400) + " x))\n";
  sources.emplace_back("mixed.lsp", text + "(defun g () 1)\n(defun h () 2)\n");
  auto analysis = [&](bool bitInstructions, bool scheme) {
    LispRun r;
    r.run.lisp = std::make_shared<LispState>();
    r.run.lisp->bitInstructions = bitInstructions;
    r.run.opt.lambda = true;
    r.run.opt.scheme = scheme;
    r.run.opt.defmacro = scheme;
    std::vector<std::string> files;
    for (const auto& [name, content] : sources)
      if ((name.find(".scm") != std::string::npos) == scheme) files.push_back(r.file(name.substr(name.find('/') + 1), content));
    r.analyse(files);
    return tablesDump(r);
  };
  for (bool scheme : {false, true}) {
    const std::string portable = analysis(false, scheme);
    EXPECT_NE(portable.find(" calls "), std::string::npos);
    EXPECT_EQ(analysis(true, scheme), portable) << (scheme ? "Scheme" : "LISP");
  }
}
#endif

}  // namespace
}  // namespace kvd::test
