#include "callgraph/items.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace kvd {

std::string statusText(std::uint32_t status, bool html) {
  std::string s = html ? "&lt;" : "<";
  bool any = false;
  static constexpr std::pair<std::uint32_t, char> kLetters[] = {
      {kStDefinition, 'D'}, {kStMacro, 'M'}, {kStExternal, 'E'}, {kStCall, 'C'}};
  for (auto [bit, letter] : kLetters)
    if (status & bit) {
      s += letter;
      any = true;
    }
  if (!any) return std::string();
  s += html ? "&gt;" : ">";
  return s;
}

std::uint32_t hashName(std::string_view name) {
  std::uint32_t h = 0;
  for (unsigned char c : name) {
    h = (h << 4) + c;
    if (std::uint32_t g = h & 0xF0000000u) {
      h ^= g >> 24;
      h &= ~0xF0000000u;
    }
  }
  return h % kBuckets;
}

int compareNoCase(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'A' && ca <= 'Z') ca += 32;
    if (cb >= 'A' && cb <= 'Z') cb += 32;
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

ItemTables::ItemTables() = default;

Item* ItemTables::newItem(std::uint32_t status) {
  Item& it = items_.emplace_back();
  it.status = status;
  it.file = scanPos ? scanPos->file : findFile("");
  it.line = scanPos ? scanPos->line : 0;
  return &it;
}

namespace {

// Equal bytes, eight at a time: names are short, and a library call would
// cost more than the comparison.
bool sameBytes(const char* a, const char* b, std::size_t n) {
  auto word = [](const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  };
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8)
      if (word(a + i) != word(b + i)) return false;
    return word(a + n - 8) == word(b + n - 8);  // the last eight, overlapping
  }
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

const ItemTables::NameSlot* ItemTables::findSlot(std::string_view name, std::uint64_t hash) const {
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const NameSlot& s = slots_[i];
    if (!s.first) return nullptr;
    if (s.hash == hash && s.first->name.size() == name.size() && sameBytes(s.first->name.data(), name.data(), name.size()))
      return &s;
  }
}

void ItemTables::insertSlot(NameEntry* e, std::uint64_t hash) {
  if ((slotsUsed_ + 1) * 2 > slots_.size()) {
    std::vector<NameSlot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, NameSlot{});
    const std::size_t mask = slots_.size() - 1;
    for (const NameSlot& s : old) {
      if (!s.first) continue;
      std::size_t i = s.hash & mask;
      while (slots_[i].first) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].first) i = (i + 1) & mask;
  slots_[i] = NameSlot{hash, e};
  ++slotsUsed_;
}

NameEntry* ItemTables::find(std::string_view name) const { return find(name, nameHash(name)); }

NameEntry* ItemTables::find(std::string_view name, std::uint64_t hash) const {
  const NameSlot* slot = findSlot(name, hash);
  if (!slot) return nullptr;
  return shownEntry(slot->first);
}

NameEntry* ItemTables::inViewFile(NameEntry* first) const {
  for (NameEntry* e = first; e; e = e->sameName)
    if (e->item && e->item->file && compareNoCase(e->item->file->fullName(), viewFile) == 0) return e;
  return first;
}

NameEntry* ItemTables::addName(std::string_view name, std::uint32_t status) {
  if (name.empty()) name = kPossibleError;
  const bool separate = status & kStSeparate;
  status &= ~static_cast<std::uint32_t>(kStSeparate);
  if (!separate) {
    if (NameEntry* e = find(name)) {
      e->item->status |= status;
      e->flags |= status;
      return e;
    }
  }
  NameEntry& e = newEntry(name, status);
  std::uint64_t h = nameHash(e.name);
  if (NameSlot* slot = const_cast<NameSlot*>(findSlot(e.name, h))) {
    // Entries of one name are rare beyond the first (separate aliases).
    NameEntry* last = slot->first;
    while (last->sameName) last = last->sameName;
    last->sameName = &e;
  } else {
    insertSlot(&e, h);
  }
  return &e;
}

NameEntry* ItemTables::addNewName(std::string_view name, std::uint32_t status, std::uint64_t hash) {
  NameEntry& e = newEntry(name, status);
  insertSlot(&e, hash);
  return &e;
}

