// Item tables under load: 100,000 names and 1,000,000 calls, then the
// preparation the listing needs (index, sort, called counts, depths).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "callgraph/items.h"

namespace {

// Each benchmark works on 100,000 names; 1,000,000 calls spread over them gives every definition
// exactly ten calls.
constexpr int kNames = 100000;
constexpr int kCalls = 1000000;

// The fixed seed gives every run the same names. The trailing index makes each name distinct, so
// addName enters 100,000 separate entries instead of merging repeats.
std::vector<std::string> makeNames() {
  std::vector<std::string> names;
  names.reserve(kNames);
  std::mt19937 rng(42);
  const char* parts[] = {"make", "get", "set", "list", "parse", "emit", "walk", "node", "table", "buffer"};
  for (int i = 0; i < kNames; ++i)
    names.push_back(std::string(parts[rng() % 10]) + "-" + parts[rng() % 10] + "-" + std::to_string(i));
  return names;
}

void fill(kvd::ItemTables& t, const std::vector<std::string>& names, std::vector<kvd::NameEntry*>& defs) {
  kvd::ScanPos pos{t.findFile("/corpus/file.lsp"), 1};
  // addName takes each definition's file and line from scanPos. scanPos points at a local, so it
  // is reset before return to leave no pointer to the destroyed `pos`.
  t.scanPos = &pos;
  defs.clear();
  for (int i = 0; i < kNames; ++i) {
    pos.line = static_cast<std::uint32_t>(i + 1);
    defs.push_back(t.addName(names[static_cast<std::size_t>(i)], kvd::kStDefinition));
  }
  std::mt19937 rng(7);
  // Skewed call targets: a few popular helpers, a long tail.
  std::uniform_int_distribution<int> any(0, kNames - 1);
  for (int c = 0; c < kCalls; ++c) {
    // c / 10 runs from 0 to 99,999, so each definition is the caller of ten consecutive calls.
    kvd::NameEntry* caller = defs[static_cast<std::size_t>(c / 10)];
    // Every fourth call goes to one of the first 200 names (for c = 8, a name of index 0..199).
    // The rest are spread evenly over all names.
    int callee = (c % 4 == 0) ? any(rng) % 200 : any(rng);
    t.addCall(caller, names[static_cast<std::size_t>(callee)]);
  }
  t.scanPos = nullptr;
}

void BM_FillTables(benchmark::State& state) {
  auto names = makeNames();
  std::vector<kvd::NameEntry*> defs;
  for (auto _ : state) {
    // The tables are built fresh inside each iteration, so their allocation and teardown are timed
    // with the filling.
    kvd::ItemTables t;
    fill(t, names, defs);
    benchmark::DoNotOptimize(t.itemCount());
  }
}
BENCHMARK(BM_FillTables)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PrepareForReports(benchmark::State& state) {
  auto names = makeNames();
  std::vector<kvd::NameEntry*> defs;
  kvd::ItemTables t;
  // The tables are filled once, outside the timed loop; only the preparation steps are measured.
  fill(t, names, defs);
  for (auto _ : state) {
    // computeCalledCounts adds to calledCount and to the caller counts, and sets callCount only
    // while it is 0. Without this reset every iteration would add to the last one's totals.
    for (kvd::NameEntry* e : defs) {
      e->item->depth = 0;
      e->item->calledCount = 0;
      e->item->callCount = 0;
      for (auto& r : e->item->callers) r.count = 0;
    }
    t.buildIndex();
    t.sortIndex(kvd::SortKey::ByName);
    t.computeCalledCounts();
    t.computeDepths();
    benchmark::DoNotOptimize(t.greatestDepth());
  }
}
BENCHMARK(BM_PrepareForReports)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
