// The source scanner: reads one LISP or Scheme source file byte by byte and
// delivers tokens, counting lines, lines of code, comment bytes and the
// parenthesis depth on the way.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "callgraph/items.h"
#include "engine/run.h"
#include "platform/host.h"

namespace kvd {

class Run;

namespace lisp {

namespace detail {
struct BlockMasks;
// What the block classes depend on besides the bytes.
struct ClassOptions {
  bool tabIsBlank = true;  // a tab is a plain blank (not reported)
  // Bytes that are read as one blank character, reported or not: other
  // control bytes and bytes from 0x80 (unless reported), and NUL and 0xFF
  // (unless reported), count as text in strings and comments.
  bool oddBytesAreText = false;
  bool nulAndFfAreText = false;
};
}

// Token kinds.
enum TokenKind : int {
  kTokOther = 1,     // quote characters, '#' forms, character literals, delimiters, ",@", end of file
  kTokSymbol = 2,    // a name
  kTokString = 16,   // a string literal (empty text)
  kTokParen = 32,    // '(' or ')'
  kTokStopped = 64,  // nothing read yet, or the scan of the file stopped
};

// What Scanner::readChar returns at the end of the file. A 0xFF byte inside
// the file is read as a blank, so the value is never ambiguous.
inline constexpr int kEof = 0xFF;
// A token holds at most this many characters.
inline constexpr std::size_t kTokenMax = 3999;

// Thrown when the scan of a file has to stop at once (a token that does not
// fit the token buffer, without -ignoflow). Caught by processFile.
struct ScanStopped {};

// The scan state of one open source file.
class Scanner {
 public:
  // `firstScan`: the file is read for the first time in this run; only then
  // are odd characters reported.
  Scanner(Run& run, FileRec* file, std::string displayName, bool firstScan);
  ~Scanner();
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // Opens the file for reading and takes its size. False with errno's value
  // in `err` when it cannot be opened.
  // Opens a regular file; on failure `err` is the errno value or
  // kNotRegularFile.
  static constexpr int kNotRegularFile = -1;
  bool open(const std::string& path, int& err);

  // One character, after the character rules (kEof at the end).
  int readChar() {
    if (hasPush_) {
      hasPush_ = false;
      // A pushed-back newline had its line accounting taken back.
      return pushed_ == '\n' ? newline() : pushed_;
    }
    if (pos_ < end_) {
      unsigned char c = buf_[pos_];
      if (plain_[c]) {
        ++pos_;
        return c;
      }
    }
    return readCharSlow();
  }
  // Stores `c` as the one pushed-back character; a newline also takes back
  // its line accounting.
  void pushBack(int c);

  // Reads one token: 1, or -1 at the end of the file or when the file's scan
  // stopped. Passes the run's yield point first.
  int readToken() {
    run_.yield();
    // A symbol's end left in the buffer is read now.
    held_ = 0;
    if (!hasPush_ && quickToken()) return 1;
    return readTokenSlow();
  }
  // Reads tokens, skipping strings, and follows the parenthesis depth.
  int readDepthToken() {
    for (;;) {
      if (readToken() < 0) return -1;
      if (kind_ == kTokString || kind_ == kTokStopped) continue;
      if (kind_ == kTokParen) depth_ += tokData_[0] == '(' ? 1 : -1;
      return 1;
    }
  }

  // The quick path: the frequent tokens read straight from the buffer.
  // Blanks and newlines are passed; each parenthesis and each plain symbol
  // (not the words quote and backquote) is offered to `step(kind, text)`
  // with the run's yield point left to it. A parenthesis is taken before it
  // is offered (with the depth followed when TrackDepth is set); a symbol is
  // taken after `step`, unless `step` answers kStopBefore.
  // True when `step` answered kStopAfter; false when the next token is one
  // for readToken (nothing of it taken).
  enum class QuickStep { kNext, kStopAfter, kStopBefore };
  template <bool TrackDepth, class Step>
  bool quickTokens(Step&& step);

  // Takes blanks, line ends, parentheses, plain symbols, the tokens that
  // start with ',' '?' or '#' (block comments aside), quotes with the symbol
  // or list they pass, strings and line comments in blocks of 64 bytes,
  // following the depth, with the same effects as reading them one by one
  // with readDepthToken and passing quoted forms. With PerSymbol each symbol
  // and each other token but a quote is offered to `onToken(kind, text)` in
  // turn (which passes the yield point for it, or answers false to leave it
  // untaken); without it they are only passed, and quoted lists need not end
  // in the block.
  // True when a ')' took the depth below `minDepth` (it is the current
  // token); false when the next token is for the token path, or near the end
  // of the buffer (nothing of it taken).
  template <bool PerSymbol, class OnToken>
  bool simpleTokens(std::int32_t minDepth, OnToken&& onToken);

  std::string_view token() const { return std::string_view(tokData_, len_); }
  int kind() const { return kind_; }
  int depth() const { return depth_; }

