#include "lisp/scanner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(KVD_WIDE_CLASSES)
#include <immintrin.h>
#endif

#include "engine/messages.h"
#include "engine/run.h"

namespace kvd::lisp {

namespace {

// Files are read in large blocks; the per-byte work stays on a pointer.
constexpr std::size_t kBufferSize = 64 * 1024;
// The buffer has this many bytes of slack behind the bytes read, kept 0, so
// that the scans may load 16 bytes from any position below the end and the
// block classes may cover a whole 64-byte block beyond it.
constexpr std::size_t kBufferSlack = 64;
constexpr std::size_t kMaskBlocks = (kBufferSize + kBufferSlack) / 64;

using Table = std::array<bool, 256>;

constexpr bool isPrintable(unsigned c) { return c >= 0x20 && c <= 0x7E; }
constexpr bool isWhite(unsigned c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
constexpr bool isDigit(unsigned c) { return c >= '0' && c <= '9'; }
constexpr bool isLetter(unsigned c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The eight delimiters: ( ) newline ' ` " ; ,
constexpr Table kDelimiter = [] {
  Table t{};
  for (unsigned char c : std::string_view("()\n'`\";,")) t[c] = true;
  return t;
}();

// Characters that may follow ?\ or \ in a character literal.
constexpr Table kLiteralSpecial = [] {
  Table t{};
  for (unsigned char c : std::string_view("+-.*/<=>!?:$%_&~^()[]{},;\"'`|\\")) t[c] = true;
  return t;
}();

// Bytes that continue a symbol without any further test.
constexpr Table kSymbolRun = [] {
  Table t{};
  for (unsigned c = 0; c < 256; ++c) t[c] = detail::continuesSymbol(c);
  return t;
}();

// Blanks that end a symbol (a tab only reaches a symbol's end this way when
// it is plain).
constexpr Table kSymbolBlank = [] {
  Table t{};
  t[' '] = t['\t'] = t['\v'] = t['\f'] = true;
  return t;
}();

// How readToken starts a token at a character: a symbol, blanks, a
// parenthesis, or one of the other cases.
enum : unsigned char { kClassSymbol = 0, kClassBlank = 1, kClassParen = 2, kClassOther = 3 };
constexpr std::array<unsigned char, 256> kTokenClass = [] {
  std::array<unsigned char, 256> t{};
  for (unsigned char c : std::string_view(" \t\v\f\r")) t[c] = kClassBlank;
  t['('] = t[')'] = kClassParen;
  for (unsigned char c : std::string_view("\n;\"#'?\\,`")) t[c] = kClassOther;
  t[kEof] = kClassOther;
  return t;
}();

// Characters of a name inside a line of text.
constexpr Table kNameChar = [] {
  Table t{};
  for (unsigned c = 0; c < 256; ++c) t[c] = isLetter(c) || isDigit(c);
  for (unsigned char c : std::string_view("+-.*/<=>!?:$%_&~^")) t[c] = true;
  return t;
}();

// Runs of bytes satisfying `table` starting at buf[pos]; returns the count.
inline std::size_t runLength(const unsigned char* buf, std::size_t pos, std::size_t end, const bool* table) {
  std::size_t p = pos;
  while (p < end && table[buf[p]]) ++p;
  return p - pos;
}

#if defined(__SSE2__)
// The number of leading bytes (0 to 16) of the 16 at `p` that the character
// rules pass through unchanged: printable bytes, VT, FF and, when `tab` is
// '\t', tabs; `stop1` and `stop2` excepted.
inline unsigned plainRun16(const unsigned char* p, __m128i tab, __m128i stop1, __m128i stop2) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
  ok = _mm_or_si128(ok, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x0B)));
  ok = _mm_or_si128(ok, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x0C)));
  ok = _mm_or_si128(ok, _mm_cmpeq_epi8(v, tab));
  ok = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(v, stop1), _mm_cmpeq_epi8(v, stop2)), ok);
  const unsigned stops = ~static_cast<unsigned>(_mm_movemask_epi8(ok)) & 0xFFFFu;
  return stops ? static_cast<unsigned>(__builtin_ctz(stops)) : 16u;
}
#endif

}  // namespace

