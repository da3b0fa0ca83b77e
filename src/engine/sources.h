// Where options and source files come from: the KVD environment variable,
// the command line, command files, list files, name-list files and source
// file names with wildcards and subdirectory search.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kvd {

class Run;
class OutFile;

// Splits the variable's value into tokens at the delimiters and hands each
// non-empty token to the handler.
void readEnvironment(Run& run, const char* name, const char* delimiters,
                     const std::function<void(const std::string&)>& handler, bool warn);
// The run's handler for environment tokens: '-' options and '$' command files.
void applyEnvironmentToken(Run& run, const std::string& token);
// Applies options and command files of the run's arguments in order and
// records the source arguments; consumed arguments are emptied.
void readCommandLine(Run& run);
void readCommandFile(Run& run, const std::string& name);
// Reads an '@' list file and processes each word as a source file argument.
void readListFile(Run& run, const std::string& name);
// Reads a name-list file line by line. `option` names the option in the
// messages ("-E", "-D" ...). False when no name was given or the file could
// not be opened.
bool readNameList(Run& run, const std::string& name, const char* option,
                  const std::function<void(const std::string&)>& handler);
// A source file argument or list file word: plain name, wildcards, '+'.
void processSourceSpec(Run& run, const std::string& text);

// Backslashes become '/' and doubled '/' after the second character are
// reduced to one; a network name (two leading backslashes) is left alone.
std::string unifySlashes(std::string_view text);
// Path texts: slashes unified, made absolute under the current directory,
// dot segments removed.
std::string normalisePath(std::string_view path);
// The name under which a file is recorded.
std::string storedName(std::string_view name);

// The -cmdline block of the listing.
void writeCommandLineBlock(Run& run, OutFile& f);

}  // namespace kvd