NameEntry& ItemTables::newEntry(std::string_view name, std::uint32_t status) {
  NameEntry& e = entries_.emplace_back();
  e.name.assign(name);
  e.item = newItem(status);
  e.flags = status;
  std::uint32_t b = hashName(e.name);
  if (tails_[b])
    tails_[b]->next = &e;
  else
    heads_[b] = &e;
  tails_[b] = &e;
  ++itemCount_;
  return e;
}

CallRec& ItemTables::addCall(NameEntry* caller, std::string_view calleeName, NameEntry* callee) {
  if (!callee) callee = find(calleeName.empty() ? std::string_view(kPossibleError) : calleeName);
  if (!callee) callee = addName(calleeName, kStCall);
  CallRec& rec = appendCall(caller, callee, scanPos ? scanPos->line : 0);
  callee->item->status |= kStCall;
  addCaller(callee->item, caller);
  return rec;
}

namespace {

// The indices in `in` reordered into `out` by their bucket (below kOrderBuckets),
// stable within a bucket.
constexpr std::size_t kOrderBuckets = 1024;
template <class Bucket>
void orderByBucket(const std::uint32_t* in, std::size_t n, std::uint32_t* out, Bucket bucket) {
  std::array<std::uint32_t, kOrderBuckets + 1> start{};
  for (std::size_t k = 0; k < n; ++k) ++start[bucket(in[k]) + 1];
  for (std::size_t b = 1; b <= kOrderBuckets; ++b) start[b] += start[b - 1];
  for (std::size_t k = 0; k < n; ++k) out[start[bucket(in[k])]++] = in[k];
}

// Buckets in address order for the pointers between lo and hi.
struct AddressBuckets {
  std::uintptr_t lo = ~std::uintptr_t{0}, hi = 0;
  unsigned shift = 0;
  void cover(const void* p) {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    lo = std::min(lo, a);
    hi = std::max(hi, a);
  }
  void fix() {
    const std::uintptr_t range = hi >= lo ? hi - lo : 0;
    const unsigned width = static_cast<unsigned>(std::bit_width(range));
    shift = width > 10 ? width - 10 : 0;
  }
  std::size_t operator()(const void* p) const { return (reinterpret_cast<std::uintptr_t>(p) - lo) >> shift; }
};

}  // namespace

void ItemTables::enterNotedCalls(std::vector<CallNote>& notes, std::string_view names, std::vector<std::uint32_t>& scratch) {
  const std::size_t n = notes.size();
  if (n == 0) return;
  scratch.resize(2 * n);
  std::uint32_t* const a = scratch.data();
  std::uint32_t* const b = a + n;
  // Each loop fetches the memory of the notes some steps ahead.
  constexpr std::size_t kAhead = 16;
  for (CallNote& c : notes) c.callee = nullptr;
  // The slot of each name, in the order of the slots: the entry with the
  // name's hash, to be confirmed by the name.
  std::size_t found = 0;
  if (!slots_.empty()) {
    const std::size_t mask = slots_.size() - 1;
    const unsigned slotBits = static_cast<unsigned>(std::countr_zero(slots_.size()));
    const unsigned slotShift = slotBits > 10 ? slotBits - 10 : 0;
    for (std::size_t k = 0; k < n; ++k) a[k] = static_cast<std::uint32_t>(k);
    orderByBucket(a, n, b, [&](std::uint32_t k) { return (notes[k].hash & mask) >> slotShift; });
    AddressBuckets entries;
    for (std::size_t k = 0; k < n; ++k) {
      if (k + kAhead < n) __builtin_prefetch(&slots_[notes[b[k + kAhead]].hash & mask]);
      CallNote& c = notes[b[k]];
      for (std::size_t i = c.hash & mask; slots_[i].first; i = (i + 1) & mask) {
        if (slots_[i].hash == c.hash) {
          c.callee = slots_[i].first;
          entries.cover(c.callee);
          a[found++] = b[k];
          break;
        }
      }
    }
    // The names, in the order of the entries.
    entries.fix();
    orderByBucket(a, found, b, [&](std::uint32_t k) { return entries(notes[k].callee); });
    for (std::size_t k = 0; k < found; ++k) {
      if (k + kAhead < found) __builtin_prefetch(&notes[b[k + kAhead]].callee->name);
      if (k + kAhead / 2 < found) __builtin_prefetch(notes[b[k + kAhead / 2]].callee->name.data());
      CallNote& c = notes[b[k]];
      const std::string_view name = names.substr(c.offset, c.size);
      NameEntry* e = c.callee;
      if (e->name.size() == name.size() && sameBytes(e->name.data(), name.data(), name.size()))
        c.callee = shownEntry(e);
      else
        c.callee = find(name, c.hash);  // another name of the same hash
      if (c.callee) c.item = c.callee->item;
    }
  }
  // The calls, in order; then the caller records, in the order of the items.
  AddressBuckets items;
  std::size_t calls = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const CallNote& c = notes[k];
    if (!c.callee) continue;
    appendCall(c.caller, c.callee, c.line);
    items.cover(c.item);
    a[calls++] = static_cast<std::uint32_t>(k);
  }
  items.fix();
  orderByBucket(a, calls, b, [&](std::uint32_t k) { return items(notes[k].item); });
  for (std::size_t k = 0; k < calls; ++k) {
    if (k + kAhead < calls) __builtin_prefetch(notes[b[k + kAhead]].item);
    if (k + kAhead / 2 < calls) {
      const Item* it = notes[b[k + kAhead / 2]].item;
      __builtin_prefetch(it->callers.data() + it->callers.size());
    }
    const CallNote& c = notes[b[k]];
    c.item->status |= kStCall;
    addCaller(c.item, c.caller);
  }
}