  // Counts the last line when it holds code; called once at the end of a pass.
  void finishCounts();

  std::uint32_t line() const { return where_.line; }
  std::uint32_t loc() const { return loc_; }
  std::uint32_t commentBytes() const { return commentBytes_; }
  std::uint32_t size() const { return size_; }
  // Read position of the stream: bytes taken from the file so far (a
  // symbol's end that is held in the buffer counts as taken).
  std::uint64_t readPos() const { return bufStart_ + pos_ + held_; }
  // File record and line of the scan, for diagnostics and new items.
  const ScanPos& where() const { return where_; }
  FileRec* file() const { return where_.file; }

 private:
  // The length of the run of bytes from the read position that `table`
  // marks (plain bytes, `stop1` and `stop2` excepted), within the buffer.
  std::size_t plainRun(const bool* table, char stop1, char stop2) const { return plainRunAt(pos_, table, stop1, stop2); }
  std::size_t plainRunAt(std::size_t from, const bool* table, char stop1, char stop2) const;
  int readCharSlow();
  int readTokenSlow();
  bool quickToken();
  // A line comment from the ';' at p through its line end, or a string from
  // the '"' at p, taken with their counts when they end in the buffer and
  // hold only plain bytes (and line feeds in strings); false otherwise,
  // with nothing taken.
  bool takeQuickComment(std::size_t p);
  bool takeQuickString(std::size_t p);
  // The same with the block classes, for strings and comments that end
  // at least 64 bytes before the end of the buffered bytes.
  bool stringInBlocks(std::size_t p);
  bool commentInBlocks(std::size_t p);
  // Either way.
  bool takeString(std::size_t p) {
#if defined(__SSE2__)
    if (stringInBlocks(p)) return true;
#endif
    return takeQuickString(p);
  }
  bool takeComment(std::size_t p) {
#if defined(__SSE2__)
    if (commentInBlocks(p)) return true;
#endif
    return takeQuickComment(p);
  }
  // The size of the token starting with ' ` , ? or # at p on the quick path
  // (0: the general path reads it); `held`: the byte behind it is held.
  std::size_t otherTokenSize(unsigned char c, std::size_t p, std::uint32_t& held) const;
  // The classes of the 64 bytes from p (at most 64 bytes before the end of
  // the buffered bytes), from the blocks classified so far.
  // (blockAt leaves out the classes for strings and comments, which classAt
  // gives one by one.)
  detail::BlockMasks blockAt(std::size_t p);
  template <std::uint64_t detail::BlockMasks::*Class>
  std::uint64_t classAt(std::size_t p);
  void classifyUpTo(std::size_t blocks);
  int fetch();  // next raw byte, -1 at the end
  void unfetch() { --pos_; }
  bool refill();
  int newline() {
    ++where_.line;
    lastLineWasCode_ = codeOnLine_ != 0;
    loc_ += codeOnLine_ != 0;
    codeOnLine_ = 0;
    if (where_.line % 10 == 0 || readPos() >= nextPercentPos_) reportProgress();
    return '\n';
  }
  void reportProgress();

  void append(int c) {
    if (len_ < kTokenMax)
      tok_[len_++] = static_cast<char>(c);
    else
      overflow();
  }
  void appendRun(const unsigned char* p, std::size_t n);
  void overflow();
  void setToken(std::string_view text, int kind);
  // The words quote and backquote read as the characters ' and `.
  static bool isQuoteWord(std::string_view t);
  void quoteWord();

  int lineComment();
  bool blockComment();
  bool stringLiteral();
  void characterEscape();
  void symbol(int first);
  void skipBlanks();

  Run& run_;
  // The progress report, kept so that the file name is not copied for each.
  ProgressInfo progress_;
  const bool charDiagnostics_;
  int fd_ = -1;

  std::unique_ptr<unsigned char[]> buf_;
  // The classes of the buffer's bytes for the block scans, per aligned
  // 64-byte block: each byte is classified once, however often the scans
  // stop and start again within its block.
  std::unique_ptr<detail::BlockMasks[]> masks_;
  std::size_t masksDone_ = 0;  // blocks classified since the buffer was filled
  detail::ClassOptions classOptions_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::uint64_t bufStart_ = 0;  // file offset of buf_[0]
  bool atEnd_ = false;

  // Bytes that the character rules pass through unchanged and that need no
  // accounting, for the fast paths.
  bool plain_[256] = {};
  bool blockQuiet_[256] = {};   // plain, and neither '#' nor '|'
  bool stringQuiet_[256] = {};  // plain, and neither '"' nor '\\'