std::size_t Scanner::plainRunAt(std::size_t from, const bool* table, char stop1, char stop2) const {
#if defined(__SSE2__)
  (void)table;
  const unsigned char* const buf = buf_.get();
  // A tab is plain unless it is reported; VT stands in for it otherwise.
  const __m128i tab = _mm_set1_epi8(plain_['\t'] ? '\t' : 0x0B);
  const __m128i s1 = _mm_set1_epi8(stop1), s2 = _mm_set1_epi8(stop2);
  std::size_t p = from;
  while (p < end_) {
    const unsigned n = plainRun16(buf + p, tab, s1, s2);
    p += n < end_ - p ? n : end_ - p;
    if (n < 16) break;
  }
  return p - from;
#else
  (void)stop1;
  (void)stop2;
  return runLength(buf_.get(), from, end_, table);
#endif
}

Scanner::Scanner(Run& run, FileRec* file, std::string displayName, bool firstScan)
    : run_(run), charDiagnostics_(firstScan) {
  progress_.file = std::move(displayName);
  where_.file = file;
  where_.line = 1;
  for (unsigned c = 0x20; c <= 0x7E; ++c) plain_[c] = true;
  plain_[0x0B] = plain_[0x0C] = true;
  plain_['\t'] = !(charDiagnostics_ && run_.opt.tabWarn);
  // The other bytes that are read as one blank character only take the
  // byte-by-byte way where they are reported.
  classOptions_.tabIsBlank = plain_['\t'];
  classOptions_.oddBytesAreText = !(charDiagnostics_ && run_.opt.charWarn);
  classOptions_.nulAndFfAreText = !charDiagnostics_;
  std::memcpy(blockQuiet_, plain_, sizeof plain_);
  blockQuiet_['#'] = blockQuiet_['|'] = false;
  std::memcpy(stringQuiet_, plain_, sizeof plain_);
  stringQuiet_['"'] = stringQuiet_['\\'] = false;

  // The quick path: blanks the general path would skip, newlines, parentheses
  // and symbols starting with a byte that starts nothing else.
  using namespace detail;
  for (unsigned c = 0; c < 256; ++c) {
    if (kSymbolBlank[c] && plain_[c]) {
      quickStart_[c] = kQuickBlank;
      quickEnd_[c] = kEndTaken;
    } else if (kSymbolRun[c] && c != '#' && c != '?') {
      quickStart_[c] = kQuickSymbol;
    }
    if (kDelimiter[c]) quickEnd_[c] = kEndHeld;
  }
  quickStart_['\n'] = kQuickNewline;
  quickStart_[';'] = kQuickComment;
  quickStart_['('] = kQuickOpen;
  quickStart_[')'] = kQuickClose;
  quickStart_['\''] = quickStart_['`'] = kQuickQuote;
  quickStart_[','] = kQuickComma;
  quickStart_['?'] = kQuickChar;
  quickStart_['#'] = kQuickHash;
  quickStart_['"'] = kQuickString;
  std::memcpy(holdable_, plain_, sizeof plain_);
  holdable_['\n'] = true;
}

Scanner::~Scanner() {
  if (fd_ >= 0) ::close(fd_);
  // The read buffer goes to the next file of the run.
  if (buf_ && run_.lisp && !run_.lisp->spareBuffer) run_.lisp->spareBuffer = std::move(buf_);
#if defined(__SSE2__)
  if (masks_ && run_.lisp && !run_.lisp->spareMasks) run_.lisp->spareMasks = std::move(masks_);
#endif
}

