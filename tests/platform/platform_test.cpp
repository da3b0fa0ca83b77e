/*
 * Tests the platform layer: wildcard matching of names against star and question-mark patterns,
 * directory listing through findFiles and stat, and console interrupt handling. The directory test
 * works inside a fresh temporary directory that TempDir makes current. The interrupt test raises
 * SIGINT in-process and reads the host's flags.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "platform/console_host.h"
#include "platform/filesys.h"
#include "support/temp_dir.h"

namespace kvd {
namespace {

TEST(WildcardTest, StarAndQuestionMark) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } const cases[] = {
      {"*.lsp", "a.lsp", true},     {"*.lsp", "a.lisp", false},  {"*.lsp", ".lsp", true},
      {"a?c", "abc", true},         {"a?c", "ac", false},        {"*", "", true},
      {"*a*b", "xxaybzb", true},    {"*a*b", "xxaybzc", false},  {"A.LSP", "a.lsp", false},
      {"**.l?p", "x.lsp", true},    {"", "", true},              {"", "a", false},
  };
  // The cases expect case-sensitive matching, and an empty pattern matching only an empty name.
  for (const Case& c : cases) EXPECT_EQ(fs::wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(DirectorySearchTest, SortedWithAttributesAndNoLinkedDirectories) {
  test::TempDir dir;
  dir.write("b.lsp", "b");
  dir.write("a.lsp", "aa");
  dir.write(".hidden.lsp", "");
  dir.write("sub/c.lsp", "");
  std::filesystem::create_directory_symlink(dir.path() / "sub", dir.path() / "loop");
  std::filesystem::create_symlink(dir.path() / "a.lsp", dir.path() / "link.lsp");

  // The empty directory argument lists the current directory, and the names are expected in byte
  // order, so the leading dot puts .hidden.lsp first.
  auto all = fs::findFiles("", "*");
  std::vector<std::string> names;
  for (auto& e : all) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{".hidden.lsp", "a.lsp", "b.lsp", "link.lsp", "loop", "sub"}));
  EXPECT_TRUE(all[0].hidden);
  EXPECT_EQ(all[1].size, 2u);
  EXPECT_FALSE(all[3].directory);  // a linked file is an ordinary file
  EXPECT_TRUE(all[4].directory && all[4].system);  // a linked directory is not followed
  EXPECT_TRUE(all[5].directory && !all[5].system);

  // The four matches are .hidden.lsp, a.lsp, b.lsp and link.lsp; sub/c.lsp is not counted because
  // subdirectories are not searched.
  EXPECT_EQ(fs::findFiles(dir.path().string(), "*.lsp").size(), 4u);
  EXPECT_TRUE(fs::findFiles("no-such-dir", "*").empty());
  EXPECT_FALSE(fs::stat("missing.lsp").has_value());
  EXPECT_TRUE(fs::stat("sub")->directory);
}

TEST(ConsoleHostTest, InterruptStopsThenAborts) {
  ConsoleHost host;
  std::raise(SIGINT);
  EXPECT_TRUE(host.flags.stop);
  EXPECT_FALSE(host.flags.abort);
  // A second interrupt while stop is already set is expected to raise abort.
  std::raise(SIGINT);
  EXPECT_TRUE(host.flags.abort);

  ConsoleHost later;
  // With stop disabled, the first interrupt is expected to go straight to abort.
  later.disableStop();
  std::raise(SIGINT);
  EXPECT_FALSE(later.flags.stop);
  EXPECT_TRUE(later.flags.abort);
}

}  // namespace
}  // namespace kvd