  ScanPos where_;
  std::uint32_t size_ = 0;
  std::uint32_t commentBytes_ = 0;
  std::uint32_t loc_ = 0;
  std::uint32_t codeOnLine_ = 0;
  bool lastLineWasCode_ = false;
  int pushed_ = ' ';
  bool hasPush_ = false;
  // 1 while the byte that ended the last symbol is still in the buffer at
  // pos_: it counts as read, as if it had been read and pushed back.
  std::uint32_t held_ = 0;
  // How a byte starts a token on the quick path, and how it ends a symbol.
  unsigned char quickStart_[256] = {};
  unsigned char quickEnd_[256] = {};
  bool holdable_[256] = {};  // plain bytes and the line feed
  std::int32_t depth_ = 0;
  bool inBlockComment_ = false;
  std::uint32_t lastPercent_ = ~0u;
  std::uint64_t nextPercentPos_ = 0;  // first read position of a new percentage

  int kind_ = kTokStopped;
  std::size_t len_ = 0;
  // The token's text: tok_, or the symbol's bytes in the read buffer.
  const char* tokData_ = tok_;
  // Room for a 16-byte block store at any length below the limit.
  char tok_[kTokenMax + 1 + 16] = {};
};

namespace detail {

// Bytes that continue a symbol without any further test: printable, not a
// blank, none of the delimiters ( ) ' ` " ; , and no backslash.
constexpr bool continuesSymbol(unsigned c) {
  return c > 0x20 && c < 0x7F && c != '(' && c != ')' && c != '\'' && c != '`' && c != '"' && c != ';' &&
         c != ',' && c != '\\';
}

#if defined(__SSE2__)
// The bytes of `v` that continue a symbol (continuesSymbol), all 16 at once.
inline __m128i symbolBytes(__m128i v) {
  const auto eq = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  // Printable, blank excluded: 0x21..0x7E (bytes from 0x80 compare negative).
  const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
  __m128i stops = _mm_or_si128(_mm_or_si128(eq('('), eq(')')), _mm_or_si128(eq('\''), eq('`')));
  stops = _mm_or_si128(stops, _mm_or_si128(_mm_or_si128(eq('"'), eq(';')), _mm_or_si128(eq(','), eq('\\'))));
  return _mm_andnot_si128(stops, printable);
}

// The number of leading bytes (0 to 16) of the 16 at `p` that continue a
// symbol.
inline unsigned symbolRun16(const unsigned char* p) {
  const __m128i ok = symbolBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  const unsigned stops = ~static_cast<unsigned>(_mm_movemask_epi8(ok)) & 0xFFFFu;
  return stops ? static_cast<unsigned>(__builtin_ctz(stops)) : 16u;
}
#endif

// The number of leading bytes of the run at `p` that continue a symbol. May
// look up to 15 bytes beyond the run's end.
inline std::size_t symbolRun(const unsigned char* p) {
  std::size_t n = 0;
#if defined(__SSE2__)
  for (;;) {
    const unsigned k = symbolRun16(p + n);
    n += k;
    if (k < 16) return n;
  }
#else
  while (continuesSymbol(p[n])) ++n;
  return n;
#endif
}

// quickStart_ values.
enum : unsigned char {
  kQuickSlow = 0,
  kQuickBlank,
  kQuickNewline,
  kQuickComment,
  kQuickOpen,
  kQuickClose,
  kQuickQuote,
  kQuickComma,
  kQuickChar,
  kQuickHash,
  kQuickString,
  kQuickSymbol
};
// quickEnd_ values.
enum : unsigned char { kEndSlow = 0, kEndTaken, kEndHeld };

// One bit per byte of a 64-byte block, for the classes simpleTokens needs.
struct BlockMasks {
  std::uint64_t symbol = 0;  // continues a symbol
  std::uint64_t blank = 0;   // a blank skipped between tokens
  std::uint64_t newline = 0;
  std::uint64_t open = 0;
  std::uint64_t close = 0;
  std::uint64_t hashOrChar = 0;  // '#' and '?', which start tokens of their own
  std::uint64_t qOrB = 0;        // the first letters of quote and backquote
  std::uint64_t quote = 0;       // ' and `
  std::uint64_t comma = 0;
  std::uint64_t doubleQuote = 0;
  std::uint64_t backslash = 0;
  // Plain bytes and line feeds: what strings and line comments may hold
  // for the quick cases.
  std::uint64_t text = 0;
};

#if defined(__SSE2__)
inline std::uint64_t bits16(__m128i m, unsigned at) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << at;
}

[[gnu::always_inline]] inline BlockMasks classifyBlock(const unsigned char* p, const ClassOptions& o) {
  BlockMasks m;
  const __m128i tab = _mm_set1_epi8(o.tabIsBlank ? '\t' : ' ');
  for (unsigned at = 0; at < 64; at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    auto eq = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const __m128i open = eq('('), close = eq(')');
    m.symbol |= bits16(symbolBytes(v), at);
    m.blank |= bits16(_mm_or_si128(_mm_or_si128(eq(' '), _mm_cmpeq_epi8(v, tab)), _mm_or_si128(eq('\v'), eq('\f'))), at);
    m.newline |= bits16(eq('\n'), at);
    m.open |= bits16(open, at);
    m.close |= bits16(close, at);
    m.hashOrChar |= bits16(_mm_or_si128(eq('#'), eq('?')), at);
    m.quote |= bits16(_mm_or_si128(eq('\''), eq('`')), at);
    m.comma |= bits16(eq(','), at);
    m.doubleQuote |= bits16(eq('"'), at);
    m.backslash |= bits16(eq('\\'), at);
    if (o.oddBytesAreText) {
      // All but the line ends of CR, the end-of-file byte, and the tab, NUL
      // and 0xFF where they are reported.
      __m128i special = _mm_or_si128(eq('\r'), eq(0x1A));
      if (!o.tabIsBlank) special = _mm_or_si128(special, eq('\t'));
      if (!o.nulAndFfAreText) special = _mm_or_si128(special, _mm_or_si128(eq(0), eq(static_cast<char>(0xFF))));
      m.text |= bits16(special, at) ^ (std::uint64_t{0xFFFF} << at);
    } else {
      m.text |= bits16(_mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F))),
                                                 eq('\n')),
                                    _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_or_si128(eq('\v'), eq('\f')))),
                       at);
    }
    const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
    m.qOrB |= bits16(_mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('q')), _mm_cmpeq_epi8(folded, _mm_set1_epi8('b'))), at);
  }
  return m;
}
#endif

