// The cross-reference reports of whole runs over the small sources in the
// xref fixtures, with ASCII drawing characters (-F).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callgraph/xref_support.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace kvd {
namespace {

using test::TempDir;
using test::TestHost;
using test::XrefFixture;

// Every fixture name is appended to this directory, and the expected listings quote the same full
// path, so both must be built the same way.
const std::string kDir = std::string(KVD_FIXTURES) + "/xref/";

class XrefRunTest : public ::testing::Test {
 protected:
  // Runs kvd with -F and the given options over fixture files; returns the
  // listing.
  std::string run(std::vector<std::string> args, const std::vector<std::string>& files) {
    // -F goes first so that every report uses the ASCII drawing characters that the expected texts
    // and XrefFixture::heading are built from.
    args.insert(args.begin(), "-F");
    for (const std::string& f : files) args.push_back(kDir + f);
    auto result = test::runKvd(host, args);
    // EXPECT rather than ASSERT is used, so a failed run still returns whatever listing exists and
    // prints the screen text with the failure.
    EXPECT_EQ(result.status, 0) << result.screen;
    return dir.read("KVD.LST");
  }
  static std::string heading(const std::string& title) { return XrefFixture::heading(title); }
  // Cuts one report out of the whole listing. It runs from the report's heading up to the next
  // line that starts with a "+---" border, where the next heading or the totals box begins. The
  // search starts after the heading so that the heading's own two borders are skipped.
  static std::string section(const std::string& text, const std::string& title) {
    std::string head = heading(title);
    auto at = text.find(head);
    // A missing heading gives a readable marker instead of an exception, so EXPECT_EQ shows which
    // report is absent.
    if (at == std::string::npos) return "<no section " + title + ">";
    auto next = text.find("\n+---", at + head.size());
    return text.substr(at, next == std::string::npos ? std::string::npos : next - at);
  }

