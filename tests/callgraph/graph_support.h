// A call graph built straight into the item tables of a run, all in the file
// /src/a.el, drawn with the ASCII character set.
#pragma once

#include <cstdint>

#include "callgraph/items.h"
#include "engine/run.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace kvd::test {

struct GraphRun {
  TestHost host;
  kvd::Run run{host};
  ScanPos pos;
  TempDir dir;

  GraphRun() {
    pos.file = run.tables.findFile("/src/a.el");
    run.tables.scanPos = &pos;
    run.opt.treeChars = kAsciiChars;
    run.opt.boxChars = kAsciiChars;
  }
  NameEntry* def(const char* name, std::uint32_t line) {
    pos.line = line;
    return run.tables.addName(name, kStDefinition);
  }
  void call(NameEntry* from, const char* name, std::uint32_t line) {
    pos.line = line;
    run.tables.addCall(from, name);
  }
};

}  // namespace kvd::test