bool Scanner::open(const std::string& path, int& err) {
  do {
    // Non-blocking, so that opening a pipe cannot hang the run.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    err = errno;
    return false;
  }
  struct stat st{};
  if (::fstat(fd_, &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      // Directories, pipes and devices are no source files; a device could
      // deliver bytes without end.
      ::close(fd_);
      fd_ = -1;
      err = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
      return false;
    }
    size_ = static_cast<std::uint32_t>(st.st_size);
  }
  if (run_.lisp && run_.lisp->spareBuffer)
    buf_ = std::move(run_.lisp->spareBuffer);
  else
    buf_.reset(new unsigned char[kBufferSize + kBufferSlack]);
#if defined(__SSE2__)
  if (run_.lisp && run_.lisp->spareMasks)
    masks_ = std::move(run_.lisp->spareMasks);
  else
    masks_.reset(new detail::BlockMasks[kMaskBlocks]);
#endif
  // The byte at the end of the buffered bytes is always 0 (see quickToken).
  std::memset(buf_.get(), 0, kBufferSlack);
  return true;
}

bool Scanner::refill() {
  if (atEnd_ || fd_ < 0) return false;
  bufStart_ += end_;
  pos_ = end_ = 0;
  masksDone_ = 0;
  for (;;) {
    ssize_t n = ::read(fd_, buf_.get(), kBufferSize);
    if (n > 0) {
      end_ = static_cast<std::size_t>(n);
      // The block scans may look at the slack behind the bytes read.
      std::memset(buf_.get() + end_, 0, kBufferSlack);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    // The end of the file, or a read error, which ends the file the same way.
    std::memset(buf_.get(), 0, kBufferSlack);
    atEnd_ = true;
    return false;
  }
}

#if KVD_BIT_PASSES
bool bitInstructionsAvailable() {
  static const bool available = __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
                                __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("lzcnt");
  return available;
}
#endif

#if defined(__SSE2__)
namespace detail {

void classifyBlocksSse2(const unsigned char* p, BlockMasks* out, std::size_t count, const ClassOptions& o) {
  for (std::size_t b = 0; b < count; ++b) out[b] = classifyBlock(p + 64 * b, o);
}

#if defined(KVD_WIDE_CLASSES)
// The classes of classifyBlock, 32 bytes at a time. (No lambdas here: they
// would not share the function's instruction set.)
[[gnu::target("avx2")]] void classifyBlocksAvx2(const unsigned char* p, BlockMasks* out, std::size_t count,
                                                const ClassOptions& o) {
#define KVD_EQ(c) _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c))
#define KVD_BITS(x) (static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(x))) << at)
  const __m256i tab = _mm256_set1_epi8(o.tabIsBlank ? '\t' : ' ');
  for (std::size_t b = 0; b < count; ++b) {
    BlockMasks m;
    for (unsigned at = 0; at < 64; at += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64 * b + at));
      const __m256i open = KVD_EQ('('), close = KVD_EQ(')'), quote = _mm256_or_si256(KVD_EQ('\''), KVD_EQ('`'));
      const __m256i comma = KVD_EQ(',');
      const __m256i below7F = _mm256_cmpgt_epi8(_mm256_set1_epi8(0x7F), v);
      const __m256i printable = _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x20)), below7F);
      const __m256i printableOrSpace = _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x1F)), below7F);
      const __m256i stops = _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(open, close), _mm256_or_si256(quote, comma)),
                                            _mm256_or_si256(_mm256_or_si256(KVD_EQ('"'), KVD_EQ(';')), KVD_EQ('\\')));
      m.symbol |= KVD_BITS(_mm256_andnot_si256(stops, printable));
      m.blank |= KVD_BITS(_mm256_or_si256(_mm256_or_si256(KVD_EQ(' '), _mm256_cmpeq_epi8(v, tab)),
                                          _mm256_or_si256(KVD_EQ('\v'), KVD_EQ('\f'))));
      m.newline |= KVD_BITS(KVD_EQ('\n'));
      m.open |= KVD_BITS(open);
      m.close |= KVD_BITS(close);
      m.hashOrChar |= KVD_BITS(_mm256_or_si256(KVD_EQ('#'), KVD_EQ('?')));
      m.quote |= KVD_BITS(quote);
      m.comma |= KVD_BITS(comma);
      m.doubleQuote |= KVD_BITS(KVD_EQ('"'));
      m.backslash |= KVD_BITS(KVD_EQ('\\'));
      if (o.oddBytesAreText) {
        __m256i special = _mm256_or_si256(KVD_EQ('\r'), KVD_EQ(0x1A));
        if (!o.tabIsBlank) special = _mm256_or_si256(special, KVD_EQ('\t'));
        if (!o.nulAndFfAreText) special = _mm256_or_si256(special, _mm256_or_si256(KVD_EQ(0), KVD_EQ(static_cast<char>(0xFF))));
        m.text |= KVD_BITS(special) ^ (std::uint64_t{0xFFFFFFFF} << at);
      } else {
        m.text |= KVD_BITS(_mm256_or_si256(_mm256_or_si256(printableOrSpace, KVD_EQ('\n')),
                                           _mm256_or_si256(_mm256_cmpeq_epi8(v, tab), _mm256_or_si256(KVD_EQ('\v'), KVD_EQ('\f')))));
      }
      const __m256i folded = _mm256_or_si256(v, _mm256_set1_epi8(0x20));
      m.qOrB |= KVD_BITS(_mm256_or_si256(_mm256_cmpeq_epi8(folded, _mm256_set1_epi8('q')),
                                         _mm256_cmpeq_epi8(folded, _mm256_set1_epi8('b'))));
    }
    out[b] = m;
  }
