// Placeholder until the option language lands: every option is ignored.
#include "engine/option_parser.h"

#include "engine/messages.h"

namespace kvd {

void parseOption(Run&, std::string_view) {}
void printGroupedHelp(Run& run) { out(run, "%s\n", programBanner()); }
void printAlphabeticalHelp(Run& run) { printGroupedHelp(run); }

}  // namespace kvd
