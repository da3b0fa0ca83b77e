// Option and file sources: the environment variable, command files, list
// files, name-list files, source file arguments and path texts.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/messages.h"
#include "engine/option_parser.h"
#include "engine/run.h"
#include "engine/sources.h"
#include "platform/filesys.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace kvd {
namespace {

namespace stdfs = std::filesystem;
using test::TempDir;
using test::TestHost;

// Defines nothing, so that files scanned together give no redefinition warnings.
constexpr const char* kLisp = "(f nil)\n";

// A run inside a fresh temporary directory.
struct Sources {
  TempDir dir;
  TestHost host;
  // Declared after host because members initialise in declaration order, and run is bound to host.
  Run run{host};
  // Captured after dir and run are built; scanned() strips this prefix from stored paths.
  std::string cwd = fs::currentDirectory();

  // Options are reset before any test parses into them.
  Sources() { run.opt.reset(); }
  // The screen text without the scanner's "processing" progress lines.
  std::string screen() const {
    std::string out;
    std::size_t p = 0;
    // Walks the text one line at a time; a last line without a newline is still kept.
    while (p < host.screenText.size()) {
      std::size_t e = host.screenText.find('\n', p);
      e = e == std::string::npos ? host.screenText.size() : e + 1;
      // compare clips the length to what is left, so a line shorter than 11 characters simply does
      // not match and is kept. For example, "processing a.lsp\nwarning x\n" yields "warning x\n".
      if (host.screenText.compare(p, 11, "processing ") != 0) out.append(host.screenText, p, e - p);
      p = e;
    }
    return out;
  }
  void lisp(const std::string& name) const { dir.write(name, kLisp); }
  // The files scanned in the first pass, in order, relative to the directory.
  std::vector<std::string> scanned() const {
    std::vector<std::string> r;
    for (const auto& f : run.tables.files()) {
      // Only files marked as scanned in pass 1 are listed; other entries in the tables are
      // skipped.
      if (!(f->flags & kFilePass1)) continue;
      std::string full = f->path + f->name;
      // rfind with position 0 is a prefix test: with cwd "/tmp/t", "/tmp/t/sub/a.lsp" becomes
      // "sub/a.lsp", and paths outside cwd stay absolute.
      r.push_back(full.rfind(cwd + "/", 0) == 0 ? full.substr(cwd.size() + 1) : full);
    }
    return r;
  }
  std::vector<std::string> options() const { return {run.recordedOptions.begin(), run.recordedOptions.end()}; }
  std::vector<std::string> sources() const { return {run.recordedSources.begin(), run.recordedSources.end()}; }
};

using Names = std::vector<std::string>;

// Sets an environment variable for one test and restores it afterwards.
class EnvVar {
 public:
  // A null value unsets the variable for the test; the earlier value, if any, is kept in old_ for
  // the destructor.
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name string must outlive the object; the tests pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

void readKvdVariable(Run& run, const char* delimiters) {
  // The final false keeps a missing variable silent; the last case of DelimitersAndOddValues shows
  // true prints a warning instead.
  readEnvironment(run, "KVD", delimiters, [&run](const std::string& t) { applyEnvironmentToken(run, t); }, false);
}

// Options and $ command files in the variable are applied, but a source name such as src.lsp is
// neither recorded nor scanned, and nothing is printed.
TEST(Environment, OptionsAndCommandFilesOnly) {
  Sources s;
  s.lisp("src.lsp");
  s.dir.write("more.cmd", "-y\n");
  EnvVar v("KVD", "-u src.lsp   $more.cmd");
  readKvdVariable(s.run, " ");
  EXPECT_TRUE(s.run.opt.undefinedList);
  EXPECT_TRUE(s.run.opt.crossLinks);
  EXPECT_EQ(s.options(), (Names{"u", "y"}));
  EXPECT_TRUE(s.sources().empty());
  EXPECT_TRUE(s.scanned().empty());
  EXPECT_EQ(s.screen(), "");
}

TEST(Environment, DelimitersAndOddValues) {
  {
    Sources s;
    EnvVar v("KVD", "-u,-y;  -z  ,;;-cmdline");
    readKvdVariable(s.run, nullptr);  // the default delimiters: blank, comma, semicolon
    EXPECT_EQ(s.options(), (Names{"u", "y", "z", "cmdline"}));
  }
  {
    Sources s;
    // Runs of delimiters give empty tokens, which are dropped without any message.
    EnvVar v("KVD", " ,;, ;;,,   ;");
    readKvdVariable(s.run, nullptr);
    EXPECT_TRUE(s.options().empty());
    EXPECT_EQ(s.screen(), "");
  }
  {
    // Tokens are cut at 399 characters: "-m" and 397 letters.
    Sources s;
    EnvVar v("KVD", ("-m" + std::string(100000, 'a') + " -u").c_str());
    readKvdVariable(s.run, " ");
    EXPECT_EQ(s.run.opt.startFunction, std::string(397, 'a'));
    EXPECT_TRUE(s.run.opt.undefinedList);
  }
  {
    Sources s;
    EnvVar v("KVD", nullptr);
    readKvdVariable(s.run, " ");
    EXPECT_EQ(s.screen(), "");
    readEnvironment(s.run, "KVD", " ", [](const std::string&) {}, true);
    EXPECT_EQ(s.screen(), "warning: environment variable 'KVD' not found\n");
  }
}

TEST(CommandLine, ArgumentsByTheirFirstCharacter) {
  Sources s;
  s.dir.write("opts", "-y\n");
  s.dir.write("more", "-z\n");
  s.run.args = {"kvd", "-u", "$opts", "@list", "a.lsp", "=more", "b.lsp", "a.lsp"};
  readCommandLine(s.run);
  EXPECT_EQ(s.run.args, (Names{"kvd", "", "", "@list", "a.lsp", "", "b.lsp", "a.lsp"}));
  EXPECT_TRUE(s.run.opt.undefinedList && s.run.opt.crossLinks && s.run.opt.callFileRef);
  EXPECT_EQ(s.options(), (Names{"u", "y", "z"}));
  EXPECT_EQ(s.sources(), (Names{"a.lsp", "b.lsp"}));
}

TEST(CommandFile, TheExampleFile) {
  Sources s;
  // Lines starting with '#' are skipped. An option ends at the first blank, so "file.lst" after
  // "-oout" is dropped silently.
  s.dir.write("cmd", "# comment\n-XSCHEME -u\n-oout file.lst\n");
  readCommandFile(s.run, "cmd");
  EXPECT_EQ(s.options(), (Names{"XSCHEME", "u", "oout"}));
  EXPECT_TRUE(s.run.opt.scheme);
  EXPECT_TRUE(s.run.opt.undefinedList);
  EXPECT_EQ(s.run.opt.listingFile, "out");
  EXPECT_EQ(s.screen(), "");
}

TEST(CommandFile, QuotesCommentsAndStrayText) {
  Sources s;
  s.dir.write("cmd",
              "  -o\"my file.lst\"\n"
              "# -k is only a comment\n"
              "\t-mfoo   bar baz\r\n"
              "$cmd stray text -y\n"
              "-E  \n"
              "-\n");
  // Quotes are kept literally and a quoted blank does not split the option. Words after "-mfoo"
  // and the CR are dropped, the '$cmd' and stray words on the fourth line record nothing while the
  // later "-y" is applied, "-E" alone reports an error and a lone "-" does nothing.
  readCommandFile(s.run, "cmd");
  EXPECT_EQ(s.run.opt.listingFile, "\"my file.lst\"");
  EXPECT_EQ(s.run.opt.startFunction, "foo");
  EXPECT_TRUE(s.run.opt.crossLinks);
  EXPECT_EQ(s.options(), (Names{"o\"my file.lst\"", "mfoo", "y", "E"}));
  EXPECT_EQ(s.screen(), "error option '-E': no items specified\n");
}

TEST(CommandFile, BadFiles) {
  Sources s;
  // An empty name, a missing file and a directory each give an error line followed by the system
  // error text.
  readCommandFile(s.run, "");
  readCommandFile(s.run, "missing.cmd");
  stdfs::create_directory("dir.cmd");
  readCommandFile(s.run, "dir.cmd");
  EXPECT_EQ(s.screen(), std::string("error option '$': no command file specified\n") +
                            "error option '$': can't open command file missing.cmd\n" + std::strerror(ENOENT) +
                            "\n" + "error option '$': can't open command file dir.cmd\n" + std::strerror(EISDIR) +
                            "\n");

  // Empty and binary files give nothing; an overlong option is cut.
  Sources b;
  b.dir.write("empty", "");
  b.dir.write("binary", std::string("\0\x01\xff\xfe\x7f\0\0abc\x80", 11));
  b.dir.write("long", "-m" + std::string(100000, 'x') + "\n-u\n");
  readCommandFile(b.run, "empty");
  readCommandFile(b.run, "binary");
  readCommandFile(b.run, "long");
  EXPECT_EQ(b.screen(), "");
  // Here the value keeps 398 characters, one more than from the environment variable; the
  // following "-u" line is still read.
  EXPECT_EQ(b.run.opt.startFunction, std::string(398, 'x'));
  EXPECT_TRUE(b.run.opt.undefinedList);
}

TEST(ListFile, WordsAreProcessedOnce) {
  Sources s;
  s.lisp("a.lsp");
  s.lisp("b.lsp");
  s.lisp("sub/c.lsp");
  s.dir.write("files", "a.lsp   # b.lsp is a comment\n  sub/c.lsp\ta.lsp\n\n#\nsub/*.lsp\n");
  readListFile(s.run, "files");
  EXPECT_EQ(s.scanned(), (Names{"a.lsp", "sub/c.lsp"}));
  EXPECT_EQ(s.sources(), (Names{"a.lsp", "sub/c.lsp", "sub/*.lsp"}));
  EXPECT_EQ(s.screen(), "");
}

TEST(ListFile, BadFilesAndLongWords) {
  Sources s;
  readListFile(s.run, "");
  readListFile(s.run, "nope");
  EXPECT_EQ(s.screen(), std::string("error option '@': no listfile specified\n") +
                            "error option '@': can't open listfile nope\n" + std::strerror(ENOENT) + "\n");

  Sources l;
  const std::string word(300, 'w');
  // The trailing NUL bytes still give a second recorded entry, which is why the size is 2.
  l.dir.write("files", word + "\n" + std::string("\0\0", 2));
  readListFile(l.run, "files");
  ASSERT_EQ(l.sources().size(), 2u);
  // Words are cut to 259 characters.
  EXPECT_EQ(l.sources()[0], word.substr(0, 259));
}

TEST(NameList, LinesOfTheFiveLists) {
  Sources s;
  // Name lists trim leading blanks, skip '#' and blank lines, strip CR, drop the repeated foo, cut
  // lines to 399 characters and keep a last line with no newline.
  s.dir.write("names", "  foo\n#bar\n\n   \nbaz\r\nfoo\n" + std::string(500, 'n') + "\nlast");
  s.dir.write("aliases", "a = b\nfoo-bar=baz\n# x=y\n");
  parseOption(s.run, "E@names");
  parseOption(s.run, "Q@names");
  parseOption(s.run, "S@names");
  parseOption(s.run, "i@names");
  // Alias lines are kept whole, blanks around '=' included.
  parseOption(s.run, "D@aliases");
  const Names expected{"foo", "baz", std::string(399, 'n'), "last"};
  EXPECT_EQ(Names(s.run.opt.externalNames.begin(), s.run.opt.externalNames.end()), expected);
  EXPECT_EQ(Names(s.run.opt.dumpList.begin(), s.run.opt.dumpList.end()), expected);
  EXPECT_EQ(Names(s.run.opt.searchList.begin(), s.run.opt.searchList.end()), expected);
  EXPECT_EQ(Names(s.run.opt.ignoreList.begin(), s.run.opt.ignoreList.end()), expected);
  EXPECT_TRUE(s.run.opt.dump && s.run.opt.search && s.run.opt.ignore);
  EXPECT_EQ(Names(s.run.opt.aliasDeclarations.begin(), s.run.opt.aliasDeclarations.end()),
            (Names{"a = b", "foo-bar=baz"}));
  EXPECT_EQ(s.screen(), "");
}

// A list that cannot be opened reports per option and leaves dump and search switched off.
TEST(NameList, MissingFileLeavesTheSwitchOff) {
  Sources s;
  parseOption(s.run, "Q@nope");
  parseOption(s.run, "S@nope");
  const std::string err = std::strerror(ENOENT);
  EXPECT_EQ(s.screen(), "error option '-Q': can't open listfile nope\n" + err + "\n" +
                            "error option '-S': can't open listfile nope\n" + err + "\n");
  EXPECT_FALSE(s.run.opt.dump);
  EXPECT_FALSE(s.run.opt.search);
}

// A tree for the searches: no .lsp file at the top.
void makeTree(const Sources& s) {
  s.dir.write("top.txt", "x");
  s.lisp("sub/a.lsp");
  s.lisp("sub/z.lsp");
  s.lisp("sub/.hidden.lsp");
  s.lisp("sub/deep/b.lsp");
  s.lisp("other/c.lsp");
  s.lisp("src1/a.lsp");
}

// '+' searches subdirectories: directories are visited alphabetically, each directory's files come
// before its subdirectories, and .hidden.lsp is never scanned.
TEST(SourceArgument, SubdirectorySearchAgainstPlainWildcard) {
  Sources s;
  makeTree(s);
  processSourceSpec(s.run, "+*.lsp");
  EXPECT_EQ(s.scanned(), (Names{"other/c.lsp", "src1/a.lsp", "sub/a.lsp", "sub/z.lsp", "sub/deep/b.lsp"}));
  EXPECT_EQ(s.screen(), "");

  Sources p;
  makeTree(p);
  processSourceSpec(p.run, "*.lsp");
  EXPECT_TRUE(p.scanned().empty());
  EXPECT_EQ(p.screen(), "no matching files found for '*.lsp'\n");
}

// Wildcards in the directory part match nothing and, unlike an unmatched "*.lsp", print nothing.
TEST(SourceArgument, WildcardsOnlyInTheNamePart) {
  Sources s;
  makeTree(s);
  processSourceSpec(s.run, "src*/a.lsp");
  processSourceSpec(s.run, "+s?b/*.lsp");
  EXPECT_TRUE(s.scanned().empty());
  EXPECT_EQ(s.screen(), "");
  // A backslash works as a separator, so "sub\\?.lsp" matches the one-letter names a.lsp and
  // z.lsp, and "+sub/b.*" finds b.lsp in sub/deep.
  processSourceSpec(s.run, "sub\\?.lsp");
  processSourceSpec(s.run, "+sub/b.*");
  EXPECT_EQ(s.scanned(), (Names{"sub/a.lsp", "sub/z.lsp", "sub/deep/b.lsp"}));
}

TEST(SourceArgument, PlainNames) {
  Sources s;
  makeTree(s);
  // Directories and dot paths scan nothing and print nothing.
  processSourceSpec(s.run, "sub");
  processSourceSpec(s.run, "sub/");
  processSourceSpec(s.run, ".");
  processSourceSpec(s.run, "sub/..");
  EXPECT_TRUE(s.scanned().empty());
  // ".." is resolved, and both spellings lead to the same file, which is stored once.
  processSourceSpec(s.run, "sub\\deep\\..\\a.lsp");
  processSourceSpec(s.run, "./sub/a.lsp");
  EXPECT_EQ(s.scanned(), (Names{"sub/a.lsp"}));
  EXPECT_EQ(s.screen(), "");
}

TEST(SourceArgument, LinksAndUnreadableDirectories) {
  Sources s;
  s.lisp("real/r.lsp");
  s.lisp("tree/t.lsp");
  // The directory link back to the top adds no repeated scans; a linked file is scanned under its
  // link name.
  stdfs::create_directory_symlink("..", "tree/up");                 // a loop back to the top
  stdfs::create_symlink("../real/r.lsp", "tree/linked.lsp");        // a linked file is scanned
  s.lisp("locked/l.lsp");
  stdfs::permissions("locked", stdfs::perms::none);
  processSourceSpec(s.run, "+tree/*.lsp");
  EXPECT_EQ(s.scanned(), (Names{"tree/linked.lsp", "tree/t.lsp"}));
  // Searching from the top adds only real/r.lsp, since the tree files are already stored.
  processSourceSpec(s.run, "+*.lsp");
  Names all = s.scanned();
  // Without read permission the locked directory gives nothing (unless the
  // tests run with rights that ignore permissions).
  if (::geteuid() != 0) {
    EXPECT_EQ(all, (Names{"tree/linked.lsp", "tree/t.lsp", "real/r.lsp"}));
  }
  EXPECT_EQ(s.screen(), "");
  // Restoring permissions lets the tree be deleted afterwards.
  stdfs::permissions("locked", stdfs::perms::owner_all);
}

TEST(SourceArgument, StopEndsTheSearch) {
  Sources s;
  s.lisp("a.lsp");
  s.lisp("b.lsp");
  s.lisp("d/c.lsp");
  // Stop is set before the search, yet one file is scanned per call before it ends: a.lsp here,
  // then b.lsp from the list file without d/c.lsp.
  s.host.flags.stop = true;
  processSourceSpec(s.run, "+*.lsp");
  EXPECT_EQ(s.scanned(), (Names{"a.lsp"}));

  s.dir.write("files", "b.lsp d/c.lsp");
  readListFile(s.run, "files");
  EXPECT_EQ(s.scanned(), (Names{"a.lsp", "b.lsp"}));
}

TEST(Paths, Normalisation) {
  Sources s;
  const std::string& cwd = s.cwd;
  // The current directory up to its last '/', the expected target of "../".
  const std::string parent = cwd.substr(0, cwd.find_last_of('/'));
  struct Case {
    const char* in;
    std::string out;
  };
  // Relative paths are made absolute against cwd, backslashes become '/', "." and ".." are
  // resolved, repeated slashes collapse, a trailing slash stays, ".." never climbs above the root,
  // and a leading double backslash is left untouched.
  const Case cases[] = {
      {"a/b/../c/./d.lsp", cwd + "/a/c/d.lsp"},
      {"a\\b\\c.lsp", cwd + "/a/b/c.lsp"},
      {"./x.lsp", cwd + "/x.lsp"},
      {"../up.lsp", parent + "/up.lsp"},
      {"/x//y/./z/", "/x/y/z/"},
      {"/x/y/../../../z", "/z"},
      {"/../x", "/x"},
      {"dir/", cwd + "/dir/"},
      {"\\\\server\\share\\f.lsp", "\\\\server\\share\\f.lsp"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalisePath(c.in), c.out) << c.in;
}

TEST(Paths, StoredNameForm) {
  Sources s;
  s.lisp("sub/a.lsp");
  // Names of existing entries get '/' separators and lose repeated or trailing slashes; a missing
  // file and the double-backslash form are returned unchanged.
  EXPECT_EQ(storedName("sub\\a.lsp"), "sub/a.lsp");
  EXPECT_EQ(storedName("sub//a.lsp/"), "sub/a.lsp");
  EXPECT_EQ(storedName("sub\\missing.lsp"), "sub\\missing.lsp");
  EXPECT_EQ(storedName("sub\\"), "sub");
  EXPECT_EQ(storedName("\\\\server\\x\\"), "\\\\server\\x\\");
}

TEST(CommandLineBlock, OptionsThenSources) {
  Sources s;
  parseOption(s.run, "F");
  s.run.recordedOptions.add("F");
  s.run.recordedOptions.add("o\"my file\"");
  s.run.recordedSources.add("a.lsp");
  s.run.recordedSources.add("+*.lsp");
  {
    // The scope closes the file before it is read back.
    OutFile f(s.run);
    ASSERT_TRUE(f.open("block.txt", "w"));
    writeCommandLineBlock(s.run, f);
    f.close();
  }
  // Title of 30 characters, centred: it starts at (78 - 30) / 2 + 1 = 25.
  const std::string border = std::string(78, '-');
  std::string title = "|" + std::string(24, ' ') + "COMMAND LINE (option -cmdline)";
  title += std::string(79 - title.size(), ' ') + "|";
  // Options are written with '-' restored, then sources, and the block starts and ends with a
  // blank line.
  EXPECT_EQ(s.dir.read("block.txt"), "\n+" + border + "+\n" + title + "\n+" + border + "+\n\n" +
                                         "-F\n-o\"my file\"\na.lsp\n+*.lsp\n\n");
}

}  // namespace
}  // namespace kvd