void ItemTables::addCaller(Item* item, NameEntry* caller) {
  // A body usually calls the same function several times in a row.
  if (item->lastCaller == caller) return;
  item->lastCaller = caller;
  // The list grows in ascending byte-wise name order: a caller whose name
  // sorts before or equal to the head's becomes the head, any other goes
  // behind the records with names not greater than its own. While the tables
  // are filled the records are kept as they come; orderCallers makes the
  // order in one go, and drops a caller already in the list.
  auto& list = item->callers;
  if (!list.empty()) item->callersInOrder = false;
  // Most items have a few callers: room for four at once saves the first
  // reallocations.
  if (list.empty()) list.reserve(4);
  list.push_back({caller, 0, false});
}

void ItemTables::orderCallers(Item* item) {
  if (item->callersInOrder) return;
  item->callersInOrder = true;
  auto& list = item->callers;
  // The head rule of the records entered since the last ordering: whether
  // the name sorted before or equal to the head's at the time. The head of
  // an ordered list is its first record.
  std::string_view head;
  bool hasHead = item->callersOrdered > 0;
  if (hasHead) head = list[0].caller->name;
  for (std::size_t i = 0; i < list.size(); ++i) {
    CallerRec& r = list[i];
    r.toFront = false;
    if (i < item->callersOrdered) continue;
    const std::string_view name = r.caller->name;
    if (!hasHead || name <= head) {
      r.toFront = hasHead;  // the very first record has no group to lead
      head = name;
      hasHead = true;
    }
  }
  // The first record of each caller counts; later ones were never entered.
  std::vector<std::size_t> byCaller(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) byCaller[i] = i;
  std::stable_sort(byCaller.begin(), byCaller.end(), [&](std::size_t a, std::size_t b) {
    return std::less<const NameEntry*>()(list[a].caller, list[b].caller);
  });
  std::vector<char> keep(list.size(), 0);
  for (std::size_t k = 0; k < byCaller.size(); ++k)
    if (k == 0 || list[byCaller[k]].caller != list[byCaller[k - 1]].caller) keep[byCaller[k]] = 1;
  std::vector<CallerRec> unique;
  unique.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i)
    if (keep[i]) unique.push_back(list[i]);
  std::stable_sort(unique.begin(), unique.end(), [](const CallerRec& a, const CallerRec& b) {
    return std::string_view(a.caller->name) < std::string_view(b.caller->name);
  });
  // Records with equal names: each went to the front of its group when it
  // was entered as the head, else to the back.
  for (std::size_t i = 0; i < unique.size();) {
    std::size_t j = i + 1;
    while (j < unique.size() && unique[j].caller->name == unique[i].caller->name) ++j;
    if (j - i > 1) {
      std::deque<CallerRec> group;
      for (std::size_t k = i; k < j; ++k) {
        if (k > i && unique[k].toFront)
          group.push_front(unique[k]);
        else
          group.push_back(unique[k]);
      }
      std::copy(group.begin(), group.end(), unique.begin() + static_cast<std::ptrdiff_t>(i));
    }
    i = j;
  }
  list = std::move(unique);
  item->callersOrdered = static_cast<std::uint32_t>(list.size());
}

