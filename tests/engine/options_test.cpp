// The option language: settings, messages, exclusions and the help printers.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "engine/messages.h"
#include "engine/option_parser.h"
#include "engine/run.h"
#include "platform/filesys.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace kvd {
namespace {

using test::TempDir;
using test::TestHost;

// Parses each option in turn on a fresh Run whose options are reset first. The first
// RecoveryUnwind stops the loop and sets unwound, so later options are never parsed.
struct Parsed {
  TestHost host;
  Run run{host};
  bool unwound = false;
  explicit Parsed(const std::vector<std::string>& options) {
    run.opt.reset();
    try {
      for (const auto& o : options) parseOption(run, o);
    } catch (const RecoveryUnwind&) {
      unwound = true;
    }
  }
  const Options& opt() const { return run.opt; }
  const std::string& screen() const { return host.screenText; }
};

// One parameterised case: the options without their dash, the exact screen text they must produce,
// and a check on the resulting Options.
struct SettingCase {
  std::vector<std::string> options;
  std::string screen;  // expected screen text
  std::function<bool(const Options&)> check;
};

// gtest calls this to print a case; the options are joined with " -" and cut to 40 characters.
void PrintTo(const SettingCase& c, std::ostream* os) {
  // Only plain characters: the text becomes part of the test's name.
  std::string text;
  for (const auto& o : c.options) text += " -" + o;
  for (char& ch : text)
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != ' ') ch = '_';
  *os << text.substr(0, 40);
}

class SettingTest : public ::testing::TestWithParam<SettingCase> {};

// Every case must parse without unwinding, so each error message checked here is reported without
// ending the parse.
TEST_P(SettingTest, SetsAndReports) {
  const SettingCase& c = GetParam();
  Parsed p(c.options);
  EXPECT_FALSE(p.unwound);
  EXPECT_EQ(p.screen(), c.screen);
  EXPECT_TRUE(c.check(p.opt()));
}

// Shared by the out-of-range and the non-numeric warning level cases.
const std::string kIllegalLevel = "error option '-W': illegal warninglevel (level = 0...4)\n";

