// Where options and source file names come from: the KVD environment
// variable, the command line, '$' command files, '@' list files, the
// name-list files of -D/-E/-Q/-S/-i and source file arguments with
// wildcards and subdirectory search. Also the path texts of file records.
#include "engine/sources.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/messages.h"
#include "engine/option_parser.h"
#include "engine/run.h"
#include "lisp/recognizer.h"
#include "platform/filesys.h"

namespace kvd {

namespace {

constexpr std::size_t kMaxToken = 399;     // environment tokens, command-file options
constexpr std::size_t kMaxLine = 399;      // name-list lines
constexpr std::size_t kMaxListWord = 259;  // list-file words

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool hasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

bool isNetworkName(std::string_view s) { return s.size() >= 2 && s[0] == '\\' && s[1] == '\\'; }

// A text file opened for reading; a directory is refused like a missing file.
class InFile {
 public:
  InFile() = default;
  bool open(const std::string& name) {
    if (auto st = fs::stat(name); st && st->directory) {
      error_ = EISDIR;
      return false;
    }
    fp_ = std::fopen(name.c_str(), "rb");
    if (!fp_) error_ = errno;
    return fp_ != nullptr;
  }
  ~InFile() {
    if (fp_) std::fclose(fp_);
  }
  InFile(const InFile&) = delete;
  InFile& operator=(const InFile&) = delete;

  explicit operator bool() const { return fp_ != nullptr; }
  int error() const { return error_; }
  int get() { return std::getc(fp_); }
  // Passes over white space and '#' comments (to the end of their line) from
  // `c` on; returns the first other character or EOF.
  int skipBlanksAndComments(int c) {
    for (;;) {
      if (isSpace(c))
        c = get();
      else if (c == '#')
        while (c != EOF && c != '\n') c = get();
      else
        return c;
    }
  }
  void close() {
    if (fp_) std::fclose(fp_);
    fp_ = nullptr;
  }

 private:
  std::FILE* fp_ = nullptr;
  int error_ = 0;
};

void systemErrorLine(Run& run, int err) { out(run, "%s\n", fs::systemErrorText(err).c_str()); }

// Opens the command, list or name-list file of an option; an empty name and
// an unreadable file are reported in the option's words.
bool openOptionFile(Run& run, InFile& in, const std::string& name, const char* option, const char* kind) {
  if (name.empty()) {
    optionError(run, "'%s': no %s specified\n", option, kind);
    return false;
  }
  if (!in.open(name)) {
    optionError(run, "'%s': can't open %s %s\n", option, kind, name.c_str());
    systemErrorLine(run, in.error());
    return false;
  }
  return true;
}

void applyOption(Run& run, std::string_view text) {
  run.recordedOptions.add(text);
  parseOption(run, text);
}

// One source file found for an argument: recorded under its normalised
// stored name and scanned in the first pass.
void scanFound(Run& run, const std::string& name) { processFile(run, normalisePath(storedName(name)), 1); }

// Wildcard and subdirectory search. `arg` has its '+' removed already.
// Directories are walked depth first with an explicit stack: the files of a
// directory come before its subdirectories, each level sorted by name. Links
// to directories are not followed, so a link loop cannot hold the walk.
void searchFiles(Run& run, const std::string& arg, bool subdirs) {
  std::string s = unifySlashes(arg);
  auto slash = s.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
  std::string pattern = slash == std::string::npos ? s : s.substr(slash + 1);
  if (hasWildcard(dir)) return;  // wildcards only in the name part

  std::vector<std::string> pending{dir};
  while (!pending.empty()) {
    std::string current = std::move(pending.back());
    pending.pop_back();
    run.yield();
    std::vector<fs::DirEntry> found = fs::findFiles(current, pattern);
    for (const fs::DirEntry& e : found) {
      if (e.hidden || e.system || e.directory) continue;
      scanFound(run, current + e.name);
      if (run.stopRequested()) return;
    }
    if (!subdirs) {
      if (found.empty()) out(run, "no matching files found for '%s'\n", arg.c_str());
      return;
    }
    std::vector<fs::DirEntry> all = fs::findFiles(current, "*");
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->directory && !it->system) pending.push_back(current + it->name + "/");
    if (run.stopRequested()) return;
  }
}

}  // namespace

void readEnvironment(Run& run, const char* name, const char* delimiters,
                     const std::function<void(const std::string&)>& handler, bool warn) {
  const char* value = std::getenv(name);
  if (!value) {
    if (warn) out(run, "warning: environment variable '%s' not found\n", name);
    return;
  }
  const std::string_view delims = delimiters && *delimiters ? delimiters : " ,;";
  const std::string text = value;  // a copy: handlers may change the environment
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t start = i;
    while (i < text.size() && delims.find(text[i]) == std::string_view::npos) ++i;
    std::string_view raw = std::string_view(text).substr(start, i - start);
    if (i < text.size()) ++i;
    std::string token = trim(raw.substr(0, kMaxToken));
    if (!token.empty()) handler(token);
  }
}

void applyEnvironmentToken(Run& run, const std::string& token) {
  if (token.empty()) return;
  if (token[0] == '-')
    applyOption(run, std::string_view(token).substr(1));
  else if (token[0] == '$')
    readCommandFile(run, token.substr(1));
}