#if defined(__SSE2__)
// The classes of `count` blocks of 64 bytes from p, with SSE2, and on
// x86-64 processors that have it with AVX2 (the same classes, 32 bytes at a
// time), chosen at run time.
void classifyBlocksSse2(const unsigned char* p, BlockMasks* out, std::size_t count, const ClassOptions& o);
#if defined(__x86_64__) && defined(__GNUC__)
#define KVD_WIDE_CLASSES 1
void classifyBlocksAvx2(const unsigned char* p, BlockMasks* out, std::size_t count, const ClassOptions& o);
bool wideClassesAvailable();
#endif
#endif

// The bits below bit n.
inline std::uint64_t below(unsigned n) { return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1; }

// The number of bits set, in registers: the baseline instruction set has no
// population count, and the library call would cost more than this.
inline std::int32_t bitCount(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<std::int32_t>((x * 0x0101010101010101ull) >> 56);
}

}  // namespace detail

#if defined(__SSE2__)
template <std::uint64_t detail::BlockMasks::*Class>
inline std::uint64_t Scanner::classAt(std::size_t p) {
  const std::size_t b = p >> 6;
  if (masksDone_ < b + 2) classifyUpTo(b + 2);
  const unsigned o = p & 63;
  const std::uint64_t lo = masks_[b].*Class;
  return o ? lo >> o | masks_[b + 1].*Class << (64 - o) : lo;
}

[[gnu::always_inline]] inline detail::BlockMasks Scanner::blockAt(std::size_t p) {
  using M = detail::BlockMasks;
  M m;
  m.symbol = classAt<&M::symbol>(p);
  m.blank = classAt<&M::blank>(p);
  m.newline = classAt<&M::newline>(p);
  m.open = classAt<&M::open>(p);
  m.close = classAt<&M::close>(p);
  m.hashOrChar = classAt<&M::hashOrChar>(p);
  m.qOrB = classAt<&M::qOrB>(p);
  m.quote = classAt<&M::quote>(p);
  m.comma = classAt<&M::comma>(p);
  return m;
}
#endif

inline bool Scanner::takeQuickComment(std::size_t p) {
  const std::size_t q = p + 1 + plainRunAt(p + 1, plain_, 0x7F, 0x7F);
  if (buf_[q] != '\n') return false;  // an odd byte or the buffer's end
  commentBytes_ += static_cast<std::uint32_t>(q - p);
  pos_ = q + 1;
  held_ = 0;
  newline();
  return true;
}

inline bool Scanner::takeQuickString(std::size_t p) {
  const unsigned char* const buf = buf_.get();
  std::size_t q = p + 1;
  std::uint32_t lineFeeds = 0;
  bool escaped = false;
  for (;;) {
    const std::size_t n = plainRunAt(q, stringQuiet_, '"', '\\');
    if (n) {
      q += n;
      escaped = false;
    }
    const unsigned char b = buf[q];
    if (b == '"') {
      if (!escaped) break;
      escaped = false;
    } else if (b == '\\') {
      escaped = !escaped;
    } else if (b == '\n') {
      escaped = false;
      ++lineFeeds;
    } else {
      return false;  // an odd byte or the buffer's end
    }
    ++q;
  }
  held_ = 0;
  for (std::size_t nl = p + 1; lineFeeds != 0; ++nl) {
    if (buf[nl] != '\n') continue;
    pos_ = nl + 1;  // the progress report reads the position
    newline();
    --lineFeeds;
  }
  pos_ = q + 1;
  return true;
}