  TempDir dir;
  TestHost host;
};

TEST_F(XrefRunTest, CallerMemberCountsAndRecursion) {
  std::string text = run({"-Z"}, {"callers.lsp"});
  // helper is the first root in name order (1); main follows (2).
  EXPECT_EQ(section(text, "FUNCTION CALLER-MEMBER LIST (option -Z[s])"),
            heading("FUNCTION CALLER-MEMBER LIST (option -Z[s])") +
                "      main()  (2) <3>\n"
                "helper()  (1) <DC> <" + kDir + "callers.lsp, 7> <3 calls to, 0 calls from>\n"
                "      <no members>\n"
                "\n"
                "      main()  (2) <1, recursion>\n"
                "main()  (2) <DC> <" + kDir + "callers.lsp, 1> <1 calls to, 4 calls from>\n"
                "      helper()  (1) <3>\n"
                "      main()  (2) <1, recursion>\n"
                "\n");
  EXPECT_NE(host.screenText.find("writing function caller-member list (option -Z[s])\n"), std::string::npos);
}

// "      [1]:" takes ten characters, each of 4 to 9 adds two and each later number adds three.
// After 27 the line holds 76 characters, which is within 77, so 28 is still added and makes 79.
// The line then ends, and 29 opens a line indented by ten blanks.
TEST_F(XrefRunTest, CallReferenceBreaksAfter77Characters) {
  std::string text = run({"-z"}, {"refs.lsp"});
  EXPECT_EQ(section(text, "FUNCTION CALL REFERENCE LIST (option -z)"),
            heading("FUNCTION CALL REFERENCE LIST (option -z)") +
                "target()  (1) [1]: 1\n"
                "      [1]: 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28\n"
                "           29 30 31 32 33 34 35 36 37 38 39 40\n"
                "\n"
                "user()  (2) [1]: 3\n"
                "\n"
                "FILE INDEX LIST\n"
                "   1 " + kDir + "refs.lsp\n"
                "\n");
}

TEST_F(XrefRunTest, CrossLinksCriticalPathAndTags) {
  std::string text = run({"-y", "-n", "-TAGS"}, {"a.lsp", "b.lsp", "lone.lsp"});
  const std::string a = kDir + "a.lsp", b = kDir + "b.lsp", lone = kDir + "lone.lsp";
  // Files whose functions call into a file stand above it and files it calls into stand below it;
  // lone.lsp's self call links it to nothing.
  EXPECT_EQ(section(text, "SOURCE FILE CROSS LINK LIST (option -y)"),
            heading("SOURCE FILE CROSS LINK LIST (option -y)") +
                "      <no files with referencing functions>\n" + a + "\n      " + b + "\n\n"
                "      " + a + "\n" + b + "\n      <no files with referenced functions>\n\n"
                "      <no files with referencing functions>\n" + lone +
                "\n      <no files with referenced functions>\n\n");
  // Roots in name order: bfun (1), lone (2), start (3). lone calls itself,
  // which makes it the deepest item (3).
  EXPECT_EQ(section(text, "CRITICAL FUNCTION CALL PATH (option -n[a], NL...nestinglevel)"),
            heading("CRITICAL FUNCTION CALL PATH (option -n[a], NL...nestinglevel)") +
                "lone()  (2) (NL 0)\n"
                " + lone()  ...recursive call of (2) (NL 1)\n"
                "\n");
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  // There is one line per defined function in name order: name, tab, lower-cased path, tab,
  // definition line.
  EXPECT_EQ(dir.read("TAGS"),
            "bfun\t" + lower(b) + "\t1\nlone\t" + lower(lone) + "\t1\nstart\t" + lower(a) + "\t1\n");
}

TEST_F(XrefRunTest, SourceDumpWritesOnlyTheTreesOfTheNamedFile) {
  // A bare file name matches the file in any directory; helper is shown in
  // main's tree and is no root of its own.
  std::string text = run({"-Qcallers.lsp"}, {"callers.lsp", "flat.lsp"});
  // helper is numbered and placed only at its first call. The two repeated calls show bare names,
  // and main's self call points back to (1).
  const std::string trees = heading("FUNCTION CALLTREE HIERARCHY") +
                            "[related options: -defmacro -XLAMBDA -m -a -f -i -noundef -u -l -S -Q -D -E -d -F]\n\n"
                            "main()  (1) <DC> <callers.lsp, 1>\n"
                            " + helper()  (2) <DC> <callers.lsp, 7>\n"
                            " + helper()\n"
                            " + helper()\n"
                            " + main()  ...recursive call of (1)\n"
                            "\n"
                            "\n" + XrefFixture::border();
  EXPECT_NE(text.find(trees), std::string::npos) << text;
  EXPECT_EQ(text.find("a()"), std::string::npos);
}

TEST_F(XrefRunTest, TotalsCountReferencesWrittenAgainWithNoRel) {
  // helper is written as a root and three times more under main.
  auto totalLine = [](const std::string& figures) {
    return "\n" + XrefFixture::framed("TOTAL NUMBER OF FUNCTIONS REFERENCED : " + figures, 15) + "\n";
  };
  // Without -NOREL the figure counts only main and helper, each numbered once.
  std::string text = run({}, {"callers.lsp"});
  EXPECT_NE(text.find(totalLine("   2")), std::string::npos) << text;
  text = run({"-NOREL"}, {"callers.lsp"});
  // With -NOREL the trees are written in full. main and helper as roots plus helper's three
  // appearances under main make 5, shown after the item count.
  EXPECT_NE(text.find(totalLine("   2 (5)")), std::string::npos) << text;
}

TEST_F(XrefRunTest, TotalsWithoutCallsAndNoCriticalPath) {
  std::string text = run({"-n"}, {"flat.lsp"});
  auto line = [](const std::string& s) { return XrefFixture::framed(s, 15) + "\n"; };
  const std::string border = XrefFixture::border();
  // No multiply-defined, undefined or depth lines appear here; the box ends right after the
  // call-graph line with its 0 connections.
  EXPECT_NE(text.find("\n" + border + "\n" + line("TOTAL NUMBER OF FUNCTIONS REFERENCED :    2") +
                      line("NUMBER OF FUNCTION DEFINITIONS       :    2") +
                      line("DIRECTED CALL GRAPH WITH 2 NODES AND 0 CONNECTIONS") + border + "\n\n"),
            std::string::npos)
      << text;
  // With -n set but no calls in flat.lsp, neither the critical path report nor its progress
  // message is written.
  EXPECT_EQ(text.find("CRITICAL"), std::string::npos);
  EXPECT_EQ(host.screenText.find("critical"), std::string::npos);
}

}  // namespace
}  // namespace kvd
