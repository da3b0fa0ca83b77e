// The caller-member walk: for each numbered function its callers, its own
// line and its members. The walk decides what is written; a sink decides how
// it looks in its output form (the text listing is one form).
#pragma once

#include <cstdint>

namespace kvd {

class Run;
struct NameEntry;

class MemberSink {
 public:
  virtual ~MemberSink() = default;
  // Before the first function.
  virtual void begin() = 0;
  // An entry whose item was written under an earlier name (an alias).
  virtual void shownAt(const NameEntry& e) = 0;
  // A caller or member line: the other entry, the number of call sites and
  // whether it is the function itself.
  virtual void relation(const NameEntry& other, std::uint32_t count, bool recursion) = 0;
  // "no callers" (callers true) or "no members".
  virtual void none(bool callers) = 0;
  // The function's own line (call record counts and calls_from are set).
  virtual void function(const NameEntry& e) = 0;
  virtual void endFunction() = 0;
};

// Walks the entries with numbered items in the index's current order; the
// marks are cleared first. Fills the call record counts and calls_from.
void walkCallerMembers(Run& run, MemberSink& sink);

}  // namespace kvd
