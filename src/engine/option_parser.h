// The option language: one option at a time into the option settings, and
// the two help printers.
#pragma once

#include <string>
#include <string_view>

namespace kvd {

class Run;

// Applies one option (the text after the leading '-').
void parseOption(Run& run, std::string_view text);
void printGroupedHelp(Run& run);
void printAlphabeticalHelp(Run& run);

// An alias declaration "name1=name2": split at the first '=', both names
// trimmed. False when a name is empty or holds a character other than
// letters, digits, '_' and blanks.
bool splitAliasDeclaration(std::string_view text, std::string& name1, std::string& name2);

}  // namespace kvd
