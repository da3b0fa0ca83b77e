// Scanning speed: both analysis passes over a large LISP corpus against a
// plain byte-reading loop over the same files.
//
// The corpus is generated into a temporary directory (about 56 MB: 1000
// files of comments, doc strings, nested forms, quoted lists and 100,000
// definitions). Set KVD_BENCH_CORPUS to a directory to measure its .el,
// .lisp, .lsp and .scm files instead (.scm files are scanned with -XSCHEME).
// KVD_BENCH_GENERATE=DIR writes the generated corpus to DIR and keeps it.
//
// The calls of the generated code go where calls of real code go: a quarter
// to definitions of the same file, the rest to definitions of any file with
// the skew of real code, where a few names take most calls (the k-th most
// called name with a weight of 1/k). The top 1% of the called names take
// about 44% of the calls; in the Emacs Lisp, Common Lisp and Scheme sources
// of the real corpus they take 51-82%, and 13-34% of the calls stay in their
// file. KVD_BENCH_CALLS=uniform sends every call to a definition of any file
// at random instead, with no name called more often than another: a worst
// case for the look-ups of calls.
//
// Counters: MB/s of the corpus; for the passes also the ratio to the
// floors and the memory the run keeps against the content of the item tables.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run.h"
#include "lisp/recognizer.h"
#include "lisp/scanner.h"
#include "platform/host.h"

namespace {

namespace stdfs = std::filesystem;

class QuietHost : public kvd::Host {
 public:
  // Counts the diagnostics, as a check on the corpus.
  void screen(std::string_view text) override {
    if (text.find("): warning: ") != std::string_view::npos || text.find("): error: ") != std::string_view::npos)
      ++diagnostics;
  }
  std::uint64_t diagnostics = 0;
  bool askYesNo(std::string_view, std::string_view) override { return true; }
  void errorBox(std::string_view, std::string_view) override {}
};

// Deterministic pseudo-random numbers.
struct Rng {
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  std::uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<std::uint32_t>(s >> 11);
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }
};

const char* kWords[] = {"buffer", "window", "point",  "region", "string", "list",  "value", "index",
                        "table",  "entry",  "symbol", "form",   "node",   "tree",  "count", "state"};
const char* kBuiltins[] = {"car", "cdr", "cons", "setq", "let", "let*", "progn", "mapcar", "apply", "funcall",
                           "length", "nth", "list", "append", "format", "concat", "eq", "equal", "not", "null"};

std::string word(Rng& r) { return kWords[r.below(16)]; }

std::string defName(std::uint32_t file, std::uint32_t i) {
  return "mod" + std::to_string(file) + "-" + kWords[i % 16] + "-" + std::to_string(i);
}

// The definitions that the calls of one file name.
struct CallTargets {
  std::uint32_t file = 0;  // the file being generated
  std::uint32_t files = 0;
  std::uint32_t defsPerFile = 0;
  bool uniform = false;

  std::string pick(Rng& r) const {
    if (uniform) return defName(r.below(files), r.below(defsPerFile));
    if (r.below(4) == 0) return defName(file, r.below(defsPerFile));
    // A rank of weight 1/rank, from the inverse of its distribution; the
    // ranks are spread over the files by a fixed permutation.
    const std::uint32_t total = files * defsPerFile;
    const double u = static_cast<double>(r.next()) / 4294967296.0;
    auto rank = static_cast<std::uint32_t>(std::pow(static_cast<double>(total) + 1.0, u)) - 1;
    if (rank >= total) rank = total - 1;
    const std::uint32_t def = static_cast<std::uint32_t>((std::uint64_t{rank} * 7919u) % total);
    return defName(def / defsPerFile, def % defsPerFile);
  }
};

