// File metrics preparation, file function tables, directory information,
// formatted text files, scanned file lists and the metrics limits file.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "callgraph/reports.h"
#include "callgraph/stats_fixture.h"
#include "platform/filesys.h"

namespace kvd::test {
namespace {

// The helpers run prepareTables and open a listing before the writer, so a test only adds files
// and names, and closeListing gives back the text written since openListing. directoryInfo also
// runs prepareFileMetrics first, which fills the directory records that the writer reads.
class FileReportsTest : public StatsTest {
 protected:
  // The file function tables (-C) of the prepared tables, as written.
  std::string fileTables() {
    prepareTables();
    run.opt.fileTables = true;
    openListing();
    writeFileFunctionTables(run);
    return closeListing();
  }
  // The directory information (-dirstat) of the prepared tables, as written.
  std::string directoryInfo() {
    prepareTables();
    prepareFileMetrics(run);
    run.opt.dirStat = true;
    openListing();
    writeDirectoryInfo(run);
    return closeListing();
  }
};

TEST_F(FileReportsTest, PreparationClampsMetricsAndFillsSortedDirectories) {
  // scannedFile takes the path, size, comment bytes, lines, LOC and functions. a.lsp claims 150
  // comment bytes in 100 bytes and 12 LOC in 10 lines, which preparation lowers to 100 and 10.
  FileRec* a = scannedFile("/src/lib/a.lsp", 100, 150, 10, 12, 2);  // odd counts are lowered
  scannedFile("/src/lib/b.lsp", 300, 30, 20, 15, 1);
  scannedFile("/SRC/Aux/c.lsp", 50, 0, 5, 5, 0);
  // old.lsp has counts but is never scanned, so its scanned size and lines stay 0, and its 999
  // bytes, 99 lines and 4 functions show up in no directory total below.
  FileRec* old = run.tables.findFile("/src/lib/old.lsp");  // from elsewhere, not scanned now
  old->size = 999;
  old->lines = 99;
  old->functions = 4;
  // The pseudo file adds no directory, so only two directory records result.
  run.tables.addName("ext", kStExternal);  // the pseudo file
  prepareTables();
  prepareFileMetrics(run);

  EXPECT_EQ(a->commentBytes, 100u);
  EXPECT_EQ(a->loc, 10u);
  EXPECT_EQ(a->scannedSize, 100u);
  EXPECT_EQ(a->scannedLines, 10u);
  EXPECT_EQ(old->scannedSize, 0u);
  EXPECT_EQ(old->scannedLines, 0u);

  auto& dirs = run.tables.dirs();
  ASSERT_EQ(dirs.size(), 2u);
  EXPECT_EQ(dirs[0]->name, "/SRC/Aux/");  // sorted without regard to case
  const DirRec& lib = *dirs[1];
  EXPECT_EQ(lib.name, "/src/lib/");
  EXPECT_EQ(lib.files, 2u);
  EXPECT_EQ(lib.size, 400u);
  EXPECT_EQ(lib.scannedSize, 400u);
  EXPECT_EQ(lib.lines, 30u);
  EXPECT_EQ(lib.scannedLines, 30u);
  EXPECT_EQ(lib.functions, 3u);
  // Code size is size less comment bytes, per file: (100-100)+(300-30)=270.
  EXPECT_EQ(lib.codeSize, 0u + 270u);  // a.lsp is all comment once lowered
  EXPECT_EQ(lib.loc, 25u);
}

// Two files: core.lsp holds alpha (defined twice in it) and beta, which only
// alpha calls; util.lsp holds gamma, called by beta, with the alias gamma2.
class FunctionTablesTest : public StatsTest {
 protected:
  void SetUp() override {
    // The seventh argument counts further definitions: 1 for core.lsp, because of alpha's second
    // place.
    FileRec* core = scannedFile("/p/core.lsp", 500, 50, 30, 25, 2, 1);
    FileRec* util = scannedFile("/p/util.lsp", 200, 10, 10, 8, 1, 0);
    // define takes the name, file, line, bytes, comment bytes, lines, functions called, control
    // statements and cross-reference number. These reappear in the row as line, (number) and the
    // bracketed values, with bytes per line between them: beta gives 120/4 = 30.00.
    NameEntry* beta = define("beta", core, 3, 120, 20, 4, 2, 1, 2);
    NameEntry* alpha = define("alpha", core, 10, 50, 0, 1, 1, 0, 1);
    NameEntry* gamma = define("gamma", util, 1, 30, 5, 3, 0, 2, 3);
    call(alpha, beta);
    call(beta, gamma);
    alpha->morePlaces.push_back(DefPlace{core, 20});
    alpha->flags |= kStMultiDefined;
    alpha->defCount = 2;
    // The alias gets no row of its own. It is printed as an alias line under gamma and is not
    // counted among the four functions referenced.
    NameEntry* alias = run.tables.addName("gamma2", kStDeclared);
    run.tables.mergeAlias(alias, gamma);
    prepareTables();
    prepareFileMetrics(run);
    run.opt.fileTables = true;
  }

