// Placeholder until the option sources land: plain names only.
#include "engine/sources.h"

#include "engine/messages.h"
#include "engine/option_parser.h"
#include "lisp/recognizer.h"

namespace kvd {

void readEnvironment(Run&, const char*, const char*, const std::function<void(const std::string&)>&, bool) {}
void applyEnvironmentToken(Run&, const std::string&) {}

void readCommandLine(Run& run) {
  for (std::size_t i = 1; i < run.args.size(); ++i) {
    std::string& a = run.args[i];
    if (a.empty() || a[0] == '@') continue;
    if (a[0] == '-') {
      run.recordedOptions.add(a.substr(1));
      parseOption(run, std::string_view(a).substr(1));
      a.clear();
    } else if (a[0] == '$' || a[0] == '=') {
      readCommandFile(run, a.substr(1));
      a.clear();
    } else {
      run.recordedSources.add(a);
    }
  }
}

void readCommandFile(Run&, const std::string&) {}
void readListFile(Run&, const std::string&) {}
void readNameList(Run&, const std::string&, const char*, const std::function<void(const std::string&)>&) {}
void processSourceSpec(Run& run, const std::string& text) { processFile(run, text, 1); }
std::string normalisePath(std::string_view path) { return std::string(path); }
std::string storedName(std::string_view name) { return std::string(name); }
void writeCommandLineBlock(Run&, OutFile&) {}

}  // namespace kvd