#if defined(__SSE2__)
inline bool Scanner::stringInBlocks(std::size_t p) {
  using detail::below;
  using M = detail::BlockMasks;
  // The closing '"' is the first one not escaped by a backslash; every byte
  // up to it must be text. Nothing is taken before it is found.
  std::size_t base = p;
  unsigned from = 1;  // the first bit of the block still to look at
  std::size_t close = 0;
  while (close == 0) {
    if (end_ - base < 64) return false;
    const std::uint64_t quotes = classAt<&M::doubleQuote>(base), backslashes = classAt<&M::backslash>(base);
    unsigned at = from;
    for (;;) {
      const std::uint64_t next = at < 64 ? (quotes | backslashes) & ~below(at) : 0;
      if (!next) break;
      at = static_cast<unsigned>(std::countr_zero(next));
      if (!((backslashes >> at) & 1)) {
        close = base + at;
        break;
      }
      at += 2;  // the escaped byte, whatever it is
    }
    const unsigned last = close ? static_cast<unsigned>(close - base) : 63;
    if (below(last + 1) & ~below(from) & ~classAt<&M::text>(base)) return false;
    base += 64;
    from = at > 64 ? at - 64 : 0;  // an escaped byte may open the next block
  }
  held_ = 0;
  for (base = p; base <= close; base += 64) {
    const std::uint64_t inString = below(static_cast<unsigned>(std::min<std::size_t>(close - base, 63)) + 1);
    for (std::uint64_t nl = classAt<&M::newline>(base) & inString; nl; nl &= nl - 1) {
      pos_ = base + static_cast<unsigned>(std::countr_zero(nl)) + 1;  // the progress report reads the position
      newline();
    }
  }
  pos_ = close + 1;
  return true;
}

inline bool Scanner::commentInBlocks(std::size_t p) {
  using detail::below;
  using M = detail::BlockMasks;
  for (std::size_t base = p;; base += 64) {
    if (end_ - base < 64) return false;
    const std::uint64_t ends = classAt<&M::newline>(base) & ~std::uint64_t{base == p};  // the ';' is no line end
    const unsigned end = ends ? static_cast<unsigned>(std::countr_zero(ends)) : 64;
    if (below(end) & ~classAt<&M::text>(base)) return false;
    if (end == 64) continue;
    commentBytes_ += static_cast<std::uint32_t>(base + end - p);
    pos_ = base + end + 1;
    held_ = 0;
    newline();
    return true;
  }
}
#endif