// One expression of the given nesting budget.
void expr(Rng& r, std::string& out, int depth, const CallTargets& calls) {
  if (depth <= 0 || r.below(4) == 0) {
    switch (r.below(6)) {
      case 0: out += std::to_string(r.below(1000)); break;
      case 1: out += "\"" + word(r) + " \\\"" + word(r) + "\\\" text\""; break;
      case 2: out += "'" + word(r); break;
      case 3: out += "?" + std::string(1, static_cast<char>('a' + r.below(26))); break;
      default: out += word(r) + "-" + std::to_string(r.below(9)); break;
    }
    return;
  }
  switch (r.below(9)) {
    case 0: out += "(if "; break;
    case 1: out += "(when "; break;
    case 2: out += "(cond ("; break;
    case 3: out += "'("; out += word(r) + " " + word(r) + ")"; return;
    case 4: out += "`(" + word(r) + " ,"; break;
    case 5: out += "(funcall #'" + calls.pick(r) + " "; break;
    default: {
      out += "(";
      if (r.below(2))
        out += calls.pick(r);
      else
        out += kBuiltins[r.below(20)];
      out += " ";
    }
  }
  int args = 1 + static_cast<int>(r.below(3));
  for (int a = 0; a < args; ++a) {
    if (a) out += r.below(5) == 0 ? "\n      " : " ";
    expr(r, out, depth - 1, calls);
  }
  out += ")";  // the extra list of "(cond (" is closed by the caller
}

std::string lispFile(Rng& r, std::uint32_t f, std::uint32_t files, std::uint32_t defsPerFile, bool uniformCalls) {
  const CallTargets calls{f, files, defsPerFile, uniformCalls};
  std::string out;
  out += ";;; mod" + std::to_string(f) + ".el --- generated module " + std::to_string(f) + "\n";
  out += ";; Copyright and licence text of the module, as real files carry it.\n;;\n";
  out += ";; Commentary:\n;; This module handles the " + word(r) + " and the " + word(r) + ".\n\n";
  out += "(require 'cl-lib)\n(defvar mod" + std::to_string(f) + "-state nil\n  \"The state.\")\n\n";
  for (std::uint32_t i = 0; i < defsPerFile; ++i) {
    if (r.below(8) == 0) out += "#| An older version of the next function\n   (defun old () (ignore)) |#\n";
    out += ";; " + word(r) + " helper number " + std::to_string(i) + "\n";
    out += r.below(10) == 0 ? "(defmacro " : "(defun ";
    out += defName(f, i) + " (" + word(r) + " &optional " + word(r) + ")\n";
    out += "  \"Return the " + word(r) + " of the " + word(r) + ".\nSecond line of the doc string, \\\"quoted\\\".\"\n";
    int forms = 2 + static_cast<int>(r.below(4));
    for (int k = 0; k < forms; ++k) {
      out += "  ";
      std::string e;
      expr(r, e, 4, calls);
      // Balance the extra list of a "(cond (" form.
      int bal = 0;
      bool inStr = false;
      for (std::size_t c = 0; c < e.size(); ++c) {
        if (e[c] == '\\') {
          ++c;
          continue;
        }
        if (e[c] == '"') inStr = !inStr;
        if (inStr) continue;
        if (e[c] == '?') {
          ++c;
          continue;
        }
        if (e[c] == '(') ++bal;
        if (e[c] == ')') --bal;
      }
      out += e + std::string(static_cast<std::size_t>(std::max(bal, 0)), ')');
      if (k + 1 == forms) out += ")";  // the end of the definition
      out += r.below(3) == 0 ? "  ; " + word(r) + "\n" : "\n";
    }
    out += "\n";
  }
  out += "(provide 'mod" + std::to_string(f) + ")\n;;; mod" + std::to_string(f) + ".el ends here\n";
  return out;
}

struct Corpus {
  std::vector<std::string> files;
  std::vector<bool> scheme;
  std::uint64_t bytes = 0;
  std::string tempDir;

