// The option settings of one run: every option value with its default.
// Reset at the start of each run and changed only by the option parser.
#pragma once

#include <cstdint>
#include <string>

#include "engine/textlist.h"

namespace kvd {

// Drawing character sets: horizontal, vertical, top-left, top-right,
// bottom-left, bottom-right, tee down, tee up, tee right, tee left, cross.
enum DrawChar { kHoriz, kVert, kTopLeft, kTopRight, kBottomLeft, kBottomRight, kTeeDown, kTeeUp, kTeeRight, kTeeLeft, kCross };
inline constexpr char kTreeCharsCp437[12] = "\xC4\xB3\xDA\xBF\xC0\xD9\xC2\xC1\xC3\xB4\xC5";
inline constexpr char kBoxCharsCp437[12] = "\xCD\xBA\xC9\xBB\xC8\xBC\xCB\xCA\xCC\xB9\xCE";
inline constexpr char kAsciiChars[12] = "-|+++++++++";

inline constexpr std::int32_t kNoLimit = -1;
inline constexpr unsigned kMaxWarningLevel = 4;
inline constexpr std::uint32_t kMaxNesting = 9999;

// One graph export: on, extended form, file name.
struct GraphExport {
  bool on = false;
  bool extended = false;
  std::string file;
};

struct Options {
  void reset() { *this = Options{}; }

  bool fileTables = false;         // -C
  bool fileTablesByLine = false;   // -Cs
  std::string cssList;             // -CSSLST=
  std::string cssSource;           // -CSSSRC=
  GraphExport dot{false, false, "KVD.DOT"};
  GraphExport gml{false, false, "KVD.GML"};
  GraphExport vcg{false, false, "KVD.VCG"};
  GraphExport daVinci{false, false, "KVD.daVinci"};
  TextList aliasDeclarations;      // -D texts as given (the pairs go to the item tables)
  TextList externalNames;          // -E
  std::string treeChars = kTreeCharsCp437;
  std::string boxChars = kBoxCharsCp437;
  bool filesByName = false;        // -FILES
  bool filesByDir = false;         // -FILESDIR
  bool writeDb = false;            // -G
  std::string writeDbBase = "QEX";
  bool html = false;               // -HTML, -HTMLHELP, -HTMLPRE
  bool htmlHelp = false;
  std::string htmlPath;
  std::string htmlPrefix = "KVD";
  bool noOutput = false;           // -N
  bool noRel = false;              // -NOREL
  TextList dumpList;               // -Q
  bool dump = false;
  bool reverse = false;            // -R
  bool rational = false;           // -RATIONAL
  bool rtf = false;                // -RTF
  std::string rtfFile = "KVD.RTF";
  TextList searchList;             // -S
  bool search = false;
  bool tags = false;               // -TAGS
  std::string tagsFile = "TAGS";
  unsigned warningMask = 15;       // -W
  std::string workDir;             // -WD=
  bool scheme = false;             // -XSCHEME
  bool lambda = false;             // -XLAMBDA
  bool callersMembers = false;     // -Z
  bool callersMembersByCount = false;  // -Zs
  bool allFunctions = false;       // -a
  bool callCounts = false;         // -c
  bool callCountsByCount = false;  // -cs
  bool charWarn = false;           // -charwarn
  bool cmdline = false;            // -cmdline
  bool defmacro = false;           // -defmacro
  bool dirStat = false;            // -dirstat
  std::uint32_t maxNesting = kMaxNesting;  // -d
  bool textFiles = false;          // -e
  char textSeparator = '\t';
  bool shortForm = false;          // -f
  bool readDb = false;             // -g
  std::string readDbBase = "QEX";
  TextList ignoreList;             // -i
  bool ignore = false;
  bool ignoreOverflow = false;     // -ignoflow
  bool listOnce = false;           // -l
  bool listOncePerBody = false;    // -l1
  bool limitsActive = false;
  std::int32_t limitBytesPerFile = kNoLimit;     // -lbpfile
  std::int32_t limitLinesPerFile = kNoLimit;     // -llpfile
  std::int32_t limitFunctionsPerFile = kNoLimit; // -lfpfile
  std::int32_t limitLocPerFile = kNoLimit;       // -lopfile
  std::int32_t limitLinesPerFunction = kNoLimit; // -llpfunc
  std::int32_t limitCommentPercent = kNoLimit;   // -lcpfile
  std::string startFunction;       // -m (up to 399 characters)
  bool criticalPath = false;       // -n
  bool criticalPathAll = false;    // -na
  bool noUndef = false;            // -noundef
  std::string listingFile = "KVD.LST";  // -o
  bool optP = true, optR = true, optS = true, optX = true;  // kept for old command lines
  bool tabWarn = false;            // -tabwarn
  bool time = false;               // -time
  bool touch = false;              // -touch
  bool undefinedList = false;      // -u
  bool crossLinks = false;         // -y
  bool callFileRef = false;        // -z
  std::string fontFile;            // -font@ (handed to the colour reader)

  // Warning test: level 1..4 is shown when its bit is in the mask.
  bool warnAt(unsigned level) const { return level >= 1 && level <= 4 && (warningMask & (1u << (level - 1))); }
};

}  // namespace kvd