template <bool PerSymbol, class OnToken>
bool Scanner::simpleTokens(std::int32_t minDepth, OnToken&& onToken) {
#if defined(__SSE2__)
  using detail::below;
  if (hasPush_) return false;
  const unsigned char* const buf = buf_.get();
  std::size_t p = pos_;
  for (;;) {
    if (end_ - p < 64) break;
    const detail::BlockMasks m = blockAt(p);
    // p is never inside a token. The tokens that start with ',' '?' or '#'
    // are found in order, as each may take the bytes behind it: "?;" is no
    // comment, "#'" no quote, and a symbol starts behind "?a" or ",@".
    std::uint64_t sym = m.symbol;
    std::uint64_t others = 0;     // the first bytes of those tokens
    std::uint64_t otherBytes = 0; // all their bytes
    std::uint64_t heldEnds = 0;   // their last bytes, where the byte behind is held
    unsigned stop = 64;           // the first token for the token path
    for (std::uint64_t c = m.hashOrChar | m.comma; c; c &= c - 1) {
      const unsigned at = static_cast<unsigned>(std::countr_zero(c));
      if ((otherBytes >> at) & 1) continue;
      const unsigned char ch = buf[p + at];
      // '?' and '#' start tokens only where no symbol goes on.
      if (ch != ',' && (!((sym >> at) & 1) || (at > 0 && ((sym >> (at - 1)) & 1)))) continue;
      std::uint32_t held = 0;
      const std::size_t size = otherTokenSize(ch, p + at, held);
      if (size == 0 || at + size > 64) {
        stop = at;
        break;
      }
      const std::uint64_t bytes = below(at + static_cast<unsigned>(size)) & ~below(at);
      others |= std::uint64_t{1} << at;
      otherBytes |= bytes;
      sym &= ~bytes;
      if (held) heldEnds |= std::uint64_t{1} << (at + size - 1);
    }
    const std::uint64_t open = m.open & ~otherBytes, close = m.close & ~otherBytes;
    const std::uint64_t quote = m.quote & ~otherBytes, lineFeeds = m.newline & ~otherBytes;
    const std::uint64_t starts = sym & ~(sym << 1);
    // A quote followed by a plain symbol passes it unseen, whatever comes
    // next: both are taken here, and the symbol is not offered.
    const std::uint64_t pairedQuotes = quote & ((starts & ~m.hashOrChar) >> 1);
    // A quote followed by a list passes the list. Skipping, that is no more
    // than its tokens (the depth cannot fall inside it); in bodies the list
    // is taken when it ends in the block, and its tokens are not offered.
    const std::uint64_t listQuotes = quote & (open >> 1);
    std::uint64_t simple = sym | (m.blank & ~otherBytes) | lineFeeds | open | close | pairedQuotes | otherBytes;
    if (!PerSymbol) simple |= listQuotes;
    const std::uint64_t unresolved = starts & m.hashOrChar;
    auto firstStop = [&](unsigned from) {
      return from >= 64 ? 64u : static_cast<unsigned>(std::countr_zero((~simple | unresolved) & ~below(from)));
    };
    unsigned f = firstStop(0);
    std::uint64_t lists = 0;  // the quoted lists taken, quotes included
    if (PerSymbol) {
      while (f < stop && ((listQuotes >> f) & 1)) {
        unsigned last = 64;
        std::int32_t d = 0;
        for (std::uint64_t parens = (open | close) & ~below(f + 1); parens; parens &= parens - 1) {
          const unsigned at = static_cast<unsigned>(std::countr_zero(parens));
          d += 2 * static_cast<std::int32_t>((open >> at) & 1) - 1;
          if (d == 0) {
            last = at;
            break;
          }
        }
        if (last == 64) break;
        const std::uint64_t list = below(last + 1) & ~below(f);
        if (list & ((~simple & ~quote) | unresolved)) break;
        lists |= list;
        simple |= list;
        f = firstStop(last + 1);
      }
    }
    if (stop < f) f = stop;
    bool blockEnd = false;  // f only marks where the next block starts
    if (f < 64 && f > 0 && ((sym >> (f - 1)) & 1)) {
      // A symbol ends at f: with a delimiter that byte is held; anything
      // else continues or ends it in ways the token path knows.
      if (quickEnd_[buf[p + f]] != detail::kEndHeld)
        f = 63 - static_cast<unsigned>(std::countl_zero(starts & below(f)));
    } else if (f == 64 && (sym >> 63)) {
      // The last symbol may go on in the next block: it starts the next one.
      f = 63 - static_cast<unsigned>(std::countl_zero(starts));
      blockEnd = true;
    }
    // The words quote and backquote are quotes (inside a quoted list they
    // are plain tokens).
    for (std::uint64_t c = starts & m.qOrB & ~lists & below(f); c; c &= c - 1) {
      const unsigned at = static_cast<unsigned>(std::countr_zero(c));
      const unsigned size = static_cast<unsigned>(std::countr_zero(~(sym >> at)));
      if ((size == 5 || size == 9) && isQuoteWord(std::string_view(reinterpret_cast<const char*>(buf + p + at), size))) {
        f = at;
        blockEnd = false;
        break;
      }
    }
    // A quote whose symbol stays for the next block or the token path goes
    // with it.
    if (f > 0 && ((pairedQuotes >> (f - 1)) & 1)) --f;
    const std::uint64_t quoted = (pairedQuotes & below(f)) << 1;
    // A ')' taking the depth below minDepth ends the block behind it; the
    // depth can only get there when it is not above the closing
    // parentheses' count.
    bool fell = false;
    if (depth_ - detail::bitCount(close & below(f)) < minDepth) {
      std::int32_t d = depth_;
      for (std::uint64_t parens = (open | close) & below(f); parens; parens &= parens - 1) {
        const unsigned at = static_cast<unsigned>(std::countr_zero(parens));
        d += 2 * static_cast<std::int32_t>((open >> at) & 1) - 1;  // no branch on the kind
        if (d < minDepth) {
          f = at + 1;
          fell = true;
          break;
        }
      }
    }
    const std::uint64_t quotes = pairedQuotes | (PerSymbol ? quote & lists : listQuotes);
    const std::uint64_t tokens = (starts | open | close | quotes | others) & below(f);
    // Line ends, each with the line's code count.
    std::uint64_t newlines = lineFeeds & below(f);
    std::uint64_t lineStart = 0;  // the bits of the lines ended
    auto lineEnds = [&](std::uint64_t upTo) {
      for (; newlines & upTo; newlines &= newlines - 1) {
        const unsigned at = static_cast<unsigned>(std::countr_zero(newlines));
        if (tokens & below(at) & ~lineStart) codeOnLine_ = 1;
        lineStart = below(at + 1);
        pos_ = p + at + 1;
        held_ = 0;
        newline();
      }
    };
    if (PerSymbol) {
      // Symbols and the other tokens but quotes, in order.
      for (std::uint64_t t = (starts | others) & ~quoted & ~lists & below(f); t; t &= t - 1) {
        const unsigned at = static_cast<unsigned>(std::countr_zero(t));
        lineEnds(below(at));
        const bool isSymbol = (sym >> at) & 1;
        // A token's bytes run to the first byte of no symbol, or of the next
        // other token.
        const std::uint64_t rest = isSymbol ? ~(sym >> at) : ~(otherBytes >> at) | ((others >> at) & ~std::uint64_t{1});
        const unsigned size = static_cast<unsigned>(std::countr_zero(rest));
        if (!onToken(isSymbol ? kTokSymbol : kTokOther, std::string_view(reinterpret_cast<const char*>(buf + p + at), size))) {
          f = at;  // before a parenthesis that ends the block
          fell = blockEnd = false;
          break;
        }
      }
      // The tokens not offered: parentheses, quotes and what they pass.
      run_.yieldFor(static_cast<unsigned>(detail::bitCount(tokens & below(f) & ~((starts | others) & ~quoted & ~lists))));
    } else {
      run_.yieldFor(static_cast<unsigned>(detail::bitCount(tokens)));
    }
    lineEnds(below(f));
    if (tokens & below(f) & ~lineStart) codeOnLine_ = 1;
    depth_ += detail::bitCount(open & below(f)) - detail::bitCount(close & below(f));
    if (f > 0) {
      p += f;
      pos_ = p;
      held_ = 0;
      if (fell) {
        tokData_ = ")";
        len_ = 1;
        kind_ = kTokParen;
        return true;
      }
    }
    if (blockEnd && f > 0) continue;
    if (f < 64) {
      // Strings and line comments are passed here; anything else is for
      // the token path. A token ending at p may hold the byte there.
      if (buf[p] == '"' && takeString(p)) {
        run_.yield();
      } else if (!(buf[p] == ';' && takeComment(p))) {
        if (f > 0) held_ = ((sym | heldEnds) >> (f - 1)) & 1;
        return false;
      }
      p = pos_;
    }
  }
  return false;
#else
  (void)minDepth;
  (void)onToken;
  return false;
#endif
}