// -W clears the mask before reading, so a bad or missing level leaves 0; -W2 gives 3, and -W0 then
// -W4 gives 15. -dN stores N - 1, with both 0 and 1 giving 0. Any number above 9999 gives 9998,
// and -dx leaves the default 9999. A comment limit above 100 percent becomes 100, and a negative
// one becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Options, SettingTest,
    ::testing::Values(
        // Warning levels: the mask is cleared before the level is read.
        SettingCase{{"W7"}, kIllegalLevel, [](const Options& o) { return o.warningMask == 0; }},
        SettingCase{{"Wx"}, kIllegalLevel, [](const Options& o) { return o.warningMask == 0; }},
        SettingCase{{"W"}, "error option '-W': no warninglevel specified (level = 0...4)\n",
                    [](const Options& o) { return o.warningMask == 0; }},
        SettingCase{{"W2"}, "", [](const Options& o) { return o.warningMask == 3 && o.warnAt(2) && !o.warnAt(3); }},
        SettingCase{{"W0", "W4"}, "", [](const Options& o) { return o.warningMask == 15; }},
        // Nesting limit.
        SettingCase{{"d0"}, "", [](const Options& o) { return o.maxNesting == 0; }},
        SettingCase{{"d1"}, "", [](const Options& o) { return o.maxNesting == 0; }},
        SettingCase{{"d500"}, "", [](const Options& o) { return o.maxNesting == 499; }},
        SettingCase{{"d10000"}, "", [](const Options& o) { return o.maxNesting == 9998; }},
        SettingCase{{"d99999999999999999999999"}, "", [](const Options& o) { return o.maxNesting == 9998; }},
        SettingCase{{"dx"}, "", [](const Options& o) { return o.maxNesting == 9999; }},
        // Metric limits; a limit word without its number is -l.
        SettingCase{{"lcpfile150"}, "",
                    [](const Options& o) { return o.limitCommentPercent == 100 && o.limitsActive && !o.listOnce; }},
        SettingCase{{"lcpfile-5"}, "", [](const Options& o) { return o.limitCommentPercent == 0 && o.limitsActive; }},
        SettingCase{{"lcpfile"}, "",
                    [](const Options& o) { return o.limitCommentPercent == -1 && !o.limitsActive && o.listOnce; }},
        SettingCase{{"llpfunc-7", "lbpfile9999999999"}, "",
                    [](const Options& o) {
                      // Limits other than the percentage keep negative values, and a figure too
                      // large for 32 bits becomes 2147483647.
                      return o.limitLinesPerFunction == -7 && o.limitBytesPerFile == 2147483647 && o.limitsActive;
                    }},
        SettingCase{{"l1"}, "", [](const Options& o) { return o.listOncePerBody && !o.listOnce; }},
        // Ignored words and the old options.
        SettingCase{{"Tfoo", "Vxyz", "Hx", "tx"}, "",
                    [](const Options& o) { return !o.tags && !o.vcg.on && !o.html && !o.time; }},
        SettingCase{{"Xfoo", "Y", "p", "rx", "x"},
                    "option -X is no longer available\noption -Y is no longer available\n"
                    "option -p is set by default\noption -r is set by default\noption -x is set by default\n",
                    [](const Options& o) { return !o.scheme && o.optP && o.optR && o.optX; }},
        SettingCase{{"sa"}, "option -s is set by default\n", [](const Options& o) { return o.allFunctions; }},
        SettingCase{{"ssu"}, "option -s is set by default\noption -s is set by default\n",
                    [](const Options& o) { return o.undefinedList; }},
        SettingCase{{""}, "", [](const Options& o) { return o.listingFile == "KVD.LST"; }},
        // Database base names.
        SettingCase{{"G\\db\\"}, "", [](const Options& o) { return o.writeDb && o.writeDbBase == "\\db\\QEX"; }},
        SettingCase{{"Gfoo", "G"}, "", [](const Options& o) { return o.writeDb && o.writeDbBase == "QEX"; }},
        SettingCase{{"gbase/"}, "", [](const Options& o) { return o.readDb && o.readDbBase == "base/QEX"; }},
        // Exclusions.
        SettingCase{{"R", "noundef"}, "", [](const Options& o) { return o.reverse && !o.noUndef; }},
        SettingCase{{"noundef", "R"}, "", [](const Options& o) { return o.reverse && !o.noUndef; }},
        SettingCase{{"noundef"}, "", [](const Options& o) { return o.noUndef; }},
        SettingCase{{"FILESDIR", "FILES"}, "", [](const Options& o) { return o.filesByName && !o.filesByDir; }},
        SettingCase{{"FILES", "FILESDIR"}, "", [](const Options& o) { return !o.filesByName && o.filesByDir; }},
        SettingCase{{"mstart", "f", "a", "Sfoo", "mother", "f", "a"}, "",
                    [](const Options& o) {
                      // -S wins over -m whether -m comes before or after it, and the -f and -a
                      // given around -S leave shortForm and allFunctions off. In the cases above,
                      // -R beats -noundef in either order, while -FILES and -FILESDIR follow
                      // whichever comes last.
                      return o.search && o.searchList.contains("foo") && o.startFunction.empty() && !o.shortForm &&
                             !o.allFunctions;
                    }},
        // HTML, RTF, TAGS, the graph exports.
        SettingCase{{"HTMLPRE"}, "", [](const Options& o) { return o.html && o.htmlPrefix.empty(); }},
        SettingCase{{"HTMLout", "HTMLHELP"}, "",
                    [](const Options& o) { return o.html && o.htmlHelp && o.htmlPath == "out" && o.htmlPrefix == "KVD"; }},
        SettingCase{{"RTFx.rtf"}, "", [](const Options& o) { return o.rtf && o.rtfFile == "x.rtf" && !o.reverse; }},
        SettingCase{{"RTFx.rtf", "RTF"}, "", [](const Options& o) { return o.rtf && o.rtfFile == "KVD.RTF"; }},
        SettingCase{{"RATIONAL", "Rx"}, "", [](const Options& o) { return o.rational && o.reverse; }},
        SettingCase{{"TAGSmytags"}, "", [](const Options& o) { return o.tags && o.tagsFile == "mytags"; }},
        SettingCase{{"DOTg.dot", "DOT+"}, "",
                    [](const Options& o) { return o.dot.on && o.dot.extended && o.dot.file == "g.dot"; }},
        SettingCase{{"GMLg.gml", "GML"}, "",
                    [](const Options& o) { return o.gml.on && !o.gml.extended && o.gml.file == "KVD.GML" && !o.writeDb; }},
        SettingCase{{"VCG+"}, "", [](const Options& o) { return o.vcg.on && o.vcg.extended && o.vcg.file == "KVD.VCG"; }},
        SettingCase{{"daVinciv.dv"}, "", [](const Options& o) { return o.daVinci.on && o.daVinci.file == "v.dv"; }},
        SettingCase{{"CSSLST=a\\\\b//c.css", "CSSSRC=s\\t.css"}, "",
                    [](const Options& o) { return o.cssList == "a/b/c.css" && o.cssSource == "s/t.css" && !o.fileTables; }},
        // Letter options with a modifier.
        SettingCase{{"Cs", "Zs", "cs", "na"}, "",
                    [](const Options& o) {
                      // The s and a modifiers set the by-line, by-count and all flags on top of
                      // each option's main flag.
                      return o.fileTables && o.fileTablesByLine && o.callersMembersByCount && o.callCountsByCount &&
                             o.criticalPathAll;
                    }},
        SettingCase{{"Cs", "C", "Zs", "Z", "cs", "c", "na", "n"}, "",
                    [](const Options& o) {
                      // A plain letter after its modified form keeps the main flag but clears the
                      // modifier's flag.
                      return o.fileTables && !o.fileTablesByLine && o.callersMembers && !o.callersMembersByCount &&
                             o.callCounts && !o.callCountsByCount && o.criticalPath && !o.criticalPathAll;
                    }},
        SettingCase{{"e;"}, "", [](const Options& o) { return o.textFiles && o.textSeparator == ';'; }},
        SettingCase{{"e"}, "", [](const Options& o) { return o.textFiles && o.textSeparator == '\t'; }},
        SettingCase{{"F"}, "", [](const Options& o) { return o.treeChars == "-|+++++++++" && o.boxChars == o.treeChars; }},
        SettingCase{{"font@colours.txt"}, "", [](const Options& o) { return o.fontFile == "colours.txt"; }},
        SettingCase{{"font"}, "missing modifier for option '-font'\n", [](const Options& o) { return o.fontFile.empty(); }},
        SettingCase{{"cmdline", "charwarn", "dirstat", "defmacro", "ignoflow", "time", "touch", "tabwarn"}, "",
                    [](const Options& o) {
                      // Whole-word options must not be read as letters: -cmdline leaves -c off,
                      // -dirstat leaves the nesting limit at 9999, and -ignoflow leaves -i off.
                      return o.cmdline && o.charWarn && o.dirStat && o.defmacro && o.ignoreOverflow && o.time &&
                             o.touch && o.tabWarn && !o.callCounts && o.maxNesting == 9999 && !o.ignore;
                    }},
        SettingCase{{"XSCHEME", "XLAMBDA", "NOREL", "u", "y", "z"}, "",
                    [](const Options& o) {
                      // -NOREL sets only noRel, while the longer -NORELX sets noOutput instead.
                      return o.scheme && o.lambda && o.noRel && !o.noOutput && o.undefinedList && o.crossLinks &&
                             o.callFileRef;
                    }},
        SettingCase{{"NORELX"}, "", [](const Options& o) { return o.noOutput && !o.noRel; }},
        SettingCase{{"m+"}, "", [](const Options& o) { return o.startFunction == "+"; }},
        SettingCase{{"mfoo", "m"}, "", [](const Options& o) { return o.startFunction == "foo"; }},
        SettingCase{{"m" + std::string(100000, 'a')}, "",
                    [](const Options& o) { return o.startFunction == std::string(399, 'a'); }},
        SettingCase{{"Efoo", "Ebar", "Efoo"}, "",
                    [](const Options& o) {
                      // A repeated -E name is stored once, in first-seen order. In the cases
                      // above, a -m name is cut to 399 characters, "+" is kept as a name, and a
                      // bare -m keeps the earlier name.
                      return o.externalNames.size() == 2 && o.externalNames[0] == "foo" && o.externalNames[1] == "bar";
                    }},
        SettingCase{{"Qa.lsp", "ifun"}, "",
                    [](const Options& o) { return o.dump && o.dumpList.contains("a.lsp") && o.ignore && o.ignoreList.contains("fun"); }},
        // Missing texts.
        SettingCase{{"E", "D", "Q", "S", "i"},
                    "error option '-E': no items specified\nerror option '-D': no defines specified\n"
                    "error option '-Q': no name specified\nerror option '-S': no name specified\n",
                    [](const Options& o) { return !o.dump && !o.search && !o.ignore && o.externalNames.empty(); }},
        SettingCase{{"E@", "Q@", "S@", "i@", "D@"},
                    "error option '-E': no listfile specified\nerror option '-Q': no listfile specified\n"
                    "error option '-S': no listfile specified\nerror option '-i': no listfile specified\n"
                    "error option '-D': no listfile specified\n",
                    [](const Options& o) { return !o.dump && !o.search && !o.ignore; }},
        SettingCase{{"onew.lst", "o"}, "error option '-o': no filename given, write to default file\n",
                    [](const Options& o) { return o.listingFile == "KVD.LST"; }}));