#undef KVD_EQ
#undef KVD_BITS
}

bool wideClassesAvailable() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}
#endif

}  // namespace detail

void Scanner::classifyUpTo(std::size_t blocks) {
  // A few blocks ahead at a time; only blocks within the bytes read and the
  // zeroed slack behind them.
  const std::size_t last = std::min(std::max(blocks, masksDone_ + 8), std::min(end_ / 64 + 1, kMaskBlocks));
  if (last <= masksDone_) return;
  const unsigned char* const from = buf_.get() + masksDone_ * 64;
#if defined(KVD_WIDE_CLASSES)
  if (detail::wideClassesAvailable())
    detail::classifyBlocksAvx2(from, masks_.get() + masksDone_, last - masksDone_, classOptions_);
  else
#endif
    detail::classifyBlocksSse2(from, masks_.get() + masksDone_, last - masksDone_, classOptions_);
  masksDone_ = last;
}
#endif

int Scanner::fetch() {
  if (pos_ == end_ && !refill()) return -1;
  return buf_[pos_++];
}

int Scanner::readCharSlow() {
  int b = fetch();
  if (b < 0) return kEof;
  switch (b) {
    case '\n':
      return newline();
    case '\r': {
      if (inBlockComment_) ++commentBytes_;
      int next = fetch();
      if (next >= 0 && next != '\n') unfetch();
      return newline();
    }
    case 0xFF:
      if (charDiagnostics_) warning(run_, 2, "unknown/illegal character '0xff' (-1, not at EOF)");
      return ' ';
    case 0x1A: {
      int next = fetch();
      if (next < 0) return kEof;  // a final 0x1A ends the file silently
      if (charDiagnostics_) warning(run_, 2, "unexpected character '0x1a' (^Z) not at EOF");
      unfetch();
      return ' ';
    }
    case 0x00:
      if (charDiagnostics_) warning(run_, 2, "unexpected character '0x00' (EOS) found");
      return ' ';
    case '\t':
      if (charDiagnostics_ && run_.opt.tabWarn) warning(run_, 1, "tabulator character '0x09' found");
      return '\t';
    default:
      break;
  }
  if (isPrintable(static_cast<unsigned>(b)) || isWhite(static_cast<unsigned>(b))) return b;
  if (charDiagnostics_ && run_.opt.charWarn) warning(run_, 1, "unknown/illegal character '0x%02x'", b);
  return ' ';
}

