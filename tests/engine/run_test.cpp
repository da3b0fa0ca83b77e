/*
 * Drives complete runs through runKvd with a TestHost and checks the exit status, the screen text,
 * host side effects such as error boxes and stopDisabled, and which files are left in the
 * temporary directory. Each test uses the fixture's directory and host, and a test makes its own
 * TestHost when it needs a second clean one. Faults are injected through host.onPump, a callback
 * the tests rely on being called during the run, which sets the stop or abort flag or throws.
 */
#include "engine/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>

#include "platform/filesys.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace kvd {
namespace {

using test::runKvd;
using test::TempDir;
using test::TestHost;

// An empty part always matches, because find("") returns 0.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The checks on dir.path() / "KVD.LST" only hold if runs with relative output names write into
// this temporary directory.
class RunTest : public ::testing::Test {
 protected:
  TempDir dir;
  TestHost host;
};

TEST_F(RunTest, NoArgumentsPrintsHelpWithStatusZero) {
  auto r = runKvd(host, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.screen, "Syntax: KVDWIN"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "KVD.LST"));
}

// The "-time" before "-?" is given on purpose: status 1 with no runtime summary shows that the
// help request ends the run before the summary would be printed.
TEST_F(RunTest, HelpRequestEndsWithStatusOneAndNoSummary) {
  auto r = runKvd(host, {"-time", "-?"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(contains(r.screen, "Runtime information"));
}

TEST_F(RunTest, OnlyOptionsIsNothingToDo) {
  auto r = runKvd(host, {"-u", "-time"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.screen, "**** analysis pass 1 of 2 ****\n**** analysis pass 2 of 2 ****\nnothing to do!\n"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "KVD.LST"));
  // A run that finds no sources still leaves the host with stopping disabled.
  EXPECT_TRUE(host.stopDisabled);
}

TEST_F(RunTest, IdenticalOutputNamesAreCheckedInOrder) {
  dir.write("a.lsp", "(defun f () (g))\n");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } const cases[] = {
      {{"-HTML", "-okvd.htm", "-RTFkvd.htm", "a.lsp"}, "error: identical names for output file and HTML-output file\n"},
      {{"-RTFx.rtf", "-ox.rtf", "a.lsp"}, "error: identical names for output file and RTF-output file\n"},
      {{"-HTMLPREpage", "-RTFpage.htm", "a.lsp"}, "error: identical names for HTML-output file and RTF-output file\n"},
      // Page names have no directory, and the prefix is taken in lower case.
      {{"-HTMLout/", "-HTMLPREMy", "-omy.htm", "a.lsp"}, "error: identical names for output file and HTML-output file\n"},
  };
  // A fresh TestHost per case keeps one case's screen text out of the next case's checks.
  for (const Case& c : cases) {
    TestHost h;
    auto r = runKvd(h, c.args);
    // A name clash is reported but is not fatal: the status stays 0 and no analysis pass starts.
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.screen, c.message)) << r.screen;
    EXPECT_FALSE(contains(r.screen, "pass 1")) << r.screen;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "KVD.LST"));
}

TEST_F(RunTest, ListingHeadAndTimeSummary) {
  dir.write("a.lsp", "(defun f () (g))\n");
  auto r = runKvd(host, {"-F", "-time", "a.lsp"});
  ASSERT_EQ(r.status, 0) << r.screen;
  EXPECT_TRUE(contains(r.screen, "\nwriting output file KVD.LST\n"));
  EXPECT_TRUE(contains(r.screen, "\nRuntime information [min:sec.msec]\ntime for analysis"));
  EXPECT_TRUE(contains(r.screen, "\ntime for total run           \t"));
  std::string lst = dir.read("KVD.LST");
  // Each border line is '+', 78 dashes and '+', so with its newline it takes 81 bytes; the offsets
  // below are multiples of that.
  std::string border = "+" + std::string(78, '-') + "+";
  ASSERT_GE(lst.size(), 4 * 81u);
  EXPECT_EQ(lst.substr(0, 81), border + "\n");
  EXPECT_EQ(lst.substr(81, 2), "| ");
  EXPECT_TRUE(contains(lst.substr(81, 81), "KVD (TM) KAVODEX"));
  // The first box ends at 162 = 2 * 81, and its border is followed by a blank line, so it takes 82
  // bytes and the second box starts at 244; its second line then starts at 325.
  EXPECT_EQ(lst.substr(162, 82), border + "\n\n");
  EXPECT_EQ(lst.substr(244, 81), border + "\n");
  EXPECT_EQ(lst.substr(325, 29), "|        File creation date: ");
  // The summary is appended to the listing too.
  EXPECT_TRUE(contains(lst, "\nRuntime information [min:sec.msec]"));
}

