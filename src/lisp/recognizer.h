// Definition and call recognition: one source file through the scanner into
// the item tables, in pass 1 (definitions) or pass 2 (calls and metrics).
#pragma once

#include <string>
#include <string_view>

namespace kvd {

class Run;

// Scans `fileName` in the given pass (1 or 2). A file is scanned at most once
// per pass; its file record keeps the pass marks.
void processFile(Run& run, const std::string& fileName, int pass);
// Enters the calls that the second passes noted and did not enter yet (they
// are entered in large batches). Due after the last second pass, before the
// calls and callers are read.
void finishCalls(Run& run);
// Enters the -E names as external functions and frees the list.
void enterExternalNames(Run& run);
// Enters one -D alias declaration (both names already checked).
void declareAlias(Run& run, std::string_view name1, std::string_view name2);

}  // namespace kvd