void ItemTables::mergeAlias(NameEntry* alias, NameEntry* target) {
  Item* ia = alias->item;
  Item* it = target->item;
  if (ia == it) return;
  bool first = true;
  forEachEntry([&](NameEntry* e) {
    if (e == target || e->item != ia) return;
    if (first) {
      first = false;
      orderCallers(ia);
      for (const CallerRec& r : ia->callers) addCaller(it, r.caller);
    }
    e->item = it;
    ++it->refCount;
  });
  // The alias's item is no longer referenced; its storage goes with the pool.
  ia->callers.clear();
  ia->calls.clear();
}

FileRec* ItemTables::findFile(std::string_view pathText) {
  std::string path, name;
  if (!pathText.empty()) {
    auto slash = pathText.find_last_of('/');
    if (slash == std::string_view::npos) {
      name.assign(pathText);
    } else {
      path.assign(pathText.substr(0, slash + 1));
      name.assign(pathText.substr(slash + 1));
    }
  }
  // An empty text finds the first record with an empty name.
  std::string key = pathText.empty() ? std::string(1, '\0') : path + '\0' + name + '\0';
  if (auto f = fileByKey_.find(key); f != fileByKey_.end()) return f->second;
  if (!pathText.empty() && name.empty()) {
    for (auto& f : files_)
      if (f->name.empty() && f->path == path) return f.get();
  }
  auto rec = std::make_unique<FileRec>();
  rec->name = std::move(name);
  rec->path = pathText.empty() ? std::string(kPseudoFilePath) : std::move(path);
  FileRec* raw = rec.get();
  files_.push_back(std::move(rec));
  fileByKey_.emplace(std::move(key), raw);
  if (raw->name.empty()) fileByKey_.try_emplace(std::string(1, '\0'), raw);
  return raw;
}

void ItemTables::sortAndNumberFiles() {
  std::stable_sort(files_.begin(), files_.end(), [](const auto& a, const auto& b) {
    int c = compareNoCase(a->name, b->name);
    if (c != 0) return c < 0;
    return compareNoCase(a->path, b->path) < 0;
  });
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    FileRec& f = *files_[i];
    f.number = ++n;
    if (f.loc > f.lines) f.loc = f.lines;
    if (f.path == kPseudoFilePath && f.name.empty()) f.flags |= kFileShowPath;
    if (i + 1 < files_.size() && files_[i + 1]->name == f.name) {
      f.flags |= kFileShowPath;
      files_[i + 1]->flags |= kFileShowPath;
    }
  }
}

DirRec* ItemTables::findDir(std::string_view name) {
  for (auto& d : dirs_)
    if (d->name == name) return d.get();
  auto& d = dirs_.emplace_back(std::make_unique<DirRec>());
  d->name.assign(name);
  return d.get();
}

void ItemTables::buildIndex() {
  index_.clear();
  index_.reserve(itemCount_);
  forEachEntry([&](NameEntry* e) {
    tick();
    orderCallers(e->item);
    index_.push_back(e);
  });
}

void ItemTables::sortIndex(SortKey key) {
  auto byName = [](const NameEntry* a, const NameEntry* b) {
    if (int c = compareNoCase(a->name, b->name)) return c < 0;
    const FileRec* fa = a->item->file;
    const FileRec* fb = b->item->file;
    if (fa != fb) {
      if (int c = compareNoCase(fa ? fa->name : "", fb ? fb->name : "")) return c < 0;
    }
    return a->item->line < b->item->line;
  };
  auto by = [&](auto field) {
    return [=](const NameEntry* a, const NameEntry* b) {
      auto va = a->item->*field, vb = b->item->*field;
      if (va != vb) return va < vb;
      return byName(a, b);
    };
  };
  switch (key) {
    case SortKey::ByName: std::stable_sort(index_.begin(), index_.end(), byName); break;
    case SortKey::ByCalledCount: std::stable_sort(index_.begin(), index_.end(), by(&Item::calledCount)); break;
    case SortKey::ByLine: std::stable_sort(index_.begin(), index_.end(), by(&Item::line)); break;
    case SortKey::ByDepth: std::stable_sort(index_.begin(), index_.end(), by(&Item::depth)); break;
  }
}

void ItemTables::clearMarks() {
  forEachEntry([&](NameEntry* e) {
    tick();
    if (e->item) e->item->mark = 0;
  });
}

