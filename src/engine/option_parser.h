// The option language: one option at a time into the option settings, and
// the two help printers.
#pragma once

#include <string_view>

namespace kvd {

class Run;

// Applies one option (the text after the leading '-').
void parseOption(Run& run, std::string_view text);
void printGroupedHelp(Run& run);
void printAlphabeticalHelp(Run& run);

}  // namespace kvd