void Scanner::reportProgress() {
  // The display redraws the line number every tenth line; the percentage
  // whenever it changes. Reports in between would not show. The read
  // position only grows, so the percentage stays the last one reported
  // until the position reaches nextPercentPos_.
  const bool lineDue = where_.line % 10 == 0;
  if (!lineDue && readPos() < nextPercentPos_) return;
  if (readPos() >= nextPercentPos_) {
    const std::uint64_t divisor = size_ ? size_ : 1;
    const std::uint64_t percent = readPos() * 100 / divisor;
    if (!lineDue && percent == lastPercent_) return;
    lastPercent_ = static_cast<std::uint32_t>(percent);
    // A percentage that does not fit the stored one never compares equal.
    nextPercentPos_ = percent == lastPercent_ ? ((percent + 1) * divisor + 99) / 100 : 0;
  }
  progress_.line = where_.line;
  progress_.percent = lastPercent_;
  run_.host.progress(progress_);
}

void Scanner::pushBack(int c) {
  pushed_ = c;
  hasPush_ = true;
  if (c == '\n') {
    --where_.line;
    if (lastLineWasCode_) {
      --loc_;
      codeOnLine_ = 1;
    }
  }
}

void Scanner::finishCounts() {
  if (codeOnLine_ != 0) {
    ++loc_;
    codeOnLine_ = 0;
  }
}

void Scanner::overflow() {
  if (run_.opt.ignoreOverflow) {
    warning(run_, "internal buffer overflow");
    return;
  }
  error(run_, "internal buffer overflow");
  throw ScanStopped{};
}

void Scanner::appendRun(const unsigned char* p, std::size_t n) {
  std::size_t room = kTokenMax - len_;
  std::size_t take = n < room ? n : room;
  std::memcpy(tok_ + len_, p, take);
  len_ += take;
  for (std::size_t i = take; i < n; ++i) overflow();
}

void Scanner::setToken(std::string_view text, int kind) {
  std::memcpy(tok_, text.data(), text.size());
  tokData_ = tok_;
  len_ = text.size();
  kind_ = kind;
}

bool Scanner::isQuoteWord(std::string_view t) {
  return (t.size() == 5 && compareNoCase(t, "quote") == 0) || (t.size() == 9 && compareNoCase(t, "backquote") == 0);
}

void Scanner::quoteWord() {
  const std::string_view t = token();
  if (isQuoteWord(t)) setToken(t.size() == 5 ? "'" : "`", kTokOther);
}

int Scanner::lineComment() {
  ++commentBytes_;  // the ';'
  for (;;) {
    if (!hasPush_) {
      std::size_t n = plainRun(plain_, 0x7F, 0x7F);
      pos_ += n;
      commentBytes_ += static_cast<std::uint32_t>(n);
    }
    int c = readChar();
    if (c == '\n' || c == kEof) return c;
    ++commentBytes_;
  }
}

bool Scanner::blockComment() {
  commentBytes_ += 2;  // the opening #|
  inBlockComment_ = true;
  const std::uint32_t startLine = where_.line;
  std::uint32_t nesting = 1;
  int prev = ' ';
  for (;;) {
    if (!hasPush_) {
      std::size_t n = plainRun(blockQuiet_, '#', '|');
      if (n) {
        pos_ += n;
        commentBytes_ += static_cast<std::uint32_t>(n);
        prev = ' ';
      }
    }
    int c = readChar();
    if (c == kEof) {
      warning(run_, 1, "unexpected EOF - unterminated comment (starting at line %u)", startLine);
      inBlockComment_ = false;
      return false;
    }
    ++commentBytes_;
    if (c == '#' && prev == '|') {
      if (--nesting == 0) {
        ++commentBytes_;
        inBlockComment_ = false;
        return true;
      }
      prev = c;
    } else if (c == '|' && prev == '#') {
      ++nesting;
      warning(run_, 1, "nested comment (starting at line %u)", startLine);
      prev = ' ';  // so that #|# does not close again at once
    } else {
      prev = c;
    }
  }
}

bool Scanner::stringLiteral() {
  bool escaped = false;
  for (;;) {
    if (!hasPush_) {
      std::size_t n = plainRun(stringQuiet_, '"', '\\');
      if (n) {
        pos_ += n;
        escaped = false;
      }
    }
    int c = readChar();
    if (c == kEof) return false;
    if (c == '"' && !escaped) return true;
    // Two backslashes are a complete escape.
    escaped = c == '\\' ? !escaped : false;
  }
}