  Corpus() {
    if (const char* given = std::getenv("KVD_BENCH_CORPUS")) {
      for (const auto& e : stdfs::recursive_directory_iterator(given)) {
        if (!e.is_regular_file()) continue;
        std::string ext = e.path().extension().string();
        if (ext != ".el" && ext != ".lisp" && ext != ".lsp" && ext != ".scm") continue;
        files.push_back(e.path().string());
      }
      std::sort(files.begin(), files.end());
    } else {
      std::string dir;
      if (const char* keep = std::getenv("KVD_BENCH_GENERATE")) {
        dir = keep;  // kept after the run, for profiling the scan alone
      } else {
        std::string tmpl = (stdfs::temp_directory_path() / "kvdbench-XXXXXX").string();
        dir = tempDir = ::mkdtemp(tmpl.data());
      }
      Rng r;
      const std::uint32_t count = 1000, defs = 100;
      const char* callsEnv = std::getenv("KVD_BENCH_CALLS");
      const bool uniform = callsEnv && std::string_view(callsEnv) == "uniform";
      for (std::uint32_t f = 0; f < count; ++f) {
        std::string name = dir + "/d" + std::to_string(f % 20) + "/mod" + std::to_string(f) + ".el";
        stdfs::create_directories(stdfs::path(name).parent_path());
        std::ofstream(name, std::ios::binary) << lispFile(r, f, count, defs, uniform);
        files.push_back(name);
      }
    }
    for (const auto& f : files) {
      bytes += stdfs::file_size(f);
      scheme.push_back(stdfs::path(f).extension() == ".scm");
    }
  }
  ~Corpus() {
    if (!tempDir.empty()) {
      std::error_code ec;
      stdfs::remove_all(tempDir, ec);
    }
  }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

double mb(std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

// Process CPU seconds: the machine may be shared, so the figures are taken in
// CPU time as well as in wall time.
double cpuSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Best CPU seconds of one corpus pass of the two floors, for the ratios.
double g_floorGetc = 0, g_floorRead = 0;

void setRates(benchmark::State& state, double cpu, double wall) {
  const double bytes = mb(corpus().bytes);
  state.counters["MB/s cpu"] = bytes / cpu;
  state.counters["MB/s wall"] = bytes / wall;
}

// Runs `pass` once per iteration; the best CPU and wall seconds.
template <class F>
std::pair<double, double> bestTimes(benchmark::State& state, F&& pass) {
  double bestCpu = 1e9, bestWall = 1e9;
  for (auto _ : state) {
    double c0 = cpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    pass();
    bestWall = std::min(bestWall, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    bestCpu = std::min(bestCpu, cpuSeconds() - c0);
  }
  return {bestCpu, bestWall};
}

// Floor 1: each byte through a buffered stream, the way a byte-at-a-time
// reader takes it.
void BM_FloorGetc(benchmark::State& state) {
  Corpus& c = corpus();
  std::uint64_t sum = 0;
  auto [bestCpu, bestWall] = bestTimes(state, [&] {
    for (const auto& f : c.files) {
      std::FILE* fp = std::fopen(f.c_str(), "rb");
      if (!fp) continue;
      int ch;
      while ((ch = std::getc(fp)) != EOF) sum += static_cast<unsigned>(ch) == '\n';
      std::fclose(fp);
    }
  });
  benchmark::DoNotOptimize(sum);
  g_floorGetc = bestCpu;
  setRates(state, bestCpu, bestWall);
}
BENCHMARK(BM_FloorGetc)->Unit(benchmark::kMillisecond)->Iterations(5);

// Floor 2: 64 KB blocks through read(), then a loop over every byte.
void BM_FloorRead(benchmark::State& state) {
  Corpus& c = corpus();
  std::vector<unsigned char> buf(64 * 1024);
  std::uint64_t sum = 0;
  auto [bestCpu, bestWall] = bestTimes(state, [&] {
    for (const auto& f : c.files) {
      int fd = ::open(f.c_str(), O_RDONLY);
      if (fd < 0) continue;
      ssize_t n;
      while ((n = ::read(fd, buf.data(), buf.size())) > 0)
        for (ssize_t i = 0; i < n; ++i) sum += buf[static_cast<std::size_t>(i)] == '\n';
      ::close(fd);
    }
  });
  benchmark::DoNotOptimize(sum);
  g_floorRead = bestCpu;
  setRates(state, bestCpu, bestWall);
}
BENCHMARK(BM_FloorRead)->Unit(benchmark::kMillisecond)->Iterations(5);

// The scanner alone: every token of every file, as pass 1 reads them, with
// no recognition behind it.
void BM_TokensOnly(benchmark::State& state) {
  Corpus& c = corpus();
  std::uint64_t tokens = 0;
  auto [bestCpu, bestWall] = bestTimes(state, [&] {
    QuietHost host;
    kvd::Run run(host);
    tokens = 0;
    for (const auto& f : c.files) {
      kvd::lisp::Scanner sc(run, run.tables.findFile(f), f, false);
      int err = 0;
      if (!sc.open(f, err)) continue;
      try {
        while (sc.readDepthToken() >= 0) ++tokens;
      } catch (const kvd::lisp::ScanStopped&) {
      }
    }
  });
  setRates(state, bestCpu, bestWall);
  state.counters["tokens"] = static_cast<double>(tokens);
  if (g_floorGetc > 0) state.counters["vs getc floor"] = g_floorGetc / bestCpu;
}
BENCHMARK(BM_TokensOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

std::uint64_t residentBytes() {
  std::ifstream in("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  in >> size >> resident;
  return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Bytes of the item tables' content: names, entries, items, calls, callers,
// definition places and file records.
std::uint64_t tableContent(const kvd::ItemTables& t) {
  std::uint64_t n = 0;
  t.forEachEntry([&](kvd::NameEntry* e) {
    n += sizeof(kvd::NameEntry) + e->name.size() + 1 + e->morePlaces.size() * sizeof(kvd::DefPlace);
    if (e->item && e->item->refCount) {
      // Items shared by aliases: each entry takes its share.
      n += (sizeof(kvd::Item) + e->item->calls.size() * sizeof(kvd::CallRec) +
            e->item->callers.size() * sizeof(kvd::CallerRec)) /
           e->item->refCount;
    }
  });
  for (const auto& f : t.files()) n += sizeof(kvd::FileRec) + f->name.size() + f->path.size() + 2;
  return n;
}

// A host whose tick count comes from the coarse monotonic clock, which is
// read without a clock source access: shows what the yield point's clock
// reading costs at one call per token.
class CoarseClockHost : public QuietHost {
 public:
  std::uint64_t tickCount() override {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  }
};

// A host whose clock stands still: the yield point then never pumps, which
// leaves the cost of the scan without the clock readings.
class StoppedClockHost : public QuietHost {
 public:
  std::uint64_t tickCount() override { return 0; }
};

// Both passes as the run driver does them: pass 1 over all files, then pass 2.
// Argument 0: the default host clock; 1: the coarse clock; 2: no clock.
void BM_BothPasses(benchmark::State& state) {
  Corpus& c = corpus();
  double pass1 = 1e9, pass2 = 1e9, wall = 1e9;
  std::uint64_t rssGrowth = 0, content = 0, items = 0, calls = 0, diagnostics = 0;
  for (auto _ : state) {
    QuietHost quiet;
    CoarseClockHost coarse;
    StoppedClockHost stopped;
    QuietHost& host = state.range(0) == 0   ? quiet
                      : state.range(0) == 1 ? static_cast<QuietHost&>(coarse)
                                            : static_cast<QuietHost&>(stopped);
    std::uint64_t rss0 = residentBytes();
    {
      kvd::Run run(host);
      auto w0 = std::chrono::steady_clock::now();
      double c0 = cpuSeconds();
      for (std::size_t i = 0; i < c.files.size(); ++i) {
        run.opt.scheme = c.scheme[i];
        kvd::processFile(run, c.files[i], 1);
      }
      double c1 = cpuSeconds();
      for (std::size_t i = 0; i < c.files.size(); ++i) {
        run.opt.scheme = c.scheme[i];
        kvd::processFile(run, c.files[i], 2);
      }
      kvd::finishCalls(run);
      double c2 = cpuSeconds();
      double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
      state.SetIterationTime(w);
      pass1 = std::min(pass1, c1 - c0);
      pass2 = std::min(pass2, c2 - c1);
      wall = std::min(wall, w);
      rssGrowth = std::max(rssGrowth, residentBytes() - rss0);  // the first run's growth
      content = tableContent(run.tables);
      items = run.tables.itemCount();
      calls = 0;
      run.tables.forEachEntry([&calls](const kvd::NameEntry* e) { calls += e->item->calls.size(); });
    }
    diagnostics = host.diagnostics;
  }
  const double bytes = mb(c.bytes), both = pass1 + pass2;
  state.counters["pass1 MB/s"] = bytes / pass1;
  state.counters["pass2 MB/s"] = bytes / pass2;
  state.counters["both MB/s cpu"] = bytes / both;
  state.counters["both MB/s wall"] = bytes / wall;
  if (g_floorGetc > 0) state.counters["vs getc floor"] = g_floorGetc / both;
  if (g_floorRead > 0) state.counters["vs read floor"] = g_floorRead / both;
  state.counters["corpus MB"] = bytes;
  state.counters["files"] = static_cast<double>(c.files.size());
  state.counters["names"] = static_cast<double>(items);
  state.counters["call sites"] = static_cast<double>(calls);
  state.counters["diagnostics"] = static_cast<double>(diagnostics);
  state.counters["tables MB"] = mb(content);
  state.counters["rss growth MB"] = mb(rssGrowth);
  state.counters["rss/tables"] = content ? static_cast<double>(rssGrowth) / static_cast<double>(content) : 0;
}
BENCHMARK(BM_BothPasses)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
