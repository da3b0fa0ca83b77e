// A list of owned texts that keeps each text once, in order of first addition.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kvd {

class TextList {
 public:
  // Adds `text` unless it is already present (byte-exact). Returns true when
  // it was added.
  bool add(std::string_view text) {
    if (!seen_.insert(std::string(text)).second) return false;
    items_.emplace_back(text);
    return true;
  }
  bool contains(std::string_view text) const { return seen_.count(std::string(text)) != 0; }
  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  void clear() {
    items_.clear();
    seen_.clear();
  }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  const std::string& operator[](std::size_t i) const { return items_[i]; }

 private:
  std::vector<std::string> items_;
  std::unordered_set<std::string> seen_;
};

}  // namespace kvd
