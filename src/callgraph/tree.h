// The call tree writer: one walk over the tree of a root entry that hands
// every piece of every line to the open output forms (sinks). The text
// listing is one sink; the hypertext and rich-text forms plug in beside it
// and receive the very same lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kvd {

class Run;
class OutFile;
struct NameEntry;

// One nesting level of the tree being written: the column at which its
// lines start (0-based) and whether a vertical bar continues through it
// (the level still has children to come).
struct TreeLevel {
  std::uint32_t column = 0;
  bool bar = false;
};

// The highest nesting level (the level table has one entry more).
inline constexpr std::uint32_t kTreeLevels = 10000;

// Receives the lines of a tree. The walker decides what is written; a sink
// only decides how it looks in its form.
class TreeSink {
 public:
  virtual ~TreeSink() = default;
  // Before the first tree of the run.
  virtual void heading(bool reverse) = 0;
  // The root's name and "()".
  virtual void rootName(const NameEntry& e) = 0;
  // A new child line up to its branch character: levels[0..level] are the
  // levels in force, `last` tells the last visible child of its parent.
  virtual void childLine(std::span<const TreeLevel> levels, std::uint32_t level, bool last) = 0;
  // A child's name and "()".
  virtual void childName(const NameEntry& e) = 0;
  // Number, status, location and the multiply-defined note of an item
  // (its number is already assigned).
  virtual void itemInfo(const NameEntry& e) = 0;
  virtual void relationsShownAt(std::uint32_t number) = 0;
  virtual void recursiveCall(std::uint32_t number) = 0;
  // An empty line carrying the bars of levels[0..deepest].
  virtual void spacerLine(std::span<const TreeLevel> levels, std::uint32_t deepest) = 0;
  // The end of one tree.
  virtual void endTree() = 0;
};

// The text form, written into the listing with the run's tree characters.
class TextTreeSink : public TreeSink {
 public:
  TextTreeSink(Run& run, OutFile& out);
  void heading(bool reverse) override;
  void rootName(const NameEntry& e) override;
  void childLine(std::span<const TreeLevel> levels, std::uint32_t level, bool last) override;
  void childName(const NameEntry& e) override;
  void itemInfo(const NameEntry& e) override;
  void relationsShownAt(std::uint32_t number) override;
  void recursiveCall(std::uint32_t number) override;
  void spacerLine(std::span<const TreeLevel> levels, std::uint32_t deepest) override;
  void endTree() override;

 private:
  Run& run_;
  OutFile& out_;
  std::string line_;
};

// The start of a text tree line: a newline, then for each level up to
// `level` blanks up to its column and, except at `level` itself, its bar
// or a blank.
std::string textTreePrefix(std::span<const TreeLevel> levels, std::uint32_t level, char bar);

// The item information of the text form: "  (n) <status>", the location
// (or " <?>") and the multiply-defined note.
std::string itemInfoText(const NameEntry& e);

// Writes the tree of `root` into the given sinks.
void writeTree(Run& run, NameEntry& root, std::span<TreeSink* const> sinks);
// Writes the tree of `root` into every open form of the run (the listing).
void writeTree(Run& run, NameEntry& root);

}  // namespace kvd