inline std::size_t Scanner::otherTokenSize(unsigned char c, std::size_t p, std::uint32_t& held) const {
  const unsigned char* const buf = buf_.get();
  const unsigned char n = buf[p + 1];
  held = 0;
  switch (c) {
    case '\'':
    case '`':
      return 1;
    case ',':
      if (n == '@') return 2;
      held = 1;
      return holdable_[n] ? 1 : 0;
    case '?':
      // ?x, and a lone ? before a parenthesis or a line end; escapes and odd
      // bytes go the general way.
      if (n == '(' || n == ')' || n == '\n') {
        held = 1;
        return 1;
      }
      return plain_[n] && n != '\\' ? 2 : 0;
    default:  // '#'
      if (n == '\'') return 2;
      if (n == '\\') {
        const unsigned char lit = buf[p + 2];
        held = lit == '\n';
        return held ? 2 : plain_[lit] ? 3 : 0;
      }
      // Block comments and odd bytes go the general way.
      held = 1;
      return n != '|' && holdable_[n] ? 1 : 0;
  }
}

template <bool TrackDepth, class Step>
bool Scanner::quickTokens(Step&& step) {
  if (hasPush_) return false;
  const unsigned char* const buf = buf_.get();
  // The byte at end_ is 0, which no quick case takes: the quick path never
  // reads beyond the bytes in the buffer (the block scans look into the
  // slack behind them). Where a token reads a byte after its text and would
  // push it back, the byte stays in the buffer, held.
  std::size_t p = pos_;
  auto take = [&](std::size_t next, std::uint32_t held) {
    p = pos_ = next;
    held_ = held;
  };
  auto other = [&](std::size_t size) {
    tokData_ = reinterpret_cast<const char*>(buf + (p - size));
    len_ = size;
    kind_ = kTokOther;
    codeOnLine_ = 1;
  };
  for (;;) {
    const unsigned char c = buf[p];
    QuickStep s;
    switch (quickStart_[c]) {
      case detail::kQuickBlank:
        ++p;
        continue;
      case detail::kQuickNewline:
        take(p + 1, 0);  // the progress report reads the position
        newline();
        continue;
      case detail::kQuickComment:
        if (!takeComment(p)) break;
        p = pos_;
        continue;
      case detail::kQuickOpen:
      case detail::kQuickClose:
        take(p + 1, 0);
        tokData_ = c == '(' ? "(" : ")";
        len_ = 1;
        kind_ = kTokParen;
        codeOnLine_ = 1;
        if (TrackDepth) depth_ += c == '(' ? 1 : -1;
        s = step(kTokParen, token());
        if (s == QuickStep::kNext) continue;
        return true;
      case detail::kQuickQuote:
      case detail::kQuickComma:
      case detail::kQuickChar:
      case detail::kQuickHash: {
        std::uint32_t held = 0;
        const std::size_t size = otherTokenSize(c, p, held);
        if (size == 0) break;
        take(p + size, held);
        other(size);
        s = step(kTokOther, token());
        if (s == QuickStep::kNext) continue;
        return true;
      }
      case detail::kQuickString:
        if (!takeString(p)) break;
        p = pos_;
        tokData_ = tok_;
        len_ = 0;
        kind_ = kTokString;
        s = step(kTokString, token());
        if (s == QuickStep::kNext) continue;
        return true;
      case detail::kQuickSymbol: {
        const std::size_t q = p + 1 + detail::symbolRun(buf + p + 1);
        // The general path reads across the buffer's end and takes over-long
        // symbols.
        if (q >= end_ || q - p > kTokenMax) break;
        const unsigned char endByte = quickEnd_[buf[q]];
        if (endByte == detail::kEndSlow) break;
        const std::string_view t(reinterpret_cast<const char*>(buf + p), q - p);
        if ((t.size() == 5 || t.size() == 9) && isQuoteWord(t)) break;
        s = step(kTokSymbol, t);
        if (s == QuickStep::kStopBefore) break;
        // A blank after a symbol would be skipped before the next token; any
        // other end stays in the buffer, held.
        take(q + (endByte == detail::kEndHeld ? 0 : 1), endByte == detail::kEndHeld);
        tokData_ = t.data();
        len_ = t.size();
        kind_ = kTokSymbol;
        codeOnLine_ = 1;
        if (s == QuickStep::kNext) continue;
        return true;
      }
      default:
        break;
    }
    if (p != pos_) take(p, 0);
    return false;
  }
}

