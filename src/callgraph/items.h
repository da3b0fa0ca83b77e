// The item tables: the in-memory call graph of one run. Names hash into 1021
// buckets; items are shared by the name entries of aliases; each item keeps
// its calls in source order and its callers in name order.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvd {

enum StatusBits : std::uint32_t {
  kStDefinition = 0x01,
  kStExternal = 0x02,
  kStCall = 0x04,
  kStMacro = 0x08,
  kStDeclared = 0x10,
  kStMultiDefined = 0x100,  // name entry flags only
  kStSeparate = 0x8000,     // creation request, never stored
};

enum FileFlags : std::uint32_t {
  kFilePass1 = 0x01,
  kFileShowPath = 0x04,
  kFilePass2 = 0x08,
};

inline constexpr std::uint32_t kBuckets = 1021;
inline constexpr const char* kPossibleError = "<possible error?>";
inline constexpr const char* kPseudoFilePath = "user defined name";

struct FileRec {
  std::string name;  // file name with extension
  std::string path;  // directory with trailing '/'
  std::int32_t fileTime = 0;  // file stamp
  std::uint32_t size = 0;
  std::uint32_t commentBytes = 0;
  std::uint32_t lines = 0;
  std::uint32_t loc = 0;
  std::uint32_t functions = 0;
  std::uint32_t multiple = 0;
  std::uint32_t flags = 0;
  std::uint32_t number = 0;
  std::uint32_t indexMark = 0;
  std::uint32_t scannedSize = 0;
  std::uint32_t scannedLines = 0;
  bool htmlWritten = false;
  bool rtfWritten = false;

  std::string fullName() const { return path + name; }
};

struct DirRec {
  std::string name;
  std::uint32_t files = 0;
  std::uint32_t size = 0;
  std::uint32_t scannedSize = 0;
  std::uint32_t lines = 0;
  std::uint32_t scannedLines = 0;
  std::uint32_t functions = 0;
  std::uint32_t codeSize = 0;
  std::uint32_t loc = 0;
};

struct NameEntry;

struct DefPlace {
  FileRec* file = nullptr;
  std::uint32_t line = 0;
};

struct CallRec {
  NameEntry* callee = nullptr;
  std::uint32_t line = 0;
  std::int32_t count = 0;  // filled by the caller-member list
};

struct CallerRec {
  NameEntry* caller = nullptr;
  std::uint32_t count = 0;  // call sites of that caller calling this item
  bool toFront = false;     // entered when its name sorted first (see addCaller)
};

struct Item {
  // Read and written for every call entered: kept side by side.
  std::vector<CallerRec> callers;  // ascending byte-wise caller name
  const NameEntry* lastCaller = nullptr;  // the caller entered last: known to be in callers
  std::uint32_t status = 0;
  bool callersInOrder = true;      // callers is in its final order
  std::uint32_t callersOrdered = 0;  // the records of callers put in order before
  std::vector<CallRec> calls;      // source order, duplicates kept
  FileRec* file = nullptr;
  std::uint32_t line = 0;
  std::uint32_t calledCount = 0;
  std::uint32_t callsFrom = 0;
  std::uint32_t bytes = 0;
  std::uint32_t commentBytes = 0;
  std::uint32_t lines = 0;
  std::uint32_t callCount = 0;
  std::uint32_t controlCount = 0;
  std::uint32_t refCount = 1;
  std::uint32_t xref = 0;
  std::uint32_t mark = 0;
  std::uint32_t depth = 0;
  std::uint32_t dbNumber = 0;
  bool inProgress = false;  // depth computation
  std::uint32_t tallySlot = 0;            // while counting calls: 1 + index of its call tally
};

struct NameEntry {
  NameEntry* next = nullptr;      // bucket chain
  NameEntry* sameName = nullptr;  // next entry of the chain with an equal name
  std::string name;
  Item* item = nullptr;
  std::vector<DefPlace> morePlaces;  // second and further definitions
  std::uint32_t flags = 0;
  std::uint32_t defCount = 0;
  std::uint32_t dbNumber = 0;
};