void ItemTables::computeCalledCounts() {
  nodes_ = 0;
  connections_ = 0;
  clearMarks();
  // The calls of a body, tallied by callee and sorted for binary search; made
  // once per calling item when first needed.
  using Tally = std::vector<std::pair<const Item*, std::uint32_t>>;
  std::vector<Tally> tallies;
  std::vector<Item*> tallied;
  auto tallyOf = [&](Item* c) -> const Tally& {
    if (!c->tallySlot) {
      std::vector<const Item*> callees;
      callees.reserve(c->calls.size());
      for (const CallRec& r : c->calls) callees.push_back(r.callee->item);
      std::sort(callees.begin(), callees.end(), std::less<const Item*>());
      Tally t;
      for (std::size_t i = 0; i < callees.size();) {
        std::size_t j = i;
        while (j < callees.size() && callees[j] == callees[i]) ++j;
        t.emplace_back(callees[i], static_cast<std::uint32_t>(j - i));
        i = j;
      }
      tallies.push_back(std::move(t));
      tallied.push_back(c);
      c->tallySlot = static_cast<std::uint32_t>(tallies.size());
    }
    return tallies[c->tallySlot - 1];
  };
  for (NameEntry* e : index_) {
    tick();
    Item* x = e->item;
    if (x->mark) continue;
    x->mark = 1;
    orderCallers(x);
    const bool counted = x->status & (kStDefinition | kStCall);
    if (counted) ++nodes_;
    for (CallerRec& r : x->callers) {
      if (counted) ++connections_;
      // Every call site in the caller's body that calls this item.
      const Tally& t = tallyOf(r.caller->item);
      auto it = std::lower_bound(t.begin(), t.end(), x, [](const auto& p, const Item* key) {
        return std::less<const Item*>()(p.first, key);
      });
      if (it != t.end() && it->first == x) {
        r.count += it->second;
        x->calledCount += it->second;
      }
    }
  }
  for (Item* c : tallied) c->tallySlot = 0;
  for (NameEntry* e : index_)
    if (e->item->callCount == 0) e->item->callCount = static_cast<std::uint32_t>(e->item->calls.size());
  clearMarks();
}

void ItemTables::computeDepth(Item* root) {
  // Depth-first walk with an explicit stack: call chains may be far deeper
  // than the machine stack allows.
  struct Frame {
    Item* item;
    std::size_t next;
    std::uint32_t best;
  };
  std::vector<Frame> stack;
  root->inProgress = true;
  stack.push_back({root, 0, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    const auto& calls = f.item->calls;
    if (f.next < calls.size()) {
      const CallRec& c = calls[f.next++];
      if (f.next < calls.size() && calls[f.next].callee == c.callee) continue;
      Item* y = c.callee->item;
      if (y->inProgress && y->depth == 0) {
        y->depth = 2;
      } else if (y->depth == 0) {
        y->inProgress = true;
        stack.push_back({y, 0, 0});
        continue;
      }
      f.best = std::max(f.best, y->depth);
    } else {
      Item* x = f.item;
      x->depth = f.best + 1;
      x->inProgress = false;
      stack.pop_back();
      if (!stack.empty()) stack.back().best = std::max(stack.back().best, x->depth);
    }
  }
}

void ItemTables::computeDepths() {
  for (NameEntry* e : index_) e->item->depth = e->item->calls.empty() ? 1 : 0;
  for (NameEntry* e : index_) {
    tick();
    if (e->item->callers.empty() && e->item->depth == 0) computeDepth(e->item);
  }
  for (NameEntry* e : index_) {
    tick();
    if (e->item->depth == 0) computeDepth(e->item);
  }
  greatestDepth_ = 0;
  topmost_ = nullptr;
  // The index is in name order here: the first of the deepest items wins.
  for (NameEntry* e : index_)
    if (e->item->depth > greatestDepth_) {
      greatestDepth_ = e->item->depth;
      topmost_ = e;
    }
  if (greatestDepth_ <= 1) topmost_ = nullptr;
}

void ItemTables::clear() {
  heads_.fill(nullptr);
  tails_.fill(nullptr);
  slots_.clear();
  slotsUsed_ = 0;
  index_.clear();
  entries_.clear();
  items_.clear();
  files_.clear();
  fileByKey_.clear();
  dirs_.clear();
  itemCount_ = 0;
  nodes_ = 0;
  connections_ = 0;
  greatestDepth_ = 0;
  topmost_ = nullptr;
  numberedItems = totalReferences = multiDefinedNames = 0;
}

}  // namespace kvd
