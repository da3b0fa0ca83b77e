// The option language: each option word is matched by its first letter and
// then compared case-sensitively, in a fixed order, against the words of that
// family. Options change only the run's option settings (and, for -D, -L and
// -WD=, the item tables, the log file and the current directory).
#include "engine/option_parser.h"

#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "engine/messages.h"
#include "engine/run.h"
#include "engine/sources.h"
#include "lisp/recognizer.h"
#include "platform/filesys.h"

namespace kvd {

namespace {

// Longer -m names are cut to this many characters.
constexpr std::size_t kMaxStartFunction = 399;
// The log name is relative, so it lands in whatever directory is current when -L is parsed; a -WD=
// given earlier on the line moves it.
constexpr const char* kLogFileName = "KVD.LOG";

bool startsWith(std::string_view s, std::string_view word) { return s.substr(0, word.size()) == word; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number at the start of `s`, optionally signed. Values beyond the
// 32-bit range are held at its ends. Nothing when no digit follows the sign.
std::optional<std::int64_t> leadingNumber(std::string_view s, bool allowSign) {
  std::size_t i = 0;
  bool negative = false;
  if (allowSign && i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  if (i >= s.size() || !isDigit(s[i])) return std::nullopt;
  // The cap keeps a long digit string from overflowing while staying above the 32-bit range, so
  // clampInt32 still saturates. Example: "99999999999" stops at 2^40, and clampInt32 then turns it
  // into 2147483647.
  constexpr std::int64_t kCap = std::int64_t{1} << 40;
  std::int64_t v = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > kCap) v = kCap;
  }
  return negative ? -v : v;
}

std::int32_t clampInt32(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// The database base name of -G and -g: "QEX" when empty, and appended to a
// name that ends in a directory separator.
std::string databaseBase(std::string_view name) {
  if (name.empty()) return "QEX";
  std::string base(name);
  if (base.back() == '\\' || base.back() == '/') base += "QEX";
  return base;
}

// -DOT, -GML, -VCG and -daVinci: on; '+' selects the extended form, a name
// replaces the file name, nothing restores the default name.
void graphOption(GraphExport& g, std::string_view rest, const char* defaultName) {
  g.on = true;
  if (!rest.empty() && rest[0] == '+')
    g.extended = true;
  else if (!rest.empty())
    g.file.assign(rest);
  else
    g.file = defaultName;
}

bool aliasNameOk(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    // Only ASCII letters and digits pass. The test on u < 0x80 keeps locale-dependent high
    // characters out, and the cast keeps isalnum's argument in range.
    if (!(u < 0x80 && std::isalnum(u)) && c != '_' && c != ' ') return false;
  }
  return true;
}

void declareAliasText(Run& run, std::string_view text) {
  // The declaration text is always recorded, but the alias itself is declared only when both names
  // pass aliasNameOk.
  run.opt.aliasDeclarations.add(text);
  std::string n1, n2;
  if (splitAliasDeclaration(text, n1, n2)) declareAlias(run, n1, n2);
}

// The options of the name-list family (-E, -Q, -S, -i): '@' names a list
// file, anything else is one name. Returns true when a name was given or the
// list file could be read.
bool addNames(Run& run, std::string_view rest, const char* option, TextList& list) {
  // A '@' with nothing after it passes an empty list file name to readNameList.
  if (!rest.empty() && rest[0] == '@')
    return readNameList(run, std::string(rest.substr(1)), option,
                        [&list](const std::string& line) { list.add(line); });
  if (rest.empty()) return false;
  list.add(rest);
  return true;
}

// A second -L is ignored while a log is open. 'L' must come before '+': "-LL+" appends and copies
// output to the screen, while "-L+L" only copies to the screen.
void openLog(Run& run, std::string_view rest) {
  if (run.logFile && run.logFile->isOpen()) return;
  bool append = !rest.empty() && rest[0] == 'L';
  if (append) rest.remove_prefix(1);
  bool screenToo = !rest.empty() && rest[0] == '+';
  auto log = std::make_unique<OutFile>(run);
  // When opening fails, the log stays unset, so later output falls back to the screen.
  if (!log->open(kLogFileName, append ? "a" : "w")) {
    run.logFile.reset();
    optionError(run, "'-L': cannot open logging file, write to screen");
    return;
  }
  run.logFile = std::move(log);
  run.logToScreenToo = screenToo;
  // The banner goes only to the log; the notice after it goes to both the screen and the log.
  logOnly(run, "%s\n\n", programBanner());
  progress(run, "%s screen output to file '%s'\n", append ? "appending" : "writing", kLogFileName);
}

void changeWorkDir(Run& run, std::string_view path) {
  if (path.empty()) return;
  run.opt.workDir.assign(path);
  // workDir keeps the given path even when the change fails, while changedDir records only a
  // successful change.
  if (fs::changeDirectory(run.opt.workDir)) run.changedDir = run.opt.workDir;
}

void warningLevel(Run& run, std::string_view rest) {
  // The mask is cleared first, so any rejected -W leaves every warning off.
  run.opt.warningMask = 0;
  if (rest.empty()) {
    optionError(run, "'-W': no warninglevel specified (level = 0...%u)", kMaxWarningLevel);
    return;
  }
  bool digitsOnly = true;
  // This rejects any non-digit, for example "2x", which leadingNumber alone would read as 2.
  for (char c : rest) digitsOnly = digitsOnly && isDigit(c);
  auto level = leadingNumber(rest, false);
  if (!digitsOnly || !level || *level > static_cast<std::int64_t>(kMaxWarningLevel)) {
    optionError(run, "'-W': illegal warninglevel (level = 0...%u)", kMaxWarningLevel);
    return;
  }
  // Level n sets the lowest n bits. Example: -W2 gives 3, so warnAt(1) and warnAt(2) hold. -W0
  // gives 0, and -W4 gives 15, the default mask.
  run.opt.warningMask = (1u << *level) - 1u;
}

void nestingLevel(Run& run, std::string_view rest) {
  // -dN stores N - 1. Example: -d5 gives 4. -d0 and -d1 both give 0, and anything above 9999 gives
  // 9998. Without a leading digit the option is ignored.
  auto n = leadingNumber(rest, false);
  if (!n) return;
  if (*n <= 0)
    run.opt.maxNesting = 0;
  else if (*n > static_cast<std::int64_t>(kMaxNesting))
    run.opt.maxNesting = kMaxNesting - 1;
  else
    run.opt.maxNesting = static_cast<std::uint32_t>(*n - 1);
}

// The -l family: the metric limits need their number, else the word is
// taken as -l.
void listOrLimit(Run& run, std::string_view text) {
  Options& o = run.opt;
  // "lantern" prints the build's compile date and time and changes no setting.
  if (startsWith(text, "lantern")) {
    out(run, "Compilation: %s, %s\n", __DATE__, __TIME__);
    return;
  }
  struct Limit {
    const char* word;
    std::int32_t Options::*field;
  };
  static constexpr Limit kLimits[] = {
      {"lbpfile", &Options::limitBytesPerFile},     {"llpfile", &Options::limitLinesPerFile},
      {"lfpfile", &Options::limitFunctionsPerFile}, {"lopfile", &Options::limitLocPerFile},
      {"llpfunc", &Options::limitLinesPerFunction},
  };
  for (const Limit& l : kLimits) {
    if (!startsWith(text, l.word)) continue;
    // The number must follow the word directly and may be signed; a negative value is stored as
    // given. A limit word with no number falls through to the -l / -l1 test below.
    if (auto n = leadingNumber(text.substr(std::string_view(l.word).size()), true)) {
      o.*l.field = clampInt32(*n);
      o.limitsActive = true;
      return;
    }
  }
  if (startsWith(text, "lcpfile")) {
    if (auto n = leadingNumber(text.substr(7), true)) {
      // Example: "lcpfile150" stores 100.
      o.limitCommentPercent = static_cast<std::int32_t>(*n < 0 ? 0 : *n > 100 ? 100 : *n);
      o.limitsActive = true;
      return;
    }
  }
  // The second character decides: "-l1..." lists once per body, and every other -l word, including
  // "llpfile" with no number, sets listOnce.
  if (text.size() > 1 && text[1] == '1')
    o.listOncePerBody = true;
  else
    o.listOnce = true;
}

void outputFile(Run& run, std::string_view rest) {
  // An empty -o resets the listing file to the default. A name that acceptOutputFile refuses keeps
  // the previous setting.
  if (rest.empty()) {
    optionError(run, "'-o': no filename given, write to default file");
    run.opt.listingFile = "KVD.LST";
    return;
  }
  std::string name(rest);
  if (acceptOutputFile(run, name, "KVD.LST")) run.opt.listingFile = name;
}

[[noreturn]] void help(Run& run, std::string_view text) {
  if (text.size() > 1 && text[1] == '?')
    printAlphabeticalHelp(run);
  else
    printGroupedHelp(run);
  run.unwind("help");
}

// One option starting at text[0]. Returns true when the characters after
// `-s` are to be read as further options.
bool parseOne(Run& run, std::string_view text) {
  Options& o = run.opt;
  const std::string_view rest = text.substr(1);
  const char next = rest.empty() ? '\0' : rest[0];
  switch (text[0]) {
    case '?':
    case 'h':
      help(run, text);
    case 'C':
      // The CSS words are tested before plain -C. Only a lowercase 's' after 'C' selects the
      // by-line form.
      if (startsWith(text, "CSSLST="))
        o.cssList = unifySlashes(text.substr(7));
      else if (startsWith(text, "CSSSRC="))
        o.cssSource = unifySlashes(text.substr(7));
      else {
        o.fileTables = true;
        o.fileTablesByLine = next == 's';
      }
      break;
    case 'D':
      // "-D@file" declares each line of the list file. Because "DOT" is tested before a plain
      // declaration, a -D text starting with "OT" is never taken as an alias.
      if (next == '@') {
        readNameList(run, std::string(rest.substr(1)), "-D",
                     [&run](const std::string& line) { declareAliasText(run, line); });
      } else if (startsWith(text, "DOT")) {
        graphOption(o.dot, text.substr(3), "KVD.DOT");
      } else if (rest.empty()) {
        optionError(run, "'-D': no defines specified");
      } else {
        declareAliasText(run, rest);
      }
      break;
    case 'E':
      if (rest.empty())
        optionError(run, "'-E': no items specified");
      else
        addNames(run, rest, "-E", o.externalNames);
      break;
    case 'F':
      // FILESDIR is tested first because FILES is its prefix; each clears the other. Any other -F
      // word switches both character sets to ASCII.
      if (startsWith(text, "FILESDIR")) {
        o.filesByDir = true;
        o.filesByName = false;
      } else if (startsWith(text, "FILES")) {
        o.filesByName = true;
        o.filesByDir = false;
      } else {
        o.treeChars = kAsciiChars;
        o.boxChars = kAsciiChars;
      }
      break;
    case 'G':
      if (startsWith(text, "GML")) {
        graphOption(o.gml, text.substr(3), "KVD.GML");
      } else {
        o.writeDb = true;
        o.writeDbBase = databaseBase(rest);
      }
      break;
    case 'H':
      // The longer words come first because HTML is a prefix of both. Any other -H word sets
      // nothing.
      if (startsWith(text, "HTMLHELP")) {
        o.html = true;
        o.htmlHelp = true;
      } else if (startsWith(text, "HTMLPRE")) {
        o.html = true;
        o.htmlPrefix.assign(text.substr(7));
      } else if (startsWith(text, "HTML")) {
        o.html = true;
        o.htmlPath.assign(text.substr(4));
      }
      break;
    case 'L':
      openLog(run, rest);
      break;
    case 'N':
      // Only the exact word NOREL sets noRel; every other -N word sets noOutput.
      if (text == "NOREL")
        o.noRel = true;
      else
        o.noOutput = true;
      break;
    case 'Q':
      if (rest.empty())
        optionError(run, "'-Q': no name specified");
      else if (addNames(run, rest, "-Q", o.dumpList))
        o.dump = true;
      break;
    case 'R':
      // After "RTF", the rest of the word is the file name. Any other -R word, except the exact
      // RATIONAL, turns on reverse and clears noUndef, while -noundef takes effect only when
      // reverse is off, so the later option cannot override the earlier one.
      if (startsWith(text, "RTF")) {
        o.rtf = true;
        o.rtfFile = text.size() > 3 ? std::string(text.substr(3)) : std::string("KVD.RTF");
      } else if (text == "RATIONAL") {
        o.rational = true;
      } else {
        o.reverse = true;
        o.noUndef = false;
      }
      break;
    case 'S':
      if (rest.empty()) {
        optionError(run, "'-S': no name specified");
      } else if (addNames(run, rest, "-S", o.searchList)) {
        // Search turns off an earlier -m, -f and -a, and those options are ignored after it while
        // search stays on.
        o.search = true;
        o.startFunction.clear();
        o.shortForm = false;
        o.allFunctions = false;
      }
      break;
    case 'T':
      if (startsWith(text, "TAGS")) {
        o.tags = true;
        if (text.size() > 4) o.tagsFile.assign(text.substr(4));
      }
      break;
    case 'V':
      if (startsWith(text, "VCG")) graphOption(o.vcg, text.substr(3), "KVD.VCG");
      break;
    case 'W':
      if (startsWith(text, "WD="))
        changeWorkDir(run, text.substr(3));
      else
        warningLevel(run, rest);
      break;
    case 'X':
      // Only the exact words XSCHEME and XLAMBDA are accepted; every other -X word only prints a
      // notice.
      if (text == "XSCHEME")
        o.scheme = true;
      else if (text == "XLAMBDA")
        o.lambda = true;
      else
        out(run, "option -X is no longer available\n");
      break;
    case 'Y':
      out(run, "option -Y is no longer available\n");
      break;
    case 'Z':
      o.callersMembers = true;
      o.callersMembersByCount = next == 's';
      break;
    case 'a':
      if (!o.search) o.allFunctions = true;
      break;
    case 'c':
      if (text == "cmdline") {
        o.cmdline = true;
      } else if (text == "charwarn") {
        o.charWarn = true;
      } else {
        o.callCounts = true;
        o.callCountsByCount = next == 's';
      }
      break;
    case 'd':
      if (text == "dirstat")
        o.dirStat = true;
      else if (text == "defmacro")
        o.defmacro = true;
      else if (startsWith(text, "daVinci"))
        graphOption(o.daVinci, text.substr(7), "KVD.daVinci");
      else
        nestingLevel(run, rest);
      break;
    case 'e':
      o.textFiles = true;
      // "-e," sets a comma separator; a bare -e keeps the tab.
      if (!rest.empty()) o.textSeparator = next;
      break;
    case 'f':
      if (startsWith(text, "font")) {
        std::string_view mod = text.substr(4);
        // Only "-font@name" sets the font file. Anything else after "font" prints a notice.
        if (!mod.empty() && mod[0] == '@')
          o.fontFile.assign(mod.substr(1));
        else
          out(run, "missing modifier for option '-%.*s'\n", static_cast<int>(text.size()), text.data());
      } else if (!o.search) {
        o.shortForm = true;
      }
      break;
    case 'g':
      o.readDb = true;
      o.readDbBase = databaseBase(rest);
      break;
    case 'i':
      if (text == "ignoflow") {
        o.ignoreOverflow = true;
      } else if (!rest.empty()) {
        if (addNames(run, rest, "-i", o.ignoreList)) o.ignore = true;
      }
      break;
    case 'l':
      listOrLimit(run, text);
      break;
    case 'm':
      if (!o.search && !rest.empty()) o.startFunction.assign(rest.substr(0, kMaxStartFunction));
      break;
    case 'n':
      if (text == "noundef") {
        if (!o.reverse) o.noUndef = true;
      } else {
        o.criticalPath = true;
        o.criticalPathAll = next == 'a';
      }
      break;
    case 'o':
      outputFile(run, rest);
      break;
    case 'p':
      out(run, "option -p is set by default\n");
      break;
    case 'r':
      out(run, "option -r is set by default\n");
      break;
    case 's':
      out(run, "option -s is set by default\n");
      // Returning true makes parseOption drop the 's' and parse the rest of the word as a new
      // option. Example: "-sa" acts as -s followed by -a.
      return true;
    case 't':
      // Only these exact words are accepted; any other -t word is ignored without a message.
      if (text == "time")
        o.time = true;
      else if (text == "touch")
        o.touch = true;
      else if (text == "tabwarn")
        o.tabWarn = true;
      break;
    case 'u':
      o.undefinedList = true;
      break;
    case 'x':
      out(run, "option -x is set by default\n");
      break;
    case 'y':
      o.crossLinks = true;
      break;
    case 'z':
      o.callFileRef = true;
      break;
    default:
      // An unknown first letter ends the run through unwind after the notice.
      out(run, "illegal option '%c' (use option -? for help)\n", text[0]);
      run.unwind("illegal option");
  }
  return false;
}

}  // namespace

bool splitAliasDeclaration(std::string_view text, std::string& name1, std::string& name2) {
  // The whole text is trimmed first, so inner blank runs collapse. The split is at the first '=',
  // which means a second '=' ends up in name2 and fails aliasNameOk. Example: "my  f = g" gives
  // "my f" and "g".
  std::string t = trim(text);
  auto eq = t.find('=');
  if (eq == std::string::npos) return false;
  name1 = trim(std::string_view(t).substr(0, eq));
  name2 = trim(std::string_view(t).substr(eq + 1));
  return aliasNameOk(name1) && aliasNameOk(name2);
}

void parseOption(Run& run, std::string_view text) {
  // Only -s passes the rest of its word on; an empty rest ends the word.
  while (!text.empty() && parseOne(run, text)) text.remove_prefix(1);
}

}  // namespace kvd