// The position being scanned: the file record and the current line.
struct ScanPos {
  FileRec* file = nullptr;
  std::uint32_t line = 0;
};

enum class SortKey { ByName, ByCalledCount, ByLine, ByDepth };

// Status letters D, M, E, C between angle brackets (empty with none set).
std::string statusText(std::uint32_t status, bool html = false);

// ELF hash of the name's bytes modulo 1021.
std::uint32_t hashName(std::string_view name);

// Case-insensitive comparison with ASCII letters folded to lower case.
int compareNoCase(std::string_view a, std::string_view b);

class ItemTables {
 public:
  ItemTables();
  ItemTables(const ItemTables&) = delete;
  ItemTables& operator=(const ItemTables&) = delete;

  // Called once per element of the long walks (the run's yield point).
  std::function<void()> yield;
  // Where new items are created; none while no file is being scanned.
  const ScanPos* scanPos = nullptr;
  // The file shown by the source view, preferred when a name is defined in
  // several places ("path/name"; empty for none).
  std::string viewFile;

  NameEntry* find(std::string_view name) const;
  // The hash of a name for find, addNewName and the notes of calls, taken
  // eight bytes at a time; never 0.
  static std::uint64_t nameHash(std::string_view name) {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = name.size() * kMul;
    const char* p = name.data();
    std::size_t n = name.size();
    for (; n >= 8; p += 8, n -= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      h = (h ^ w) * kMul;
      h ^= h >> 32;
    }
    if (n) {
      // The last one to seven bytes, read in at most two loads.
      std::uint64_t w;
      if (n >= 4) {
        std::uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        w = lo | static_cast<std::uint64_t>(hi) << 32;
      } else {
        const auto* u = reinterpret_cast<const unsigned char*>(p);
        w = u[0] | static_cast<std::uint64_t>(u[n / 2]) << 8 | static_cast<std::uint64_t>(u[n - 1]) << 16;
      }
      h = (h ^ w) * kMul;
      h ^= h >> 32;
    }
    h *= kMul;
    return (h ^ (h >> 29)) | 1;
  }
  // Brings the table slot that a later find of a name of this hash reads
  // first into the caches.
  void prefetchLookup(std::uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }
  NameEntry* find(std::string_view name, std::uint64_t hash) const;
  // The name hash of every distinct name, in no particular order.
  template <class F>
  void forEachNameHash(F&& f) const {
    for (const NameSlot& s : slots_)
      if (s.first) f(s.hash);
  }
  NameEntry* addName(std::string_view name, std::uint32_t status);
  // addName for a name (not empty) that find(name, hash) did not find.
  NameEntry* addNewName(std::string_view name, std::uint32_t status, std::uint64_t hash);
  CallRec& addCall(NameEntry* caller, std::string_view calleeName, NameEntry* callee = nullptr);
  // A token of a body that may name a known name, noted for enterNotedCalls.
  struct CallNote {
    NameEntry* caller;
    std::uint64_t hash;     // nameHash of the name
    std::uint32_t offset;   // of the name in the text of the notes
    std::uint32_t size;
    std::uint32_t line;
    NameEntry* callee;      // set by enterNotedCalls: the name's entry, or none
    Item* item;             // and its item
  };
  // Enters the notes that name known names as calls, with the same effects as
  // finding each name and entering the call with addCall in turn. The look-ups
  // visit the table slots in their order, then the name entries in theirs, and
  // the caller records go in the order of the items (each item's records in
  // the order of the notes): each part of the tables is read about once per
  // batch instead of once per call. `scratch` keeps its memory between
  // batches.
  void enterNotedCalls(std::vector<CallNote>& notes, std::string_view names, std::vector<std::uint32_t>& scratch);
  // Enters `caller` into the item's callers. While the tables are filled the
  // records are collected as they come; `orderCallers` (run by buildIndex)
  // puts them into ascending name order.
  void addCaller(Item* item, NameEntry* caller);
  void orderCallers(Item* item);
  // Makes `alias` denote the item of `target`; the alias's item must have no
  // calls of its own.
  void mergeAlias(NameEntry* alias, NameEntry* target);