TEST_F(RunTest, NoOutputKeepsSummaryOnScreen) {
  dir.write("a.lsp", "(defun f () (g))\n");
  auto r = runKvd(host, {"-N", "-time", "a.lsp"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.screen, "Runtime information"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "KVD.LST"));
}

TEST_F(RunTest, WorkingDirectoryIsRestoredAfterNormalAndFatalEnd) {
  dir.write("sub/a.lsp", "(defun f () (g))\n");
  const std::string before = fs::currentDirectory();
  auto r = runKvd(host, {"-WD=sub", "a.lsp"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(fs::currentDirectory(), before);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "sub" / "KVD.LST"));

  // The abort flag is set at the first pump, so the run ends fatally with status 1 inside "sub"
  // and must still return to the starting directory.
  TestHost h;
  h.onPump = [](TestHost& t) { t.flags.abort = true; };
  r = runKvd(h, {"-WD=sub", "a.lsp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(fs::currentDirectory(), before);
}

TEST_F(RunTest, DiskFullEndsTheRunOnceWithStatusOne) {
  std::string big;
  // 3000 chained definitions make the listing large enough that writing to /dev/full, which always
  // fails with "no space", is reached.
  for (int i = 0; i < 3000; ++i) big += "(defun f" + std::to_string(i) + " () (f" + std::to_string(i + 1) + "))\n";
  dir.write("a.lsp", big);
  auto r = runKvd(host, {"-o/dev/full", "a.lsp"});
  EXPECT_EQ(r.status, 1);
  // A single entry shows the error box is raised once, even though later writes would also fail.
  EXPECT_EQ(host.errorBoxes, std::vector<std::string>{"Fatal Error|Disk full or disk writing error!"});
  EXPECT_TRUE(contains(r.screen, "\ndisk full or disk writing error - execution stopped\n"));
}

TEST_F(RunTest, OutOfMemoryIsFatal) {
  dir.write("a.lsp", "(defun f () (g))\n");
  bool thrown = false;
  host.onPump = [&thrown](TestHost&) {
    // Throwing only on the first pump keeps the fatal-error path itself from being interrupted by
    // later pumps.
    if (!thrown) {
      thrown = true;
      throw std::bad_alloc();
    }
  };
  auto r = runKvd(host, {"a.lsp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.screen, "\n\nfatal error: out of memory\n"));
  EXPECT_EQ(host.errorBoxes, std::vector<std::string>{"Fatal Error|Out of memory!"});
}

TEST_F(RunTest, UnopenableListingEndsRunWithMessage) {
  dir.write("a.lsp", "(defun f () (g))\n");
  auto r = runKvd(host, {"-ono-such-dir/out.lst", "a.lsp"});
  EXPECT_EQ(r.status, 0);
  // The message carries the system error text after the file name, while the status stays 0.
  EXPECT_TRUE(contains(r.screen, "\nerror opening output file no-such-dir/out.lst: No such file or directory"));
}

TEST_F(RunTest, StopDuringPassOneSkipsPassTwo) {
  dir.write("a.lsp", "(defun f () (g))\n");
  dir.write("b.lsp", "(defun g () 1)\n");
  // The stop flag is set at the first pump, so pass 2 is skipped but the listing is still written.
  host.onPump = [](TestHost& t) { t.flags.stop = true; };
  auto r = runKvd(host, {"a.lsp", "b.lsp"});
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(contains(r.screen, "pass 2 of 2"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "KVD.LST"));
}

TEST_F(RunTest, RunsAreIndependent) {
  dir.write("a.lsp", "(defun f () (g))\n");
  TestHost h1, h2;
  auto r1 = runKvd(h1, {"-N", "-W0", "a.lsp"});
  auto r2 = runKvd(h2, {"-N", "a.lsp"});
  EXPECT_EQ(r1.status, 0);
  EXPECT_EQ(r2.status, 0);
  // Equal screens show that nothing from the first run, including its -W0 option, changes the
  // second run's output under -N.
  EXPECT_EQ(r1.screen, r2.screen);
}

}  // namespace
}  // namespace kvd
