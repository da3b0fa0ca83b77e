#include "callgraph/items.h"

#include <algorithm>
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

namespace {

// Byte-wise unsigned comparison, as std::string_view::compare does via
// char_traits<char>::compare (memcmp).
bool nameLess(const NameEntry* a, std::string_view b) { return std::string_view(a->name) < b; }

}  // namespace

ItemTables::ItemTables() = default;

Item* ItemTables::newItem(std::uint32_t status) {
  Item& it = items_.emplace_back();
  it.status = status;
  it.file = scanPos ? scanPos->file : findFile("");
  it.line = scanPos ? scanPos->line : 0;
  return &it;
}

NameEntry* ItemTables::find(std::string_view name) const {
  auto it = byName_.find(name);
  if (it == byName_.end()) return nullptr;
  NameEntry* first = it->second.first;
  if (!viewFile.empty() && first->sameName) {
    for (NameEntry* e = first; e; e = e->sameName)
      if (e->item && e->item->file && compareNoCase(e->item->file->fullName(), viewFile) == 0) return e;
  }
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
  auto [it, inserted] = byName_.try_emplace(std::string_view(e.name), SameNames{&e, &e});
  if (!inserted) {
    it->second.last->sameName = &e;
    it->second.last = &e;
  }
  ++itemCount_;
  return &e;
}

CallRec& ItemTables::addCall(NameEntry* caller, std::string_view calleeName, NameEntry* callee) {
  if (!callee) callee = find(calleeName.empty() ? std::string_view(kPossibleError) : calleeName);
  if (!callee) callee = addName(calleeName, kStCall);
  callee->item->status |= kStCall;
  Item* from = caller->item;
  CallRec& rec = from->calls.emplace_back();
  rec.callee = callee;
  rec.line = scanPos ? scanPos->line : 0;
  addCaller(callee->item, caller);
  return rec;
}

void ItemTables::addCaller(Item* item, NameEntry* caller) {
  auto& list = item->callers;
  std::string_view k = caller->name;
  if (list.empty()) {
    list.push_back({caller, 0});
    return;
  }
  // Records with a name equal to k stand together; k may already be one.
  auto lo = std::lower_bound(list.begin(), list.end(), k,
                             [](const CallerRec& r, std::string_view n) { return nameLess(r.caller, n); });
  for (auto it = lo; it != list.end() && it->caller->name == k; ++it)
    if (it->caller == caller) return;
  if (k <= std::string_view(list.front().caller->name)) {
    list.insert(list.begin(), {caller, 0});
    return;
  }
  // After the last record whose name is not greater than k.
  auto pos = std::upper_bound(list.begin() + 1, list.end(), k,
                              [](std::string_view n, const CallerRec& r) { return n < std::string_view(r.caller->name); });
  list.insert(pos, {caller, 0});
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
  for (NameEntry* e : index_) {
    tick();
    Item* x = e->item;
    if (x->mark) continue;
    const bool counted = x->status & (kStDefinition | kStCall);
    if (counted) ++nodes_;
    for (CallerRec& r : x->callers) {
      if (counted) ++connections_;
      for (const CallRec& c : r.caller->item->calls)
        if (c.callee->item == x) {
          ++r.count;
          ++x->calledCount;
        }
    }
    x->mark = 1;
  }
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
  byName_.clear();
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
