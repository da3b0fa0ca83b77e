// The help text: one table of entries in alphabetical order of the option
// words, printed either whole (-??) or grouped by subject (-?, -h).
#include <algorithm>
#include <string>
#include <string_view>

#include "engine/messages.h"
#include "engine/option_parser.h"
#include "engine/run.h"

namespace kvd {

namespace {

constexpr int kContinued = -1;  // continues the previous entry on a new line
constexpr int kGroupCount = 9;

struct HelpEntry {
  int group;
  const char* word;
  const char* text;     // may hold %s (the string argument), %lu (the numbers) and %%
  const char* str = nullptr;
  unsigned long n1 = 0;
  unsigned long n2 = 0;
};

// clang-format off
constexpr HelpEntry kHelp[] = {
    {1, "", "Syntax: KVDWIN [options [$cmdfile]] <[+]file> <@filelist>"},
    {3, "-C[s]", "list of files with function tables, 's' sorts by line numbers"},
    {4, "-CSSLST=x", "specifies cascaded style sheet (CSS) file for HTML output"},
    {4, "-CSSSRC=x", "specifies cascaded style sheet (CSS) file for HTML source view"},
    {2, "-D[..]", "specifies names (-Dname1=name2) or file with names (-D@namelist)"},
    {kContinued, "", "of functions which should be linked together"},
    {4, "-DOT[x]", "generate DOT file, 'x' is optional filename (default: %s)", "KVD.DOT"},
    {2, "-E[..]", "specifies name (-Ename) or file with names (-E@namelist) of"},
    {kContinued, "", "external (builtin) functions"},
    {3, "-F", "use ASCII characters for calltree output, default: semigraphic"},
    {4, "-FILES", "generate list of scanned files sorted by filename"},
    {4, "-FILESDIR", "generate list of scanned files sorted by directory name"},
    {5, "-G[name]", "generate database, use 'name' as base name for database files"},
    {4, "-GML[x]", "generate GML file, 'x' is optional filename (default: %s)", "KVD.GML"},
    {4, "-HTML[x]", "generate HTML files, 'x' is optional path"},
    {4, "-HTMLHELP", "generate MS HTML Help project file"},
    {4, "-HTMLPREx", "generate HTML files, 'x' is filename prefix (default: %s)", "KVD"},
    {8, "-L[L][+]", "redirect screen output to file '%s', '+' writes to screen", "KVD.LOG"},
    {kContinued, "", "and file, -LL[+] appends to existing file"},
    {3, "-N", "do not write output file"},
    {3, "-NOREL", "display every branch, do not use 'relations shown at ...' messages"},
    {3, "-Q[..]", "specifies name (-Qname) or file with names (-Q@namelist) of source"},
    {kContinued, "", "files to dump contents"},
    {3, "-R", "display the function tree hierarchy in reverse order as a list of"},
    {kContinued, "", "the calling functions of the referenced basic function"},
    {4, "-RATIONAL", "generate Rational Rose Petal files for callgraph visualisation"},
    {4, "-RTF[x]", "generate RTF file, 'x' is optional filename (default: %s)", "KVD.RTF"},
    {3, "-S[..]", "specifies name (-Sname) or file with names (-S@namelist) of"},
    {kContinued, "", "functions to search for and to dump"},
    {4, "-TAGS[x]", "generate TAGS file, 'x' is optional filename (default: TAGS)"},
    {4, "-VCG[x]", "generate VCG file, 'x' is optional filename (default: %s)", "KVD.VCG"},
    {7, "-Wlevel", "set error message and warning level: 0...%lu (default: %lu)", nullptr, kMaxWarningLevel, kMaxWarningLevel},
    {8, "-WD=path", "set working directory to 'path'"},
    {2, "-XLAMBDA", "recognize 'lambda' keyword for unnamed function declaration"},
    {2, "-XSCHEME", "assume SCHEME source code for analysis (default: LISP)"},
    {3, "-Z[s]", "list callers/members for each function, 's' sorts by number of"},
    {kContinued, "", "calls"},
    {3, "-a", "list all functions (also previously referenced functions)"},
    {3, "-c[s]", "number of calls to each function, 's' sorts by number of calls"},
    {7, "-charwarn", "warning if illegal characters are found in the source code"},
    {3, "-cmdline", "print command line information to output file"},
    {4, "-daVinci[x]", "generate daVinci file, 'x' is optional filename"},
    {kContinued, "", "(default: %s)", "KVD.daVinci"},
    {2, "-defmacro", "recognize 'defmacro' in SCHEME source code"},
    {3, "-dirstat", "show directory statistics"},
    {3, "-dn", "limitation of the maximum function nestinglevel (n <= %lu)", nullptr, kMaxNesting},
    {4, "-e[char]", "generate formatted text-files with function and file list"},
    {3, "-f", "display in short form, only function names, no elements"},
    {8, "-font@name", "specifies file with source view font color description"},
    {5, "-g[name]", "read database, use 'name' as base name for database files"},
    {7, "-ignoflow", "ignore internal buffer overflow (try to resync)"},
    {3, "-i[..]", "specifies name (-iname) or file with names (-i@namelist) of"},
    {kContinued, "", "function members to ignore in output tree"},
    {3, "-l[1]", "list functions only once in case of consecutive calls, -l1 lists"},
    {kContinued, "", "only once for every function body"},
    {6, "-lbpfile#", "limit for bytes per file"},
    {6, "-lcpfile#", "limit for comment portion per file [%%]"},
    {6, "-lfpfile#", "limit for functions per file"},
    {6, "-llpfile#", "limit for lines per file"},
    {6, "-llpfunc#", "limit for lines per function"},
    {6, "-lopfile#", "limit for LOC per file"},
    {3, "-mname", "start with function 'name' (-mname) or topmost (-m+)"},
    {3, "-n[a]", "display the most critical function call path, 'a' displays for"},
    {kContinued, "", "all functions without callers (descending order)"},
    {3, "-noundef", "ignore undefined functions in output calltree"},
    {3, "-ofile", "output to 'file' (default file: '%s')", "KVD.LST"},
    {7, "-tabwarn", "warning if tabulator characters are found in the source code"},
    {8, "-time", "print runtime information"},
    {5, "-touch", "touch file information in database if not up-to-date"},
    {3, "-u", "list undefined functions"},
    {3, "-y", "file cross link list"},
    {3, "-z", "function call file reference"},
    {8, "-?", "user help information, same as -h[elp]"},
    {8, "-??", "alphabetical sorted user help information"},
    {kContinued, "", ""},
    {8, "cmdfile", "file(s) with (additional) command line options"},
    {8, "[+]file", "source file(s), '+' searches also subdirectories for given file"},
    {8, "filelist", "file(s) with list of source file(s), wildcards accepted"},
    {kContinued, "", ""},
    {9, "", "The use of command line wildcards '*' and '?' is possible."},
    {kContinued, "", "Options can be stored in environment variable '%s' (use space as delimiter).", "KVD"},
};
// clang-format on

const char* const kHeadings[kGroupCount + 1] = {
    nullptr, nullptr, "SOURCE ANALYSIS", "OUTPUT", "OUTPUT FORMAT", "DATABASE", "METRICS LIMIT", "WARNING", "MISC.",
    nullptr};

// The description with its arguments put in: %s takes the text argument,
// each %lu the next number, %% gives one percent sign.
std::string description(const HelpEntry& e) {
  std::string r;
  std::string_view t = e.text;
  bool firstNumber = true;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '%') {
      r += t[i];
    } else if (t.substr(i, 2) == "%%") {
      r += '%';
      ++i;
    } else if (t.substr(i, 2) == "%s") {
      r += e.str ? e.str : "";
      ++i;
    } else if (t.substr(i, 3) == "%lu") {
      r += std::to_string(firstNumber ? e.n1 : e.n2);
      firstNumber = false;
      i += 2;
    } else {
      r += t[i];
    }
  }
  return r;
}