void Scanner::characterEscape() {
  int c = readChar();
  for (;;) {
    if (c == '\n' || c == kEof) {
      pushBack(c);
      return;
    }
    if (isDigit(static_cast<unsigned>(c))) {
      while (isDigit(static_cast<unsigned>(c))) {
        append(c);
        c = readChar();
      }
      pushBack(c);
      return;
    }
    if (!isLetter(static_cast<unsigned>(c)) && !kLiteralSpecial[static_cast<unsigned>(c)]) {
      pushBack(c);
      return;
    }
    append(c);
    int next = readChar();
    if (next == '-') {
      // A modifier prefix such as C- or M-: the escape goes on.
      append(next);
      c = readChar();
      continue;
    }
    if (next == '\\') {
      append(next);
      int more = readChar();
      if (more == '\\')
        append(more);
      else
        pushBack(more);
      return;
    }
    pushBack(next);
    return;
  }
}

void Scanner::symbol(int first) {
  append(first);
  int prev = first;
  for (;;) {
    if (!hasPush_) {
      // Copy the run of plain symbol bytes while scanning it.
      const unsigned char* const buf = buf_.get();
      std::size_t p = pos_;
      const std::size_t room = kTokenMax - len_;
      const std::size_t stop = end_ - p > room ? p + room : end_;
      char* out = tok_ + len_;
#if defined(__SSE2__)
      // 16 bytes at a time: the buffer and the token have room for a whole
      // block past their ends.
      while (p < stop) {
        const unsigned n = detail::symbolRun16(buf + p);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + p)));
        const std::size_t take = n < stop - p ? n : stop - p;
        p += take;
        out += take;
        if (n < 16) break;
      }
#else
      while (p < stop && kSymbolRun[buf[p]]) *out++ = static_cast<char>(buf[p++]);
#endif
      if (p != pos_) {
        len_ += p - pos_;
        pos_ = p;
        prev = buf[p - 1];
        if (p == stop && p < end_ && kSymbolRun[buf[p]]) {
          // The token buffer is full: the rest of the run goes through the
          // overflow rule.
          std::size_t n = runLength(buf, p, end_, kSymbolRun.data());
          appendRun(buf + p, n);
          pos_ += n;
          prev = buf[pos_ - 1];
        }
      }
      // Most symbols end at a plain blank or delimiter in the buffer: taken
      // and pushed back at once, the same as reading it and pushing it back.
      if (pos_ < end_) {
        const unsigned char b = buf[pos_];
        if (plain_[b] && (kSymbolBlank[b] || (kDelimiter[b] && prev != '\\'))) {
          ++pos_;
          pushed_ = b;
          hasPush_ = true;
          break;
        }
      }
    }
    int c = readChar();
    if (c == kEof || c == ' ' || c == '\t' || c == '\v' || c == '\f' ||
        (kDelimiter[static_cast<unsigned>(c)] && prev != '\\')) {
      pushBack(c);
      break;
    }
    append(c);
    prev = c;
  }
  kind_ = kTokSymbol;
  quoteWord();
}

void Scanner::skipBlanks() {
  if (hasPush_) return;
  // Skip a run of blanks at once.
#if defined(__SSE2__)
  const __m128i tab = _mm_set1_epi8(plain_['\t'] ? '\t' : ' ');
  while (pos_ < end_) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf_.get() + pos_));
    const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, tab));
    const unsigned stops = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFFu;
    const unsigned n = stops ? static_cast<unsigned>(__builtin_ctz(stops)) : 16u;
    pos_ += n < end_ - pos_ ? n : end_ - pos_;
    if (n < 16) break;
  }
#else
  while (pos_ < end_ && (buf_[pos_] == ' ' || (buf_[pos_] == '\t' && plain_['\t']))) ++pos_;
#endif
}