// An illegal letter unwinds at once: -u before it is applied and -y after it is never parsed. A
// whole run with it ends with status 1 before pass 1.
TEST(OptionParser, IllegalLetterEndsTheRun) {
  Parsed p({"u", "k", "y"});
  EXPECT_TRUE(p.unwound);
  EXPECT_EQ(p.screen(), "illegal option 'k' (use option -? for help)\n");
  EXPECT_TRUE(p.opt().undefinedList);
  EXPECT_FALSE(p.opt().crossLinks);

  TestHost host;
  auto r = test::runKvd(host, {"-k", "a.lsp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.screen.find("illegal option 'k' (use option -? for help)\n"), std::string::npos);
  EXPECT_EQ(r.screen.find("pass 1"), std::string::npos);
}

// Every letter option followed by 100000 characters must parse without unwinding. Long names are
// kept whole, and the error messages that some letters give do not end the parse.
TEST(OptionParser, HugeOptionTexts) {
  TempDir dir;
  const std::string tail(100000, 'x');
  Parsed p({});
  for (char letter : std::string("CDEFGHLNQRSTVWXYZacdefgilmnoprtuxyz")) {
    try {
      parseOption(p.run, std::string(1, letter) + tail);
    } catch (const RecoveryUnwind&) {
      ADD_FAILURE() << letter;
    }
  }
  // Compared with EXPECT_TRUE so that a failure does not print the texts.
  EXPECT_TRUE(p.opt().listingFile == tail);  // no such file: the name is taken
  EXPECT_TRUE(p.opt().writeDbBase == tail && p.opt().readDbBase == tail);
  EXPECT_TRUE(p.opt().externalNames.contains(tail) && p.opt().searchList.contains(tail));
  EXPECT_TRUE(p.opt().search && p.opt().startFunction.empty());  // -S came before -m
  // The letters after -d and -W are not numbers, so the nesting limit keeps 9999 and the cleared
  // warning mask stays 0.
  EXPECT_EQ(p.opt().maxNesting, 9999u);
  EXPECT_EQ(p.opt().warningMask, 0u);
}

TEST(OptionParser, EmptyHtmlPrefixNamesThePageDotHtm) {
  // The call tree page of an empty prefix is ".htm"; a listing of that name
  // collides with it, as does "kvd.htm" with the default prefix.
  const std::string collision = "error: identical names for output file and HTML-output file\n";
  // Both pairs collide: the empty prefix with ".htm" and the default prefix with "kvd.htm". The
  // run stops before pass 1 yet returns 0.
  for (auto args : {std::vector<std::string>{"-HTMLPRE", "-o.htm", "a.lsp"},
                    std::vector<std::string>{"-HTML", "-okvd.htm", "a.lsp"}}) {
    TempDir dir;
    TestHost host;
    auto r = test::runKvd(host, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.screen.find(collision), std::string::npos) << r.screen;
    EXPECT_EQ(r.screen.find("pass 1"), std::string::npos);
  }
}

TEST(OptionParser, AliasDeclarationsAreCheckedAndKept) {
  std::string n1, n2;
  // The blanks around both names are dropped, and inner runs of blanks become one.
  EXPECT_TRUE(splitAliasDeclaration("  foo  bar =  baz ", n1, n2));
  EXPECT_EQ(n1, "foo bar");
  EXPECT_EQ(n2, "baz");
  // The false cases, in order: a second '=', a '-' in a name, an empty right side, an empty left
  // side, no '=' at all, and a byte outside ASCII.
  EXPECT_FALSE(splitAliasDeclaration("a_1=B2=c", n1, n2));  // '=' is not a name character
  EXPECT_FALSE(splitAliasDeclaration("foo-bar=baz", n1, n2));
  EXPECT_FALSE(splitAliasDeclaration("foo=", n1, n2));
  EXPECT_FALSE(splitAliasDeclaration("=foo", n1, n2));
  EXPECT_FALSE(splitAliasDeclaration("foobar", n1, n2));
  EXPECT_FALSE(splitAliasDeclaration("f\xE4=x", n1, n2));

  // -D keeps its text as written and reports nothing, even for a text that splitAliasDeclaration
  // rejects; an exact repeat is stored once.
  Parsed p({"Dfoo-bar=baz", "Dx=y", "Dx=y"});
  EXPECT_EQ(p.screen(), "");
  ASSERT_EQ(p.opt().aliasDeclarations.size(), 2u);
  EXPECT_EQ(p.opt().aliasDeclarations[0], "foo-bar=baz");
  EXPECT_EQ(p.opt().aliasDeclarations[1], "x=y");
}

TEST(OptionParser, OutputFileGoesThroughTheRule) {
  TempDir dir;
  std::filesystem::create_directory("sub");
  dir.write("exists.lst", "x");
  dir.write("kvd.lst", "x");
  Parsed p({});
  // A directory name falls back to KVD.LST.
  parseOption(p.run, "osub");
  EXPECT_EQ(p.opt().listingFile, "KVD.LST");
  // The two answers are used in order, so the same existing file is first refused and then taken.
  p.host.answers = {false, true};
  parseOption(p.run, "oexists.lst");
  EXPECT_EQ(p.opt().listingFile, "KVD.LST");
  parseOption(p.run, "oexists.lst");
  EXPECT_EQ(p.opt().listingFile, "exists.lst");
  // An existing file named like the default, in any case, is taken without a question and keeps
  // its own spelling; hence only two questions in all.
  parseOption(p.run, "okvd.lst");  // the default name itself needs no question
  EXPECT_EQ(p.opt().listingFile, "kvd.lst");
  EXPECT_EQ(p.host.questions.size(), 2u);
  EXPECT_EQ(p.screen(),
            "output file sub is a directory name, using default output file\n"
            "output file exists.lst exists - overwrite? [Y/N] N\nusing default output file KVD.LST\n\n"
            "output file exists.lst exists - overwrite? [Y/N] Y\n\n");
}

TEST(OptionParser, WorkingDirectoryChangesAtOnce) {
  TempDir dir;
  std::filesystem::create_directory("work");
  const std::string before = fs::currentDirectory();
  {
    // The current directory changes while the option is parsed, and the change is recorded in
    // changedDir.
    Parsed p({"WD=", "WD=work"});
    EXPECT_EQ(p.opt().workDir, "work");
    EXPECT_EQ(p.run.changedDir, "work");
    EXPECT_EQ(fs::currentDirectory(), before + "/work");
  }
  // The test restores the directory itself before checking that a whole run returns to where it
  // started.
  fs::changeDirectory(before);

  // A whole run goes back to where it started.
  TestHost host;
  auto r = test::runKvd(host, {"-WD=work", "-N"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(fs::currentDirectory(), before);
}

TEST(OptionParser, LogFileIsOpenedOnce) {
  TempDir dir;
  {
    // The second option, -LL+, does not open the log again: there is one message, and
    // logToScreenToo stays false.
    Parsed p({"L", "LL+"});
    EXPECT_EQ(p.screen(), "writing screen output to file 'KVD.LOG'\n");
    EXPECT_FALSE(p.run.logToScreenToo);
    out(p.run, "to the log only\n");
    progress(p.run, "both\n");
    EXPECT_EQ(p.screen(), "writing screen output to file 'KVD.LOG'\nboth\n");
    p.run.logFile->close();
  }
  // The log starts with the program banner and a blank line, followed by every screen text written
  // after opening, the opening message included.
  EXPECT_EQ(dir.read("KVD.LOG"),
            std::string(programBanner()) + "\n\nwriting screen output to file 'KVD.LOG'\nto the log only\nboth\n");

  {
    // -LL appends a new banner to the existing file, and + keeps writing to the screen as well.
    Parsed p({"LL+"});
    EXPECT_TRUE(p.run.logToScreenToo);
    out(p.run, "again\n");
    p.run.logFile->close();
    EXPECT_EQ(p.screen(), "appending screen output to file 'KVD.LOG'\nagain\n");
  }
  EXPECT_EQ(dir.read("KVD.LOG"), std::string(programBanner()) +
                                     "\n\nwriting screen output to file 'KVD.LOG'\nto the log only\nboth\n" +
                                     programBanner() + "\n\nappending screen output to file 'KVD.LOG'\nagain\n");
}

TEST(OptionParser, LogFileThatCannotBeOpened) {
  TempDir dir;
  // A directory named KVD.LOG cannot be opened as a file, so output stays on the screen.
  std::filesystem::create_directory("KVD.LOG");
  Parsed p({"L"});
  EXPECT_EQ(p.screen(), "error option '-L': cannot open logging file, write to screen\n");
  EXPECT_FALSE(p.run.logFile && p.run.logFile->isOpen());
  out(p.run, "visible\n");
  EXPECT_EQ(p.screen(), "error option '-L': cannot open logging file, write to screen\nvisible\n");
}

TEST(OptionParser, Lantern) {
  // -lantern prints the compile date and time. Unlike a bare limit word such as -lcpfile, it does
  // not set listOnce.
  Parsed p({"lantern"});
  // The compiler's date and time texts: "Mmm dd yyyy" and "hh:mm:ss".
  EXPECT_TRUE(std::regex_match(p.screen(), std::regex("Compilation: [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}, "
                                                      "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\n")))
      << p.screen();
  EXPECT_FALSE(p.opt().listOnce);
}

// The help texts.

const std::string kSyntax = "Syntax: KVDWIN [options [$cmdfile]] <[+]file> <@filelist>\n";
const std::string kIndent(12, ' ');  // the longest word, -daVinci[x], and one blank

// Records whether the tab mode was on for every line that holds a tab.
struct TabHost : TestHost {
  // Passes the text on, then records the tab mode for each screen write that contains a tab.
  void screen(std::string_view text) override {
    TestHost::screen(text);
    if (text.find('\t') != std::string_view::npos) tabModes.push_back(flags.tabMode);
  }
  std::vector<bool> tabModes;
};

// With no arguments, the banner, the syntax line and the grouped help are printed with status 0,
// and the tab mode is off again afterwards.
TEST(Help, NoArgumentsGivesBannerAndGroupedHelp) {
  TabHost host;
  auto r = test::runKvd(host, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(host.tabModes, std::vector<bool>(65, true));  // the 65 entries with a word
  EXPECT_FALSE(host.flags.tabMode);
  // rfind from position 0 only matches at the start, so the screen must begin with the banner and
  // the syntax line.
  ASSERT_EQ(r.screen.rfind(std::string(programBanner()) + "\n\n" + kSyntax, 0), 0u) << r.screen;
  // The source analysis group follows the syntax line directly; an entry's second line carries no
  // tab.
  const std::string group2 = "\n" + kIndent + "---- SOURCE ANALYSIS OPTIONS ----\n" +
                             "-D[..]\tspecifies names (-Dname1=name2) or file with names (-D@namelist)\n"
                             "of functions which should be linked together\n"
                             "-E[..]\tspecifies name (-Ename) or file with names (-E@namelist) of\n"
                             "external (builtin) functions\n"
                             "-XLAMBDA\trecognize 'lambda' keyword for unnamed function declaration\n"
                             "-XSCHEME\tassume SCHEME source code for analysis (default: LISP)\n"
                             "-defmacro\trecognize 'defmacro' in SCHEME source code\n"
                             "\n" + kIndent + "---- OUTPUT OPTIONS ----\n" +
                             "-C[s]\tlist of files with function tables, 's' sorts by line numbers\n"
                             "-F\tuse ASCII characters for calltree output, default: semigraphic\n";
  EXPECT_NE(r.screen.find(kSyntax + group2), std::string::npos) << r.screen;
  // The help ends with the database, limit, warning and misc groups, then the file words and two
  // closing notes.
  const std::string tail = "\n" + kIndent + "---- DATABASE OPTIONS ----\n" +
                           "-G[name]\tgenerate database, use 'name' as base name for database files\n"
                           "-g[name]\tread database, use 'name' as base name for database files\n"
                           "-touch\ttouch file information in database if not up-to-date\n"
                           "\n" + kIndent + "---- METRICS LIMIT OPTIONS ----\n" +
                           "-lbpfile#\tlimit for bytes per file\n"
                           "-lcpfile#\tlimit for comment portion per file [%]\n"
                           "-lfpfile#\tlimit for functions per file\n"
                           "-llpfile#\tlimit for lines per file\n"
                           "-llpfunc#\tlimit for lines per function\n"
                           "-lopfile#\tlimit for LOC per file\n"
                           "\n" + kIndent + "---- WARNING OPTIONS ----\n" +
                           "-Wlevel\tset error message and warning level: 0...4 (default: 4)\n"
                           "-charwarn\twarning if illegal characters are found in the source code\n"
                           "-ignoflow\tignore internal buffer overflow (try to resync)\n"
                           "-tabwarn\twarning if tabulator characters are found in the source code\n"
                           "\n" + kIndent + "---- MISC. OPTIONS ----\n" +
                           "-L[L][+]\tredirect screen output to file 'KVD.LOG', '+' writes to screen\n"
                           "and file, -LL[+] appends to existing file\n"
                           "-WD=path\tset working directory to 'path'\n"
                           "-font@name\tspecifies file with source view font color description\n"
                           "-time\tprint runtime information\n"
                           "-?\tuser help information, same as -h[elp]\n"
                           "-??\talphabetical sorted user help information\n"
                           "\n"
                           "cmdfile\tfile(s) with (additional) command line options\n"
                           "[+]file\tsource file(s), '+' searches also subdirectories for given file\n"
                           "filelist\tfile(s) with list of source file(s), wildcards accepted\n"
                           "\n"
                           "The use of command line wildcards '*' and '?' is possible.\n"
                           "Options can be stored in environment variable 'KVD' (use space as delimiter).\n";
  ASSERT_GE(r.screen.size(), tail.size());
  // Compared from the end, so the check holds whatever comes before it.
  EXPECT_EQ(r.screen.substr(r.screen.size() - tail.size()), tail);
  // 81 entries and 7 headings of two lines; the count starts at 3 and a
  // page ends at 25, then at every 23 lines: pauses after 22, 45, 68, 91.
  EXPECT_EQ(host.pagePauses, 4);
}

TEST(Help, QuestionMarkAndHelpEndTheRun) {
  // Each help form ends the run with status 1 before -time or any source file is acted on.
  for (const char* option : {"-?", "-h", "-help"}) {
    TestHost host;
    auto r = test::runKvd(host, {option, "-time", "a.lsp"});
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_NE(r.screen.find(kSyntax + "\n" + kIndent + "---- SOURCE ANALYSIS OPTIONS ----\n"), std::string::npos);
    EXPECT_EQ(r.screen.find("Runtime information"), std::string::npos);
    EXPECT_EQ(r.screen.find("pass 1"), std::string::npos);
  }
}

TEST(Help, AlphabeticalHelp) {
  TestHost host;
  auto r = test::runKvd(host, {"-??"});
  EXPECT_EQ(r.status, 1);
  const std::string head = std::string(programBanner()) + "\n\n" + kSyntax +
                           "-C[s]\tlist of files with function tables, 's' sorts by line numbers\n"
                           "-CSSLST=x\tspecifies cascaded style sheet (CSS) file for HTML output\n"
                           "-CSSSRC=x\tspecifies cascaded style sheet (CSS) file for HTML source view\n"
                           "-D[..]\tspecifies names (-Dname1=name2) or file with names (-D@namelist)\n"
                           "of functions which should be linked together\n"
                           "-DOT[x]\tgenerate DOT file, 'x' is optional filename (default: KVD.DOT)\n";
  EXPECT_EQ(r.screen.substr(0, head.size()), head);
  for (const char* piece : {
           "-VCG[x]\tgenerate VCG file, 'x' is optional filename (default: KVD.VCG)\n"
           "-Wlevel\tset error message and warning level: 0...4 (default: 4)\n"
           "-WD=path\tset working directory to 'path'\n",
           "-cmdline\tprint command line information to output file\n"
           "-daVinci[x]\tgenerate daVinci file, 'x' is optional filename\n"
           "(default: KVD.daVinci)\n"
           "-defmacro\trecognize 'defmacro' in SCHEME source code\n"
           "-dirstat\tshow directory statistics\n"
           "-dn\tlimitation of the maximum function nestinglevel (n <= 9999)\n",
           "-noundef\tignore undefined functions in output calltree\n"
           "-ofile\toutput to 'file' (default file: 'KVD.LST')\n",
           "-z\tfunction call file reference\n"
           "-?\tuser help information, same as -h[elp]\n"
           "-??\talphabetical sorted user help information\n\ncmdfile\t",
       })
    EXPECT_NE(r.screen.find(piece), std::string::npos) << piece;
  // No headings in the alphabetical form.
  EXPECT_EQ(r.screen.find("OPTIONS ----"), std::string::npos);
  // 81 lines: pauses after 22, 45 and 68; 15 lines on the last page.
  EXPECT_EQ(host.pagePauses, 3);
}

}  // namespace
}  // namespace kvd