  // File records, keyed by path and name as the host compares names.
  FileRec* findFile(std::string_view pathText);
  const std::vector<std::unique_ptr<FileRec>>& files() const { return files_; }
  // Sorts the file list by name, then path (case-insensitive), numbers it and
  // marks neighbours with equal names (and the pseudo file) to show paths.
  void sortAndNumberFiles();
  std::vector<std::unique_ptr<DirRec>>& dirs() { return dirs_; }
  DirRec* findDir(std::string_view name);

  // The index of all name entries, in bucket order until sorted.
  void buildIndex();
  void sortIndex(SortKey key);
  const std::vector<NameEntry*>& index() const { return index_; }
  std::uint32_t itemCount() const { return itemCount_; }

  void computeCalledCounts();
  void computeDepths();
  void clearMarks();

  // Bucket walk in table order: buckets 0..1020, each chain from its head.
  template <class F>
  void forEachEntry(F&& f) const {
    for (NameEntry* head : heads_)
      for (NameEntry* e = head; e; e = e->next) f(e);
  }
  NameEntry* bucketHead(std::uint32_t b) const { return heads_[b]; }

  std::uint32_t nodes() const { return nodes_; }
  std::uint64_t connections() const { return connections_; }
  std::uint32_t greatestDepth() const { return greatestDepth_; }
  NameEntry* topmost() const { return topmost_; }

  // Counters of the cross-reference numbering, set by the reports.
  std::uint32_t numberedItems = 0;
  std::uint32_t totalReferences = 0;
  std::uint32_t multiDefinedNames = 0;

  void clear();

 private:
  void tick() const {
    if (yield) yield();
  }
  Item* newItem(std::uint32_t status);
  // Appends a call to the caller's calls (the caller record is the other
  // half of entering a call).
  CallRec& appendCall(NameEntry* caller, NameEntry* callee, std::uint32_t line) {
    auto& calls = caller->item->calls;
    if (calls.empty()) calls.reserve(4);  // as for the callers (see addCaller)
    CallRec& rec = calls.emplace_back();
    rec.callee = callee;
    rec.line = line;
    return rec;
  }
  NameEntry& newEntry(std::string_view name, std::uint32_t status);
  void computeDepth(Item* x);

  std::array<NameEntry*, kBuckets> heads_{};
  std::array<NameEntry*, kBuckets> tails_{};
  // Look-up of names: open addressing over the first entry of each distinct
  // name, so that finding a name costs one probe in most cases instead of a
  // walk along the bucket chain.
  // Slots are kept small so that the table stays in the caches; the name is
  // compared at the entry, which the caller reads next anyway.
  struct NameSlot {
    std::uint64_t hash = 0;
    NameEntry* first = nullptr;
  };
  const NameSlot* findSlot(std::string_view name, std::uint64_t hash) const;
  // The entry a look-up gives for the first entry of a name: of a name
  // defined in several places, the one in the file the source view shows
  // (else the first).
  NameEntry* shownEntry(NameEntry* first) const {
    return !viewFile.empty() && first->sameName ? inViewFile(first) : first;
  }
  NameEntry* inViewFile(NameEntry* first) const;
  void insertSlot(NameEntry* e, std::uint64_t hash);
  std::vector<NameSlot> slots_;
  std::size_t slotsUsed_ = 0;
  std::deque<NameEntry> entries_;
  std::deque<Item> items_;
  std::vector<std::unique_ptr<FileRec>> files_;
  std::unordered_map<std::string, FileRec*> fileByKey_;
  std::vector<std::unique_ptr<DirRec>> dirs_;
  std::vector<NameEntry*> index_;
  std::uint32_t itemCount_ = 0;
  std::uint32_t nodes_ = 0;
  std::uint64_t connections_ = 0;
  std::uint32_t greatestDepth_ = 0;
  NameEntry* topmost_ = nullptr;
};

}  // namespace kvd
