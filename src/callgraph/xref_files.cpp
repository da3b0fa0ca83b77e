// The reports that work file by file: the source file dump (-Q), which
// writes the trees of a file's functions before the other roots, and the
// TAGS file for editors.
#include <string>
#include <string_view>

#include "callgraph/reports.h"
#include "callgraph/xref_common.h"
#include "callgraph/tree.h"
#include "callgraph/xref_dump.h"
#include "engine/messages.h"
#include "engine/run.h"
#include "engine/sources.h"

namespace kvd {

namespace {

// A pseudo file is one with an empty name and the path kPseudoFilePath; a null pointer never
// counts as one.
bool isPseudoFile(const FileRec* f) { return f && f->name.empty() && f->path == kPseudoFilePath; }

// Splits at the last '/', and the directory keeps that slash: "src/a.c" gives "src/" and "a.c",
// while "a.c" gives an empty directory.
void splitName(std::string_view text, std::string& dir, std::string& name) {
  auto slash = text.find_last_of('/');
  if (slash == std::string_view::npos) {
    dir.clear();
    name.assign(text);
  } else {
    dir.assign(text.substr(0, slash + 1));
    name.assign(text.substr(slash + 1));
  }
}

}  // namespace

void dumpSourceFiles(Run& run, const std::function<void(NameEntry&)>& tree) {
  ItemTables& t = run.tables;
  const Options& opt = run.opt;
  t.sortIndex(SortKey::ByLine);
  for (const std::string& given : opt.dumpList) {
    std::string dir, name, fullDir, fullName;
    splitName(given, dir, name);
    // A relative directory also matches the files recorded under it.
    if (!dir.empty()) splitName(normalisePath(given), fullDir, fullName);
    for (const auto& f : t.files()) {
      run.yield();
      // The file name is compared without regard to case. Files with no functions and the pseudo
      // file are skipped.
      if (f->functions == 0 || isPseudoFile(f.get()) || compareNoCase(f->name, name) != 0) continue;
      // When a directory was given, the recorded path must equal it either as written or in its
      // normalised form, again ignoring case.
      if (!dir.empty() && compareNoCase(f->path, dir) != 0 && compareNoCase(f->path, fullDir) != 0) continue;
      for (NameEntry* e : t.index()) {
        run.yield();
        const Item* it = e->item;
        // Only defined items of this file with a zero xref get a tree, so items numbered earlier
        // are passed over.
        if (it->file != f.get() || !(it->status & kStDefinition) || it->xref) continue;
        if ((opt.ignore && opt.ignoreList.contains(e->name)) || e->name == kPossibleError) continue;
        tree(*e);
      }
    }
  }
  t.sortIndex(SortKey::ByName);
}

void writeSourceDump(Run& run) {
  if (!run.opt.dump || run.opt.dumpList.empty()) return;
  // The text listing's tree writer is handed in as the per-function callback.
  dumpSourceFiles(run, [&run](NameEntry& e) { writeTree(run, e); });
}

void writeTagsFile(Run& run) {
  if (!run.opt.tags) return;
  ItemTables& t = run.tables;
  const std::string& fileName = run.opt.tagsFile;
  OutFile tags(run);
  // If the file can't be opened, nothing is written and the index keeps its current order.
  if (!openReportFile(run, tags, fileName, "wb")) return;
  progress(run, "writing TAGS file %s\n", fileName.c_str());
  t.sortIndex(SortKey::ByName);
  for (const NameEntry* e : t.index()) {
    run.yield();
    const Item* it = e->item;
    // Only defined functions that have a real file get a tag.
    if (!(it->status & kStDefinition) || !it->file || isPseudoFile(it->file) || e->name == kPossibleError) continue;
    std::string where = it->file->path + it->file->name;
    // Only the ASCII upper-case letters of the path and name are lowered.
    for (char& c : where)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Each tag line is the name, a tab, the lower-cased path plus file name, a tab and the line
    // number.
    tags.write(e->name + '\t' + where + '\t' + std::to_string(it->line) + '\n');
  }
  tags.close();
}

}  // namespace kvd