// Prints the help lines and pauses after each screenful.
class HelpPrinter {
 public:
  explicit HelpPrinter(Run& run) : run_(run) { run_.host.flags.tabMode = true; }
  ~HelpPrinter() { run_.host.flags.tabMode = false; }
  HelpPrinter(const HelpPrinter&) = delete;
  HelpPrinter& operator=(const HelpPrinter&) = delete;

  void line(const std::string& text) {
    out(run_, "%s\n", text.c_str());
    if (++lines_ >= kPageLines) {
      run_.host.pagePause();
      lines_ = 2;
    }
  }
  void entry(const HelpEntry& e) {
    std::string d = description(e);
    line(*e.word ? std::string(e.word) + '\t' + d : d);
  }
  void finish() {
    if (lines_ > 21) run_.host.pagePause();
  }

 private:
  static constexpr int kPageLines = 25;
  Run& run_;
  int lines_ = 3;
};

}  // namespace

void printAlphabeticalHelp(Run& run) {
  HelpPrinter p(run);
  for (const HelpEntry& e : kHelp) p.entry(e);
  p.finish();
}

void printGroupedHelp(Run& run) {
  std::size_t longest = 0;
  for (const HelpEntry& e : kHelp) longest = std::max(longest, std::string_view(e.word).size());
  HelpPrinter p(run);
  for (int g = 1; g <= kGroupCount; ++g) {
    if (kHeadings[g]) {
      p.line("");
      p.line(std::string(longest + 1, ' ') + "---- " + kHeadings[g] + " OPTIONS ----");
    }
    bool inGroup = false;
    for (const HelpEntry& e : kHelp) {
      if (e.group != kContinued) inGroup = e.group == g;
      if (inGroup) p.entry(e);
    }
  }
  p.finish();
}

}  // namespace kvd