inline bool Scanner::quickToken() {
  return quickTokens<false>([](int, std::string_view) { return QuickStep::kStopAfter; });
}

// The name around `position` in a line of text, made of name characters
// (letters, digits and "+-.*/<=>!?:$%_&~^"): walks left from the position
// while the character before it is a name character, then takes the name
// characters to the right. Empty when there is no name there.
std::string nameAtPosition(std::string_view lineText, std::size_t position);

}  // namespace lisp

namespace lisp {

// A quick test in front of the name table: most tokens of a body name
// nothing, and those are turned away here without a table look-up. A token
// that passes is looked up in the table as usual.
class NameFilter {
 public:
  // The filter works on the tables' own name hash, so that a token that
  // passes is looked up without hashing it again.
  static std::uint64_t hash(std::string_view name) { return ItemTables::nameHash(name); }
  // True when a name of hash `h` may be in the table (false: certainly not).
  // Both bits of a name are in one word, so that a test reads one word.
  bool mayContain(std::uint64_t h) const {
    const std::uint64_t w = bits_[wordOf(h)];
    return (w >> ((h >> 33) & 63)) & (w >> ((h >> 39) & 63)) & 1u;
  }
  void add(std::string_view name) { addHash(hash(name)); }
  void addHash(std::uint64_t h) {
    bits_[wordOf(h)] |= std::uint64_t{1} << ((h >> 33) & 63) | std::uint64_t{1} << ((h >> 39) & 63);
  }
  // Makes the filter cover every name of the tables, unless it already does.
  void sync(const ItemTables& tables);
  // After a name was added to tables that were covered: covers it as well.
  void added(const ItemTables& tables, std::string_view name);

 private:
  static constexpr std::uint32_t kBits = 1u << 21;
  static std::size_t wordOf(std::uint64_t h) { return static_cast<std::size_t>(h >> 1) & (kBits / 64 - 1); }
  std::vector<std::uint64_t> bits_;
  std::uint32_t covered_ = ~0u;  // the tables' item count the filter covers
};

// True where the recognition can run with the bit instructions of newer
// x86-64 processors (population count, BMI1, BMI2, LZCNT). KVD_PORTABLE_PASSES
// builds the portable passes only (the sanitizer build tests them so).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(KVD_PORTABLE_PASSES)
#define KVD_BIT_PASSES 1
bool bitInstructionsAvailable();
#else
#define KVD_BIT_PASSES 0
inline bool bitInstructionsAvailable() { return false; }
#endif

}  // namespace lisp

// Run-wide state of the LISP source analysis: the stack of open scan states
// (the current one on top), the lambda counter and the name filter.
struct LispState {
  std::vector<lisp::Scanner*> open;
  std::uint32_t lambdaCount = 0;
  // The definitions of each file in the order its first pass met them, kept
  // until its second pass: while that pass reads one body, the memory of
  // the next definition's look-up is fetched ahead.
  struct DefinitionHint {
    const NameEntry* entry;
    const Item* item;
    const char* name;
    std::uint64_t hash;
  };
  std::unordered_map<const FileRec*, std::vector<DefinitionHint>> definitionOrder;
  lisp::NameFilter filter;
  // The tokens of bodies that may name known names, entered as calls in
  // batches across files (see ItemTables::enterNotedCalls). Between a note
  // and its batch nothing reads the calls, and no name is added that a
  // token could be.
  static constexpr std::size_t kCallBatch = 4096;
  std::vector<ItemTables::CallNote> notedCalls;
  std::string notedNames;
  std::vector<std::uint32_t> noteOrder;
  // The passes use the bit instructions of newer x86-64 processors (see
  // processFile); chosen by the processor, switched off by tests.
  bool bitInstructions = lisp::bitInstructionsAvailable();
  std::unique_ptr<unsigned char[]> spareBuffer;  // a file read buffer for the next scan
  std::unique_ptr<lisp::detail::BlockMasks[]> spareMasks;  // and its block classes
};

}  // namespace kvd
