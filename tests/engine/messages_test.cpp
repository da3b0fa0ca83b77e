/*
 * Checks the message and frame helpers: where framedLine puts text in an 80-column frame, how
 * titledFrame draws with the default box characters, and how warnings, errors and option errors
 * are prefixed and filtered by the warning mask. The tests also check which writes reach the log
 * file and which reach the screen. Writes to /dev/full check that a full disk is reported once and
 * unwinds with RecoveryUnwind. acceptOutputFile is checked against a new name, the default name, a
 * directory, and an existing file answered no and then yes. The fixture tests work through a
 * TestHost that records screen text, error boxes, questions and answers.
 */
#include "engine/messages.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/test_host.h"

namespace kvd {
namespace {

using test::TempDir;
using test::TestHost;

// Column 0 means position 2, a positive column is the start index, and -1 centres the text at (78
// - length) / 2 + 1. So 20 characters start at 30 and 21 start at 29.
TEST(FramedLineTest, PlacesCutsAndCentresText) {
  const std::string box = kAsciiChars;
  struct Case {
    std::string text;
    int column;
    int start;  // expected first position of the text
  };
  const Case cases[] = {
      {"abc", 0, 2},                    // column 0 means 2
      {"abc", 9, 9},
      {std::string(20, 't'), -1, 30},   // centred: (78 - 20) / 2 + 1
      {std::string(21, 't'), -1, 29},
  };
  for (const Case& c : cases) {
    std::string line = framedLine(box, c.text, c.column);
    ASSERT_EQ(line.size(), 80u);
    EXPECT_EQ(line[0], '|');
    EXPECT_EQ(line[79], '|');
    EXPECT_EQ(line.find('a' == c.text[0] ? 'a' : 't'), static_cast<std::size_t>(c.start)) << c.text;
    EXPECT_EQ(line.substr(static_cast<std::size_t>(c.start), c.text.size()), c.text);
  }
  // A 100-character text at column 2 is cut after position 78.
  std::string longText(100, 'x');
  // Column 2 leaves positions 2 to 78 for the text, which is 77 characters, and the right border
  // stays at 79.
  std::string line = framedLine(box, longText, 2);
  EXPECT_EQ(line, "| " + std::string(77, 'x') + "|");
  // Centred text wider than the frame never overwrites the left border.
  EXPECT_EQ(framedLine(box, longText, -1), "|" + std::string(78, 'x') + "|");
}

class MessagesTest : public ::testing::Test {
 protected:
  TempDir dir;
  TestHost host;
  kvd::Run run{host};
};

TEST_F(MessagesTest, FramesAreEightyColumnsOfBoxCharacters) {
  ASSERT_TRUE(run.listing.open("frame.txt", "w"));
  // With -1 the five-character title starts at (78 - 5) / 2 + 1 = 37, so 36 blanks follow the left
  // border and 37 precede the right one.
  titledFrame(run, run.listing, "TITLE", -1, 1, 2);
  run.listing.close();
  // No -F is given here, so the frame uses the CP437 box characters.
  const std::string& b = kBoxCharsCp437;
  std::string top = std::string(1, b[kTopLeft]) + std::string(78, b[kHoriz]) + b[kTopRight];
  std::string bottom = std::string(1, b[kBottomLeft]) + std::string(78, b[kHoriz]) + b[kBottomRight];
  std::string mid = b[kVert] + std::string(36, ' ') + "TITLE" + std::string(37, ' ') + b[kVert];
  EXPECT_EQ(dir.read("frame.txt"), "\n" + top + "\n" + mid + "\n" + bottom + "\n\n");
}

TEST_F(MessagesTest, DiagnosticsCarryPositionAndEndWithOneLineFeed) {
  ScanPos pos{run.tables.findFile("/src/a.lsp"), 12};
  run.scanPos = &pos;
  warning(run, "odd %s", "thing");
  // A text that already ends in a line feed gets no second one.
  warning(run, "ends\n");
  error(run, "bad");
  // Option errors carry no position, only the "error option" prefix, and take printf-style
  // arguments.
  optionError(run, "'-W': no warninglevel specified (level = 0...%u)", 4u);
  EXPECT_EQ(host.screenText,
            "/src/a.lsp(12): warning: odd thing\n"
            "/src/a.lsp(12): warning: ends\n"
            "/src/a.lsp(12): error: bad\n"
            "error option '-W': no warninglevel specified (level = 0...4)\n");
}

TEST_F(MessagesTest, WarningLevelsFollowTheMask) {
  // 3 is the mask that -W2 sets: level 2 passes and level 3 does not, and mask 0 stops level 1
  // too. With no scan position set, the prefix is "(0)".
  run.opt.warningMask = 3;  // -W2
  warning(run, 2, "shown");
  warning(run, 3, "hidden");
  run.opt.warningMask = 0;
  warning(run, 1, "hidden too");
  EXPECT_EQ(host.screenText, "(0): warning: shown\n");
}

TEST_F(MessagesTest, LogFileTakesOrdinaryOutputButNotProgress) {
  run.logFile = std::make_unique<OutFile>(run);
  ASSERT_TRUE(run.logFile->open("KVD.LOG", "w"));
  // While a log file is open, out() writes only to it, progress() writes to both, and
  // logToScreenToo sends out() to both.
  out(run, "ordinary\n");
  progress(run, "progress\n");
  logOnly(run, "log only\n");
  run.logToScreenToo = true;
  out(run, "both\n");
  run.logFile->close();
  EXPECT_EQ(host.screenText, "progress\nboth\n");
  EXPECT_EQ(dir.read("KVD.LOG"), "ordinary\nprogress\nlog only\nboth\n");
}

TEST_F(MessagesTest, DiskFullIsReportedOnceAndUnwinds) {
  OutFile f(run);
  // Every write to /dev/full fails, so the loop or the close triggers the disk-full report.
  ASSERT_TRUE(f.open("/dev/full", "w"));
  EXPECT_THROW(
      {
        for (int i = 0; i < 100000; ++i) f.write("some text that will not fit\n");
        f.close();
      },
      RecoveryUnwind);
  EXPECT_EQ(host.errorBoxes, std::vector<std::string>{"Fatal Error|Disk full or disk writing error!"});
  EXPECT_EQ(host.screenText, "\ndisk full or disk writing error - execution stopped\n");
  // The guard is false again once the unwind has passed.
  EXPECT_FALSE(run.diskFullGuard);
}

TEST_F(MessagesTest, DiskFullWhileReportingIsNotReportedAgain) {
  // The log file is on the full disk too: the report's own write fails.
  run.logFile = std::make_unique<OutFile>(run);
  // With the log on /dev/full, the disk-full report's own log write fails too, yet only one error
  // box appears.
  ASSERT_TRUE(run.logFile->open("/dev/full", "w"));
  std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
  EXPECT_THROW(
      {
        for (int i = 0; i < 100000; ++i) out(run, "x\n");
      },
      RecoveryUnwind);
  EXPECT_EQ(host.errorBoxes.size(), 1u);
}

TEST_F(MessagesTest, OutputFileRule) {
  dir.write("exists.lst", "old");
  std::filesystem::create_directory(dir.path() / "adir");
  dir.write("sub/KVD.LST", "old");

  EXPECT_TRUE(acceptOutputFile(run, "new.lst", "KVD.LST"));
  // kvd.lst matches the default name in either case, so an existing sub/kvd.lst is taken without a
  // question.
  EXPECT_TRUE(acceptOutputFile(run, "sub/kvd.lst", "KVD.LST"));  // the default name: no question
  EXPECT_TRUE(host.questions.empty());

  EXPECT_FALSE(acceptOutputFile(run, "adir", "KVD.LST"));
  EXPECT_EQ(host.screenText, "output file adir is a directory name, using default output file\n");
  host.screenText.clear();

  // Answers are used in order: the first question gets no and the second gets yes.
  host.answers = {false, true};
  EXPECT_FALSE(acceptOutputFile(run, "exists.lst", "KVD.LST"));
  EXPECT_EQ(host.screenText, "output file exists.lst exists - overwrite? [Y/N] N\nusing default output file KVD.LST\n\n");
  host.screenText.clear();
  EXPECT_TRUE(acceptOutputFile(run, "exists.lst", "KVD.LST"));
  EXPECT_EQ(host.screenText, "output file exists.lst exists - overwrite? [Y/N] Y\n\n");
  EXPECT_EQ(host.questions.size(), 2u);
  EXPECT_EQ(host.questions[0], "Warning|Output file exists - overwrite?");
}

TEST(TextOpsTest, TrimRules) {
  // Leading and trailing blanks go, and inner runs of blanks shrink to one.
  EXPECT_EQ(trim("  a  b  "), "a b");
  EXPECT_EQ(trim(" a  "), "a");
  EXPECT_EQ(trimLeft("  x "), "x ");
  EXPECT_EQ(trimRight("  x "), "  x");
  EXPECT_EQ(removeBlanks(" a b c "), "abc");
}

}  // namespace
}  // namespace kvd
