// Placeholder until the scanner lands: files are recorded, not read.
#include "lisp/recognizer.h"

#include "engine/run.h"
#include "platform/filesys.h"

namespace kvd {

void processFile(Run& run, const std::string& fileName, int pass) {
  FileRec* f = run.tables.findFile(fileName);
  f->flags |= pass == 1 ? kFilePass1 : kFilePass2;
}
void enterExternalNames(Run&) {}
void declareAlias(Run&, std::string_view, std::string_view) {}

}  // namespace kvd
