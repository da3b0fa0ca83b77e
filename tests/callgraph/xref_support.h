// A run with an open listing and a hand-built call graph for the report
// tests, and the expected frames of the listing drawn by hand.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "callgraph/items.h"
#include "engine/run.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace kvd::test {

class XrefFixture : public ::testing::Test {
 protected:
  XrefFixture() {
    run.opt.treeChars = kAsciiChars;
    run.opt.boxChars = kAsciiChars;
    run.tables.scanPos = &pos;
  }

  void openListing() { ASSERT_TRUE(run.listing.open("KVD.LST", "w")); }
  std::string listing() {
    run.listing.close();
    return dir.read("KVD.LST");
  }

  // Scanning position for the names and calls that follow.
  FileRec* at(const std::string& file, std::uint32_t line) {
    pos.file = run.tables.findFile(file);
    pos.file->flags |= kFilePass1 | kFilePass2;
    pos.line = line;
    return pos.file;
  }
  NameEntry* define(const std::string& name, const std::string& file, std::uint32_t line) {
    FileRec* f = at(file, line);
    NameEntry* e = run.tables.addName(name, kStDefinition);
    ++f->functions;
    return e;
  }
  void call(NameEntry* caller, const std::string& callee, std::uint32_t line) {
    pos.file = caller->item->file;
    pos.line = line;
    run.tables.addCall(caller, callee);
  }
  NameEntry* entry(const std::string& name) { return run.tables.find(name); }

  // What the listing writer does before the trees.
  void prepare() {
    run.tables.scanPos = nullptr;
    run.tables.sortAndNumberFiles();
    run.tables.buildIndex();
    for (NameEntry* e : run.tables.index()) e->flags |= e->item->status;
    run.tables.sortIndex(SortKey::ByName);
    run.tables.computeCalledCounts();
    run.tables.computeDepths();
  }
  // Numbers items in the order a call tree would first write them.
  void number(std::initializer_list<const char*> names) {
    for (const char* n : names) {
      Item* it = entry(n)->item;
      ASSERT_EQ(it->xref, 0u) << n;
      it->xref = ++run.tables.numberedItems;
      ++run.tables.totalReferences;
    }
  }

  TempDir dir;
  TestHost host;
  kvd::Run run{host};
  ScanPos pos;

 public:
  // The frames of the listing with ASCII drawing characters.
  static std::string border() { return "+" + std::string(78, '-') + "+"; }
  static std::string framed(const std::string& text, std::size_t column) {
    std::string line = "|" + std::string(78, ' ') + "|";
    line.replace(column, text.size(), text);
    return line;
  }
  // The centred section head of a report.
  static std::string heading(const std::string& title) {
    return "\n" + border() + "\n" + framed(title, (78 - title.size()) / 2 + 1) + "\n" + border() + "\n\n";
  }
};

}  // namespace kvd::test
