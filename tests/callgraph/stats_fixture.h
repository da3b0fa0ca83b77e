// Shared set-up for the statistics and file report tests: a run whose tables
// are filled by hand, an open listing in a fresh directory, and the frame
// texts drawn with the ASCII box characters.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "callgraph/items.h"
#include "engine/run.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace kvd::test {

// Frame texts drawn with the ASCII box characters (every corner is '+').
inline std::string border() { return "+" + std::string(78, '-') + "+"; }
// A framed line with the text from a 0-based column.
inline std::string framed(const std::string& text, std::size_t column) {
  std::string line = "|" + std::string(78, ' ') + "|";
  line.replace(column, text.size(), text);
  return line;
}
inline std::string centred(const std::string& text) { return framed(text, (78 - text.size()) / 2 + 1); }
inline std::string titled(const std::string& title, int before, int after) {
  return std::string(static_cast<std::size_t>(before), '\n') + border() + "\n" + centred(title) + "\n" + border() +
         std::string(static_cast<std::size_t>(after), '\n');
}

class StatsTest : public ::testing::Test {
 protected:
  StatsTest() : run(host) { run.opt.boxChars = kAsciiChars; }

  // A source file record scanned in this run.
  FileRec* scannedFile(const std::string& fullName, std::uint32_t size, std::uint32_t comment, std::uint32_t lines,
                       std::uint32_t loc, std::uint32_t functions = 0, std::uint32_t multiple = 0) {
    FileRec* f = run.tables.findFile(fullName);
    f->flags |= kFilePass1 | kFilePass2;
    f->size = size;
    f->commentBytes = comment;
    f->lines = lines;
    f->loc = loc;
    f->functions = functions;
    f->multiple = multiple;
    return f;
  }

  // A definition at a file and line with its metrics.
  NameEntry* define(const std::string& name, FileRec* file, std::uint32_t line, std::uint32_t bytes = 0,
                    std::uint32_t comment = 0, std::uint32_t lines = 1, std::uint32_t called = 0,
                    std::uint32_t controls = 0, std::uint32_t xref = 0) {
    ScanPos pos{file, line};
    run.tables.scanPos = &pos;
    NameEntry* e = run.tables.addName(name, kStDefinition);
    run.tables.scanPos = nullptr;
    Item* it = e->item;
    it->bytes = bytes;
    it->commentBytes = comment;
    it->lines = lines;
    it->callCount = called;
    it->controlCount = controls;
    it->xref = xref;
    return e;
  }

  void call(NameEntry* from, NameEntry* to) {
    ScanPos pos{from->item->file, from->item->line};
    run.tables.scanPos = &pos;
    run.tables.addCall(from, to->name, to);
    run.tables.scanPos = nullptr;
  }

  // The driver's preparation: sorted file list, then the index by name.
  void prepareTables() {
    run.tables.sortAndNumberFiles();
    run.tables.buildIndex();
    run.tables.sortIndex(SortKey::ByName);
  }

  void openListing() { ASSERT_TRUE(run.listing.open("KVD.LST", "w")); }
  std::string closeListing() {
    run.listing.close();
    return dir.read("KVD.LST");
  }

  TempDir dir;
  TestHost host;
  kvd::Run run;
};

}  // namespace kvd::test