  static std::string tableHead(const std::string& file) {
    return titled(file, 1, 1) +
           "\nLINE   FUNCTION   [SRC BYTES,CMNT BYTES,LINES,BYTES/LINE,FUNCS CALLED,CTRL STMTS]\n";
  }
  static std::string coreTail() {
    return "[3 FUNCTIONS, AVERAGE VALUES: 56.67, 6.67, 1.67, 34.00, 1.00, 0.33]\n"
           "NOTE: NONE OF THESE FUNCTIONS WILL BE CALLED OUTSIDE THIS FILE!\n"
           "\n";
  }
  static std::string util() {
    return tableHead("/p/util.lsp") +
           "1    : gamma()  (3) [30,5,3,10.00,0,2]\n"
           "         alias: gamma2()\n"
           "[1 FUNCTIONS, AVERAGE VALUES: 30.00, 5.00, 3.00, 10.00, 0.00, 2.00]\n"
           "\n";
  }
  static std::string summary() {
    return "\n" + border() + "\n" +
           framed("FILES REFERENCED                         : 2", 3) + "\n" +
           framed("FUNCTIONS REFERENCED                     : 4", 3) + "\n" +
           framed("AVERAGE # OF FUNCTIONS/FILE              : 2.00  [1 ... 3]", 3) + "\n" +
           framed("AVERAGE # OF BYTES/FILE                  : 350.00  [200 ... 500]", 3) + "\n" +
           framed("AVERAGE # OF LINES/FILE                  : 20.00  [10 ... 30]", 3) + "\n" +
           framed("AVERAGE # OF BYTES/FUNCTION              : 50.00  [30 ... 120]", 3) + "\n" +
           framed("AVERAGE # OF COMMENT BYTES/FUNCTION      : 6.25  [0 ... 20]", 3) + "\n" +
           framed("AVERAGE # OF LINES/FUNCTION              : 2.00  [1 ... 4]", 3) + "\n" +
           framed("AVERAGE # OF BYTES/LINE                  : 25.00", 3) + "\n" +
           framed("AVERAGE # OF CONTROL STATEMENTS/FUNCTION : 0.75  [0 ... 2]", 3) + "\n" + border() + "\n\n";
  }
};

// By name, alpha's further definition follows its first one, and only the first carries the
// cross-reference number and INTERNAL.
TEST_F(FunctionTablesTest, ByNameWithFurtherDefinitionInternalMarksAliasAndSummary) {
  openListing();
  writeFileFunctionTables(run);
  std::string expected = titled("FILE FUNCTION TABLES (option -C[s])", 1, 1) + tableHead("/p/core.lsp") +
                         "10   : alpha()  (1) [INTERNAL] [50,0,1,50.00,1,0]\n"
                         "20   : alpha()  [multiple definition of (1)]\n"
                         "3    : beta()  (2) [INTERNAL] [120,20,4,30.00,2,1]\n" +
                         coreTail() + util() + summary();
  EXPECT_EQ(closeListing(), expected);
  EXPECT_EQ(host.screenText, "writing file function tables (option -C[s])\n");
}

// By line, the rows sort on 3, 10, 20, so beta comes before both alpha rows; the averages and the
// summary do not change.
TEST_F(FunctionTablesTest, ByLineListsTheSecondDefinitionAtItsLine) {
  run.opt.fileTablesByLine = true;
  openListing();
  writeFileFunctionTables(run);
  std::string expected = titled("FILE FUNCTION TABLES (option -C[s])", 1, 1) + tableHead("/p/core.lsp") +
                         "3    : beta()  (2) [INTERNAL] [120,20,4,30.00,2,1]\n"
                         "10   : alpha()  (1) [INTERNAL] [50,0,1,50.00,1,0]\n"
                         "20   : alpha()  [multiple definition of (1)]\n" +
                         coreTail() + util() + summary();
  EXPECT_EQ(closeListing(), expected);
}

TEST_F(FunctionTablesTest, OffOrWithoutListingWritesNothing) {
  // Neither case writes anything, not even the screen message: here no listing is open, and below
  // fileTables is off.
  writeFileFunctionTables(run);  // -N: no listing open
  run.opt.fileTables = false;
  openListing();
  writeFileFunctionTables(run);
  EXPECT_EQ(closeListing(), "");
  EXPECT_EQ(host.screenText, "");
}

// A file that only holds the redefinition of a function defined elsewhere:
// one row, averages without any function metrics, and the NOTE line.
TEST_F(FileReportsTest, FileWithOnlyAFurtherDefinition) {
  // main.lsp has one function; again.lsp has none but one further definition, passed as the last
  // argument.
  FileRec* main = scannedFile("/q/main.lsp", 100, 0, 10, 10, 1, 0);
  FileRec* again = scannedFile("/q/again.lsp", 40, 0, 4, 4, 0, 1);
  NameEntry* f = define("f", main, 2, 60, 0, 6, 0, 0, 1);
  f->morePlaces.push_back(DefPlace{again, 1});
  const std::string text = fileTables();
  std::string againTable = titled("/q/again.lsp", 1, 1) +
                           "\nLINE   FUNCTION   [SRC BYTES,CMNT BYTES,LINES,BYTES/LINE,FUNCS CALLED,CTRL STMTS]\n"
                           "1    : f()  [multiple definition of (1)]\n"
                           "[1 FUNCTIONS, AVERAGE VALUES: 0.00, 0.00, 0.00, 0.00, 0.00, 0.00]\n"
                           "NOTE: NONE OF THESE FUNCTIONS WILL BE CALLED OUTSIDE THIS FILE!\n"
                           "\n";
  // again.lsp's single row carries no metrics, so its averages are all zeros even though the row
  // count is 1.
  EXPECT_NE(text.find(againTable), std::string::npos) << text;
  // Per function: one function of 60 bytes and 6 lines over two rows.
  EXPECT_NE(text.find(framed("AVERAGE # OF BYTES/FUNCTION              : 30.00  [60 ... 60]", 3)), std::string::npos);
  // Bytes per line stays 60/6 = 10.00, so the extra row halves the per-function means but leaves
  // this ratio alone.
  EXPECT_NE(text.find(framed("AVERAGE # OF BYTES/LINE                  : 10.00", 3)), std::string::npos);
}

// A file that counts a function without any row for it (as a stored
// analysis may give): no averages in the table, and the summary divides
// nothing by zero.
TEST_F(FileReportsTest, FileTableWithoutRows) {
  // The file claims one function, but no name is defined in it. Its table therefore has no rows
  // and prints the count without averages, and functions per file comes out as 0/1 = 0.00.
  scannedFile("/z/odd.lsp", 10, 0, 2, 1, 1, 0);
  std::string expected =
      titled("FILE FUNCTION TABLES (option -C[s])", 1, 1) + titled("/z/odd.lsp", 1, 1) +
      "\nLINE   FUNCTION   [SRC BYTES,CMNT BYTES,LINES,BYTES/LINE,FUNCS CALLED,CTRL STMTS]\n"
      "[0 FUNCTIONS]\n"
      "NOTE: NONE OF THESE FUNCTIONS WILL BE CALLED OUTSIDE THIS FILE!\n"
      "\n"
      "\n" + border() + "\n" +
      framed("FILES REFERENCED                         : 1", 3) + "\n" +
      framed("FUNCTIONS REFERENCED                     : 0", 3) + "\n" +
      framed("AVERAGE # OF FUNCTIONS/FILE              : 0.00  [0 ... 0]", 3) + "\n" +
      framed("AVERAGE # OF BYTES/FILE                  : 10.00  [10 ... 10]", 3) + "\n" +
      framed("AVERAGE # OF LINES/FILE                  : 2.00  [2 ... 2]", 3) + "\n" +
      framed("AVERAGE # OF BYTES/FUNCTION              : 0.00  [0 ... 0]", 3) + "\n" +
      framed("AVERAGE # OF COMMENT BYTES/FUNCTION      : 0.00  [0 ... 0]", 3) + "\n" +
      framed("AVERAGE # OF LINES/FUNCTION              : 0.00  [0 ... 0]", 3) + "\n" +
      framed("AVERAGE # OF BYTES/LINE                  : 0.00", 3) + "\n" +
      framed("AVERAGE # OF CONTROL STATEMENTS/FUNCTION : 0.00  [0 ... 0]", 3) + "\n" + border() + "\n\n";
  EXPECT_EQ(fileTables(), expected);
}

// The first column is as wide as the longest directory name: a long name
// widens it, a short one cuts the header word.
TEST_F(FileReportsTest, DirectoryInformationWithLongNames) {
  // /home/projects/lisp/ sums two files: code (1000-250)+(400-0) = 1150 of 1400 bytes is 82.14%,
  // and LOC 10+20 = 30 of 31 lines is 96.77%. /Alpha/ has 3 LOC in 5 lines, which is 60.00%.
  scannedFile("/home/projects/lisp/one.lsp", 1000, 250, 11, 10, 2);
  scannedFile("/home/projects/lisp/two.lsp", 400, 0, 20, 20, 1);
  scannedFile("/Alpha/a.lsp", 50, 0, 5, 3, 0);
  std::string expected =
      titled("DIRECTORY INFORMATION", 1, 1) +
      "\nDIRECTORY             FILES      SIZE/ SCANNED         LINES/SCANNED        ITEMS           CODE SIZE  CODE "
      "RATIO    LOC  LOC RATIO"
      "\n/Alpha/             :     1,       50/      50 bytes,      5/      5 lines,    0 functions,        50,    "
      "100.00%,     3,    60.00%"
      "\n/home/projects/lisp/:     2,     1400/    1400 bytes,     31/     31 lines,    3 functions,      1150,     "
      "82.14%,    30,    96.77%"
      "\n\n";
  EXPECT_EQ(directoryInfo(), expected);
  EXPECT_EQ(host.screenText, "writing directory information\n");
}

TEST_F(FileReportsTest, DirectoryInformationWithShortName) {
  // With one file, 750 code bytes of 1000 give 75.00% and 10 LOC of 11 lines give 90.91%. The
  // three-character column cuts DIRECTORY to DIR.
  scannedFile("/x/one.lsp", 1000, 250, 11, 10, 2);
  std::string expected =
      titled("DIRECTORY INFORMATION", 1, 1) +
      "\nDIR  FILES      SIZE/ SCANNED         LINES/SCANNED        ITEMS           CODE SIZE  CODE RATIO    LOC  LOC "
      "RATIO"
      "\n/x/:     1,     1000/    1000 bytes,     11/     11 lines,    2 functions,       750,     75.00%,    10,    "
      "90.91%"
      "\n\n";
  EXPECT_EQ(directoryInfo(), expected);
}

// Items f and g are numbered; h is not; the empty name never appears.
class TextFilesTest : public StatsTest {
 protected:
  void SetUp() override {
    FileRec* a = scannedFile("/t/a.lsp", 300, 30, 12, 10, 2, 0);
    // db.lsp has a function count without being scanned, and gone.lsp has neither. Only db.lsp
    // reaches KVDFILES.TXT, with zero sizes.
    FileRec* db = run.tables.findFile("/t/db.lsp");  // known from elsewhere
    db->functions = 1;
    run.tables.findFile("/t/gone.lsp");  // named, never scanned
    define("g", a, 9, 10, 0, 1, 0, 0, 2);
    define("f", a, 2, 40, 4, 3, 1, 0, 1);
    ScanPos pos{a, 4};
    run.tables.scanPos = &pos;
    run.tables.addName("h", kStCall);
    // The empty name is given number 3 and still never appears in KVDITEMS.TXT.
    run.tables.addName("", kStCall)->item->xref = 3;
    run.tables.scanPos = nullptr;
    prepareTables();
    prepareFileMetrics(run);
    run.opt.textFiles = true;
  }
};

TEST_F(TextFilesTest, SemicolonSeparatesTheColumns) {
  run.opt.textSeparator = ';';
  writeTextFiles(run);
  // Items are sorted by name, and FUNCTIONS is the functions-called count: f shows 1 and g shows
  // 0. h has no number and is left out.
  EXPECT_EQ(dir.read("KVDITEMS.TXT"),
            "FUNCTION;FILE;LINE;FBYTES;FCBYTES;FLINES;FUNCTIONS\n"
            "f;/t/a.lsp;2;40;4;3;1\n"
            "g;/t/a.lsp;9;10;0;1;0\n");
  EXPECT_EQ(dir.read("KVDFILES.TXT"),
            "FILE;LINES;SIZE;COMMENT;LOC;FUNCTIONS;MULTIPLE\n"
            "/t/a.lsp;12;300;30;10;2;0\n"
            "/t/db.lsp;0;0;0;0;1;0\n");
  // Only scanned a.lsp counts: code 300-30 = 270, ratio 270/300 = 90.00, LOC ratio 10/12 = 83.33,
  // written without a percent sign.
  EXPECT_EQ(dir.read("KVDDIRS.TXT"),
            "DIRECTORY;FILES;SIZE;LINES;FUNCTIONS;CODE SIZE;CODE RATIO;LOC;LOC RATIO\n"
            "/t/;1;300;12;2;270;90.00;10;83.33\n");
  EXPECT_EQ(host.screenText, "writing formatted output: KVDITEMS.TXT, KVDFILES.TXT, KVDDIRS.TXT\n");
}

TEST_F(TextFilesTest, TabByDefaultAndEveryNameWithAllFunctionsOrNoListing) {
  // Either allFunctions or noOutput adds the unnumbered h, with its call position and zero
  // metrics.
  for (bool all : {true, false}) {
    run.opt.allFunctions = all;
    run.opt.noOutput = !all;
    writeTextFiles(run);
    EXPECT_EQ(dir.read("KVDITEMS.TXT"),
              "FUNCTION\tFILE\tLINE\tFBYTES\tFCBYTES\tFLINES\tFUNCTIONS\n"
              "f\t/t/a.lsp\t2\t40\t4\t3\t1\n"
              "g\t/t/a.lsp\t9\t10\t0\t1\t0\n"
              "h\t/t/a.lsp\t4\t0\t0\t0\t0\n");
  }
}

TEST_F(TextFilesTest, OpenFailureStopsTheRemainingFiles) {
  // A directory under the output name makes the open fail with EISDIR. KVDITEMS.TXT is already
  // written, KVDFILES.TXT reports the error, and KVDDIRS.TXT is never created.
  std::filesystem::create_directory(dir.path() / "KVDFILES.TXT");
  writeTextFiles(run);
  EXPECT_EQ(host.screenText, "writing formatted output: KVDITEMS.TXT\nerror opening output file KVDFILES.TXT: " +
                                 fs::systemErrorText(EISDIR) + "\n");
  EXPECT_FALSE(dir.read("KVDITEMS.TXT").empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "KVDDIRS.TXT"));
}

TEST_F(FileReportsTest, ScannedFileListInBothOrders) {
  scannedFile("/b/x.lsp", 1, 0, 1, 1);
  scannedFile("/a/y.lsp", 1, 0, 1, 1);
  scannedFile("/a/X2.lsp", 1, 0, 1, 1);
  run.tables.addName("ext", kStExternal);  // the pseudo file is no source file
  prepareTables();
  struct Case {
    bool byDir;
    const char* expected;
  };
  // By name, files sort on the part after the last slash without regard to case: x.lsp, X2.lsp,
  // y.lsp. By directory, /a/ comes before /b/, and the names sort within each directory.
  for (const Case& c : {Case{false, "/b/x.lsp\n/a/X2.lsp\n/a/y.lsp\n"}, Case{true, "/a/X2.lsp\n/a/y.lsp\n/b/x.lsp\n"}}) {
    run.opt.filesByName = !c.byDir;
    run.opt.filesByDir = c.byDir;
    host.screenText.clear();
    writeFileList(run);
    EXPECT_EQ(dir.read("KVDFILES.LST"), c.expected);
    EXPECT_EQ(host.screenText, "writing scanned file list KVDFILES.LST\n");
    // The file list keeps its order by name and its numbers.
    const auto& files = run.tables.files();
    // Whatever order is written, the file table keeps its by-name order and its numbers 1 to n,
    // and name holds only the base name.
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(files[i]->number, i + 1);
    EXPECT_EQ(files[1]->name, "x.lsp");
  }
}

TEST_F(FileReportsTest, ScannedFileListOpenFailure) {
  scannedFile("/b/x.lsp", 1, 0, 1, 1);
  // Only the error line reaches the screen, without the 'writing' line that a successful open
  // prints.
  std::filesystem::create_directory(dir.path() / "KVDFILES.LST");
  run.opt.filesByName = true;
  writeFileList(run);
  EXPECT_EQ(host.screenText, "error opening KVDFILES.LST: " + fs::systemErrorText(EISDIR) + "\n");
}

// Files in list order: the pseudo file, a.lsp, b.lsp, c.lsp (empty).
class LimitsTest : public StatsTest {
 protected:
  void SetUp() override {
    run.tables.addName("ext", kStExternal);
    // a.lsp has 1000 bytes, 250 of them comment (25%), 50 lines, 40 LOC and 3 functions. c.lsp is
    // empty, with 0 bytes and 1 line.
    FileRec* a = scannedFile("/s/a.lsp", 1000, 250, 50, 40, 3);
    scannedFile("/s/b.lsp", 100, 0, 5, 5, 1);
    scannedFile("/s/c.lsp", 0, 0, 1, 0, 0);
    define("f1", a, 3, 500, 0, 12);
    define("f2", a, 20, 30, 0, 2);
    prepareTables();
    prepareFileMetrics(run);
    run.opt.limitsActive = true;
  }
  std::string section(const std::string& heading, const std::string& body) {
    return titled(heading, 0, 2) + body + "\n\n";
  }
};

TEST_F(LimitsTest, EachLimitWithAndWithoutViolators) {
  struct Case {
    std::int32_t Options::*limit;
    std::int32_t value;
    const char* heading;
    const char* body;
  };
  const char* allFiles = "All files within given limit!\n";
  // Each limit is tried once with a value that some file exceeds and once at the largest value
  // present, which passes because the limits are inclusive. For the comment portion a file fails
  // by being below: a.lsp has 250/1000 = 25.00% and b.lsp 0.00%, while c.lsp, with 0 bytes, is not
  // listed.
  const Case cases[] = {
      {&Options::limitBytesPerFile, 500, "METRIC: BYTES PER FILE (limit: <= 500)", "/s/a.lsp : 1000 bytes\n"},
      {&Options::limitBytesPerFile, 1000, "METRIC: BYTES PER FILE (limit: <= 1000)", allFiles},
      {&Options::limitLinesPerFile, 10, "METRIC: LINES PER FILE (limit: <= 10)", "/s/a.lsp : 50 lines\n"},
      {&Options::limitLinesPerFile, 50, "METRIC: LINES PER FILE (limit: <= 50)", allFiles},
      {&Options::limitLocPerFile, 4, "METRIC: LOC (LINES OF CODE) PER FILE (limit: <= 4)",
       "/s/a.lsp : 40 LOC\n/s/b.lsp : 5 LOC\n"},
      {&Options::limitLocPerFile, 40, "METRIC: LOC (LINES OF CODE) PER FILE (limit: <= 40)", allFiles},
      {&Options::limitFunctionsPerFile, 2, "METRIC: FUNCTIONS PER FILE (limit: <= 2)", "/s/a.lsp : 3 functions\n"},
      {&Options::limitFunctionsPerFile, 3, "METRIC: FUNCTIONS PER FILE (limit: <= 3)", allFiles},
      {&Options::limitCommentPercent, 30, "METRIC: COMMENT PORTION PER FILE (limit: >= 30%)",
       "/s/a.lsp : 25.00%\n/s/b.lsp : 0.00%\n"},
      {&Options::limitCommentPercent, 0, "METRIC: COMMENT PORTION PER FILE (limit: >= 0%)", allFiles},
      {&Options::limitLinesPerFunction, 5, "METRIC: LINES PER FUNCTION (limit: <= 5)",
       "f1 : 12 lines, </s/a.lsp, 3>\n"},
      {&Options::limitLinesPerFunction, 12, "METRIC: LINES PER FUNCTION (limit: <= 12)",
       "All functions within given limit!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    // A pointer to member picks the limit. Resetting it to kNoLimit after each case keeps the file
    // to one section.
    run.opt.*c.limit = c.value;
    host.screenText.clear();
    writeLimitsFile(run);
    EXPECT_EQ(dir.read("KVDLIMIT.LST"), section(c.heading, c.body));
    EXPECT_EQ(host.screenText, "writing metrics limits file KVDLIMIT.LST\n");
    run.opt.*c.limit = kNoLimit;
  }
}

TEST_F(LimitsTest, SectionsFollowTheirFixedOrder) {
  // The limits are set in a different order from the one the file prints, so the order comes from
  // the writer.
  run.opt.limitLinesPerFunction = 100;
  run.opt.limitFunctionsPerFile = 1;
  run.opt.limitBytesPerFile = 2000;
  writeLimitsFile(run);
  EXPECT_EQ(dir.read("KVDLIMIT.LST"),
            section("METRIC: BYTES PER FILE (limit: <= 2000)", "All files within given limit!\n") +
                section("METRIC: FUNCTIONS PER FILE (limit: <= 1)", "/s/a.lsp : 3 functions\n") +
                section("METRIC: LINES PER FUNCTION (limit: <= 100)", "All functions within given limit!\n"));
}

TEST_F(LimitsTest, OpenFailureWritesNothing) {
  // The open fails with EISDIR, and only the error is shown.
  std::filesystem::create_directory(dir.path() / "KVDLIMIT.LST");
  run.opt.limitBytesPerFile = 1;
  writeLimitsFile(run);
  EXPECT_EQ(host.screenText, "error opening KVDLIMIT.LST: " + fs::systemErrorText(EISDIR) + "\n");
}

// Whole runs over the fixtures: sized.lsp has 1000 bytes with 250 comment
// bytes; allcode.lsp holds code on every line and no final line feed;
// lastempty.lsp ends with an empty line; twice.lsp defines dup twice and
// calls entry of allcode.lsp. Figures follow from the counting rules.
class StatsRunTest : public ::testing::Test {
 protected:
  std::string run(std::vector<std::string> options) {
    // Options come first and the four fixture paths after them. The status and screen text stay in
    // result, and the listing is read back through dir.
    for (const char* f : {"allcode.lsp", "lastempty.lsp", "sized.lsp", "twice.lsp"}) options.push_back(src + f);
    result = runKvd(host, options);
    return dir.read("KVD.LST");
  }
  static std::string framed(const std::string& t) { return test::framed(t, 3); }
  static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  const std::string src = std::string(KVD_FIXTURES) + "/stats/";
  TempDir dir;
  TestHost host;
  RunResult result{};
};

TEST_F(StatsRunTest, FileTablesByLineAndFileInformation) {
  std::string text = run({"-F", "-Cs"});
  ASSERT_EQ(result.status, 0);
  // 1210 bytes is 66+53+1000+91, and 37 lines is 2+3+26+6.
  EXPECT_TRUE(has(result.screen, "4 source files with 1210 bytes and 37 lines processed\n")) << result.screen;
  // Cross-reference numbers from the trees: caller 1, dup 2, entry 3,
  // inner 4, helper-one 5, helper-two 6, last-one 7, last-two 8, sized-main 9.
  const std::string head = "\nLINE   FUNCTION   [SRC BYTES,CMNT BYTES,LINES,BYTES/LINE,FUNCS CALLED,CTRL STMTS]\n";
  const std::string note = "NOTE: NONE OF THESE FUNCTIONS WILL BE CALLED OUTSIDE THIS FILE!\n";
  std::string tables =
      titled("FILE FUNCTION TABLES (option -C[s])", 1, 1) + titled(src + "allcode.lsp", 1, 1) + head +
      "1    : entry()  (3) [14,0,1,14.00,1,0]\n"
      "2    : inner()  (4) [INTERNAL] [25,0,1,25.00,1,1]\n"
      "[2 FUNCTIONS, AVERAGE VALUES: 19.50, 0.00, 1.00, 19.50, 1.00, 0.50]\n\n" +
      titled(src + "lastempty.lsp", 1, 1) + head +
      "1    : last-one()  (7) [INTERNAL] [14,0,1,14.00,1,0]\n"
      "2    : last-two()  (8) [INTERNAL] [5,0,1,5.00,0,0]\n"
      "[2 FUNCTIONS, AVERAGE VALUES: 9.50, 0.00, 1.00, 9.50, 0.50, 0.00]\n" +
      note + "\n" + titled(src + "sized.lsp", 1, 1) + head +
      "7    : sized-main()  (9) [INTERNAL] [37,0,2,18.50,2,0]\n"
      "11   : helper-one()  (5) [INTERNAL] [32,0,1,32.00,1,1]\n"
      "14   : helper-two()  (6) [INTERNAL] [17,0,1,17.00,0,0]\n"
      "[3 FUNCTIONS, AVERAGE VALUES: 28.67, 0.00, 1.33, 21.50, 1.00, 0.33]\n" +
      note + "\n" + titled(src + "twice.lsp", 1, 1) + head +
      "1    : dup()  (2) [INTERNAL] [25,0,1,25.00,0,1]\n"
      "3    : dup()  [multiple definition of (2)]\n"
      "4    : caller()  (1) [INTERNAL] [21,0,1,21.00,2,0]\n"
      "[3 FUNCTIONS, AVERAGE VALUES: 15.33, 0.00, 0.67, 23.00, 0.67, 0.33]\n" +
      note + "\n" + "\n" + border() + "\n" + framed("FILES REFERENCED                         : 4") + "\n" +
      framed("FUNCTIONS REFERENCED                     : 10") + "\n" +
      framed("AVERAGE # OF FUNCTIONS/FILE              : 2.50  [2 ... 3]") + "\n" +
      framed("AVERAGE # OF BYTES/FILE                  : 302.50  [53 ... 1000]") + "\n" +
      framed("AVERAGE # OF LINES/FILE                  : 9.25  [2 ... 26]") + "\n" +
      framed("AVERAGE # OF BYTES/FUNCTION              : 19.00  [5 ... 37]") + "\n" +
      framed("AVERAGE # OF COMMENT BYTES/FUNCTION      : 0.00  [0 ... 0]") + "\n" +
      framed("AVERAGE # OF LINES/FUNCTION              : 1.00  [1 ... 2]") + "\n" +
      framed("AVERAGE # OF BYTES/LINE                  : 19.00") + "\n" +
      framed("AVERAGE # OF CONTROL STATEMENTS/FUNCTION : 0.30  [0 ... 1]") + "\n" + border() + "\n\n";
  // The summary counts 10 rows over 4 files, 2.50 per file. The nine measured functions sum to 190
  // bytes and 10 lines, so bytes per function and bytes per line are both 19.00, and the 3 control
  // statements give 0.30.
  EXPECT_TRUE(has(text, tables)) << text;

  // The total code ratio is total code over total size, 960/1210 = 0.793. The average LOC ratio,
  // 0.779, is instead the mean of the four file ratios, (1 + 0.6667 + 0.6154 + 0.8333)/4. '2 (+1)'
  // counts dup's further definition.
  std::string info =
      titled("FILE INFORMATION", 1, 1) +
      "\nFILE              SIZE         LINES         <PATH>   (CODE SIZE, CODE RATIO, LOC, LOC RATIO)"
      "\nallcode.lsp  :      66 bytes,      2 lines,   2 functions <" + src + "> (66, 100.00 %, 2, 100.00 %)"
      "\nlastempty.lsp:      53 bytes,      3 lines,   2 functions <" + src + "> (53, 100.00 %, 2, 66.67 %)"
      "\nsized.lsp    :    1000 bytes,     26 lines,   3 functions <" + src + "> (750, 75.00 %, 16, 61.54 %)"
      "\ntwice.lsp    :      91 bytes,      6 lines,   2 (+1) functions <" + src + "> (91, 100.00 %, 5, 83.33 %)"
      "\n\nTOTAL        :    1210 bytes,     37 lines,   9 (+1) functions in 4 of 4 files\n\n"
      "source files: 4, 1210 bytes, 37 lines\n"
      "total number of functions defined: 10 (9+1)\n"
      "with 1 multiple definitions of 1 functions at 2 (1+1) places\n"
      "program code: 960 bytes, program comment: 250 bytes\n"
      "total average program code/filesize ratio 0.793\n"
      "total LOC: 25, average LOC ratio: 0.779\n"
      "see exact file values above: ... (code bytes, code/filesize ratio)\n"
      "\n";
  EXPECT_TRUE(has(text, info)) << text;
}

TEST_F(StatsRunTest, DirectoryTextFilesListsAndLimits) {
  // -e; sets the separator and -FILESDIR orders the file list by directory. The three -l options
  // limit bytes per file to 100, lines per function to 1 and the comment portion to at least 10%.
  std::string text = run({"-F", "-N", "-e;", "-FILESDIR", "-lbpfile100", "-llpfunc1", "-lcpfile10"});
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(text, "");  // -N: no listing, the other files still come
  // dup appears once although it is defined twice. FUNCTIONS is the functions-called count, 2 for
  // caller and sized-main.
  EXPECT_EQ(dir.read("KVDITEMS.TXT"),
            "FUNCTION;FILE;LINE;FBYTES;FCBYTES;FLINES;FUNCTIONS\n"
            "caller;" + src + "twice.lsp;4;21;0;1;2\n"
            "dup;" + src + "twice.lsp;1;25;0;1;0\n"
            "entry;" + src + "allcode.lsp;1;14;0;1;1\n"
            "helper-one;" + src + "sized.lsp;11;32;0;1;1\n"
            "helper-two;" + src + "sized.lsp;14;17;0;1;0\n"
            "inner;" + src + "allcode.lsp;2;25;0;1;1\n"
            "last-one;" + src + "lastempty.lsp;1;14;0;1;1\n"
            "last-two;" + src + "lastempty.lsp;2;5;0;1;0\n"
            "sized-main;" + src + "sized.lsp;7;37;0;2;2\n");
  EXPECT_EQ(dir.read("KVDFILES.TXT"),
            "FILE;LINES;SIZE;COMMENT;LOC;FUNCTIONS;MULTIPLE\n" +
            src + "allcode.lsp;2;66;0;2;2;0\n" +
            src + "lastempty.lsp;3;53;0;2;2;0\n" +
            src + "sized.lsp;26;1000;250;16;3;0\n" +
            src + "twice.lsp;6;91;0;5;2;1\n");
  // 960 of 1210 bytes is 79.34%, and 25 LOC of 37 lines is 67.57%, with the 9 distinct functions.
  EXPECT_EQ(dir.read("KVDDIRS.TXT"),
            "DIRECTORY;FILES;SIZE;LINES;FUNCTIONS;CODE SIZE;CODE RATIO;LOC;LOC RATIO\n" + src +
                ";4;1210;37;9;960;79.34;25;67.57\n");
  EXPECT_EQ(dir.read("KVDFILES.LST"),
            src + "allcode.lsp\n" + src + "lastempty.lsp\n" + src + "sized.lsp\n" + src + "twice.lsp\n");
  // Only sized.lsp exceeds 100 bytes, only sized.lsp reaches 10% comment (250/1000), and only
  // sized-main has more than one line.
  EXPECT_EQ(dir.read("KVDLIMIT.LST"),
            titled("METRIC: BYTES PER FILE (limit: <= 100)", 0, 2) + src + "sized.lsp : 1000 bytes\n\n\n" +
                titled("METRIC: COMMENT PORTION PER FILE (limit: >= 10%)", 0, 2) + src + "allcode.lsp : 0.00%\n" +
                src + "lastempty.lsp : 0.00%\n" + src + "twice.lsp : 0.00%\n\n\n" +
                titled("METRIC: LINES PER FUNCTION (limit: <= 1)", 0, 2) + "sized-main : 2 lines, <" + src +
                "sized.lsp, 7>\n\n\n");
}

TEST_F(StatsRunTest, DirectoryInformationWidensToTheLongestName) {
  std::string text = run({"-F", "-dirstat"});
  ASSERT_EQ(result.status, 0);
  std::string expected = titled("DIRECTORY INFORMATION", 1, 1) + "\n" + src +
                         "  FILES      SIZE/ SCANNED         LINES/SCANNED        ITEMS           CODE SIZE  CODE "
                         "RATIO    LOC  LOC RATIO\n" +
                         src +
                         ":     4,     1210/    1210 bytes,     37/     37 lines,    9 functions,       960,     "
                         "79.34%,    25,    67.57%\n\n";
  // The header word DIRECTORY is padded to the width of the path.
  expected.replace(expected.find("\n" + src + "  FILES") + 1, src.size(), "DIRECTORY" + std::string(src.size() - 9, ' '));
  EXPECT_TRUE(has(text, expected)) << text;
}

}  // namespace
}  // namespace kvd::test