int Scanner::readTokenSlow() {
  tokData_ = tok_;
  len_ = 0;
  int c = readChar();
  for (;;) {
    // The frequent classes are told apart by plain tests; a jump table over
    // every character is hard to predict.
    const unsigned cls = kTokenClass[static_cast<unsigned>(c)];
    if (cls == kClassSymbol) {
      symbol(c);
      break;
    }
    if (cls == kClassBlank) {
      // A single blank between tokens is the common case.
      if (pos_ < end_ && kTokenClass[buf_[pos_]] != kClassBlank) {
        c = readChar();
        continue;
      }
      skipBlanks();
      c = readChar();
      continue;
    }
    if (cls == kClassParen) {
      setToken(c == '(' ? "(" : ")", kTokParen);
      break;
    }
    if (c == '\n') {
      c = readChar();
      continue;
    }
    switch (c) {
      case ' ':
      case '\t':
      case '\v':
      case '\f':
      case '\r':
        skipBlanks();
        c = readChar();
        continue;
      case '\n':
        c = readChar();
        continue;
      case ';':
        c = lineComment();
        continue;
      case '"':
        if (!stringLiteral()) {
          if (run_.opt.warnAt(1)) error(run_, "%s - file scan stopped", "unexpected newline");
          kind_ = kTokStopped;
          return -1;
        }
        kind_ = kTokString;
        return 1;
      case '#': {
        int next = readChar();
        if (next == '|') {
          if (!blockComment()) {
            kind_ = kTokStopped;
            return -1;
          }
          c = readChar();
          continue;
        }
        if (next == '\'') {
          setToken("#'", kTokOther);
        } else if (next == '\\') {
          setToken("#\\", kTokOther);
          int lit = readChar();
          if (lit == '\n' || lit == kEof)
            pushBack(lit);
          else
            append(lit);
        } else {
          pushBack(next);
          setToken("#", kTokOther);
        }
        break;
      }
      case '\'':
        setToken("'", kTokOther);
        break;
      case '(':
        setToken("(", kTokParen);
        break;
      case ')':
        setToken(")", kTokParen);
        break;
      case '?': {
        setToken("?", kTokOther);
        int next = readChar();
        if (next == '\n' || next == '(' || next == ')' || next == kEof) {
          pushBack(next);
        } else {
          append(next);
          if (next == '\\') characterEscape();
        }
        break;
      }
      case '\\':
        setToken("\\", kTokOther);
        characterEscape();
        break;
      case kEof:
        setToken("\xFF", kTokOther);
        return -1;  // the end-of-file token never makes a line count
      case ',': {
        int next = readChar();
        if (next == '@') {
          setToken(",@", kTokOther);
        } else {
          pushBack(next);
          setToken(",", kTokOther);
        }
        break;
      }
      case '`':
        setToken("`", kTokOther);
        break;
      default:
        symbol(c);
        break;
    }
    break;
  }
  if (len_ != 0 && tok_[0] != '\n' && tok_[0] != '\r') ++codeOnLine_;
  return 1;
}

void NameFilter::sync(const ItemTables& tables) {
  // The item count grows with every new name entry, so an unchanged count
  // means no name was added since the filter was built.
  if (covered_ == tables.itemCount() && !bits_.empty()) return;
  bits_.assign(kBits / 64, 0);
  tables.forEachNameHash([this](std::uint64_t h) { addHash(h); });
  covered_ = tables.itemCount();
}

void NameFilter::added(const ItemTables& tables, std::string_view name) {
  if (bits_.empty() || covered_ + 1 != tables.itemCount()) return;  // rebuilt at the next sync
  add(name);
  covered_ = tables.itemCount();
}

std::string nameAtPosition(std::string_view lineText, std::size_t position) {
  std::size_t p = position < lineText.size() ? position : lineText.size();
  while (p > 0 && kNameChar[static_cast<unsigned char>(lineText[p - 1])]) --p;
  std::size_t e = p;
  while (e < lineText.size() && kNameChar[static_cast<unsigned char>(lineText[e])]) ++e;
  return std::string(lineText.substr(p, e - p));
}

}  // namespace kvd::lisp