void readCommandLine(Run& run) {
  for (std::size_t i = 1; i < run.args.size(); ++i) {
    // A copy: option processing may change the argument list's storage.
    const std::string a = run.args[i];
    if (a.empty() || a[0] == '@') continue;
    if (a[0] == '$' || a[0] == '=') {
      run.args[i].clear();
      readCommandFile(run, a.substr(1));
    } else if (a[0] == '-') {
      run.args[i].clear();
      applyOption(run, std::string_view(a).substr(1));
    } else {
      run.recordedSources.add(a);
    }
  }
}

void readCommandFile(Run& run, const std::string& name) {
  InFile in;
  if (!openOptionFile(run, in, name, "$", "command file")) return;
  for (int c = in.skipBlanksAndComments(in.get()); c != EOF; c = in.skipBlanksAndComments(c)) {
    if (c != '-') {
      // Stray text: everything up to the next '-' is passed over.
      while (c != EOF && c != '-') c = in.get();
      continue;
    }
    std::string option;
    bool quoted = false;
    for (c = in.get(); c != EOF && c != '\n' && c != '\r'; c = in.get()) {
      if (!quoted && (c == ' ' || c == '\t' || c == '\f')) break;
      if (c == '"') quoted = !quoted;
      if (option.size() < kMaxToken) option += static_cast<char>(c);
    }
    std::string text = trim(option);
    if (!text.empty()) applyOption(run, text);
  }
}

void readListFile(Run& run, const std::string& name) {
  InFile in;
  if (!openOptionFile(run, in, name, "@", "listfile")) return;
  TextList words;
  for (int c = in.skipBlanksAndComments(in.get()); c != EOF; c = in.skipBlanksAndComments(c)) {
    std::string word;
    for (; c != EOF && !isSpace(c); c = in.get())
      if (word.size() < kMaxListWord) word += static_cast<char>(c);
    words.add(word);
    run.recordedSources.add(word);
  }
  in.close();
  for (const std::string& w : words) {
    processSourceSpec(run, w);
    if (run.stopRequested()) break;
  }
}

bool readNameList(Run& run, const std::string& name, const char* option,
                  const std::function<void(const std::string&)>& handler) {
  InFile in;
  if (!openOptionFile(run, in, name, option, "listfile")) return false;
  for (int c = in.get(); c != EOF;) {
    std::string line;
    for (; c != EOF && c != '\n'; c = in.get())
      if (line.size() < kMaxLine) line += static_cast<char>(c);
    if (c == '\n') c = in.get();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = trimLeft(line);
    if (line.empty() || line[0] == '#') continue;
    handler(line);
  }
  return true;
}

void processSourceSpec(Run& run, const std::string& text) {
  if (text.empty()) return;
  if (text[0] == '+') {
    searchFiles(run, text.substr(1), true);
    return;
  }
  if (hasWildcard(text)) {
    searchFiles(run, text, false);
    return;
  }
  std::string s = unifySlashes(text);
  auto slash = s.find_last_of('/');
  std::string base = slash == std::string::npos ? s : s.substr(slash + 1);
  if (base == "." || base == "..") return;
  if (auto st = fs::stat(s); st && st->directory) return;
  scanFound(run, text);
}

std::string unifySlashes(std::string_view text) {
  if (isNetworkName(text)) return std::string(text);
  std::string r;
  r.reserve(text.size());
  for (char c : text) {
    if (c == '\\') c = '/';
    if (c == '/' && r.size() >= 2 && r.back() == '/') continue;
    r += c;
  }
  return r;
}

std::string normalisePath(std::string_view path) {
  if (isNetworkName(path)) return std::string(path);
  std::string p = unifySlashes(path);
  if (p.empty() || p[0] != '/') p = unifySlashes(fs::currentDirectory()) + "/" + p;
  const bool trailingSlash = p.back() == '/';
  // Dot segments: "." goes, ".." takes the directory before it with it; at
  // the root there is nothing above, so it goes too.
  std::vector<std::string_view> parts;
  std::string_view rest = p;
  while (!rest.empty()) {
    auto next = rest.find('/');
    std::string_view seg = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(seg);
  }
  std::string r;
  for (std::string_view seg : parts) {
    r += '/';
    r += seg;
  }
  if (r.empty() || trailingSlash) r += '/';
  return r;
}

std::string storedName(std::string_view name) {
  if (isNetworkName(name)) return std::string(name);
  std::string n(name);
  if (!n.empty() && (n.back() == '/' || n.back() == '\\')) n.pop_back();
  std::string unified = unifySlashes(n);
  auto slash = unified.find_last_of('/');
  std::string base = slash == std::string::npos ? unified : unified.substr(slash + 1);
  if (base.empty() || !fs::stat(unified)) return n;
  // Names compare byte-exact here, so the names a directory search returns
  // for the components are the ones given: only the separators change.
  return unified;
}

void writeCommandLineBlock(Run& run, OutFile& f) {
  titledFrame(run, f, "COMMAND LINE (option -cmdline)", -1, 1, 2);
  for (const std::string& o : run.recordedOptions) {
    f.write("-");
    f.write(o);
    f.write("\n");
  }
  for (const std::string& s : run.recordedSources) {
    f.write(s);
    f.write("\n");
  }
  f.write("\n");
}

}  // namespace kvd
