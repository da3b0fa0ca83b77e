/*
 * Drives one analysis run. RunAnalysis builds a Run and copies the arguments, then runSteps sets
 * TZ to GMT0, applies options from the KVD environment variable and then the command line, checks
 * that the output names differ, scans the sources in two passes and, if any file was scanned,
 * writes the listing. RecoveryUnwind, and a bad_alloc reported through outOfMemory, end the run
 * with status 1. Clean-up then runs with cleanupDepth raised, so an abort cannot unwind from the
 * yield point there.
 */
#include "engine/run.h"

#include <sys/time.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <new>

#include "callgraph/listing.h"
#include "callgraph/statistics.h"
#include "database/file_stamp.h"
#include "engine/messages.h"
#include "engine/option_parser.h"
#include "engine/sources.h"
#include "lisp/recognizer.h"
#include "platform/console_host.h"
#include "platform/filesys.h"

namespace kvd {

// A host stride of 0 is taken as 1, so every yield pumps and yieldFor's division and remainder by
// the stride stay defined. The item tables call the same yield point through tables.yield.
Run::Run(Host& h) : host(h), listing(*this), yieldStride_(h.yieldStride() ? h.yieldStride() : 1) {
  tables.yield = [this] { yield(); };
}

Run::~Run() = default;

std::int32_t Run::timerReading() {
  struct timeval tv{};
  ::gettimeofday(&tv, nullptr);
  // Milliseconds since the epoch: 2 s and 345678 µs give 2345.
  std::uint64_t now = static_cast<std::uint64_t>(tv.tv_sec) * 1000u + static_cast<std::uint64_t>(tv.tv_usec) / 1000u;
  // The first reading of a run starts the clock and zeroes every timer; later readings return the
  // time since the previous one, e.g. 5000 then 5350 gives 350.
  if (firstReading) {
    firstReading = false;
    for (auto& t : timers) t = 0;
    lastClock = now;
    return 0;
  }
  auto diff = static_cast<std::int32_t>(now - lastClock);
  lastClock = now;
  return diff;
}

// Pumps at most once per 200 ticks and never sets or reads the abort flag. lastPump_ is taken
// after the pump, so time spent pumping does not count toward the next 200.
void Run::pumpForScreen() {
  std::uint64_t now = host.tickCount();
  if (now - lastPump_ < 200) return;
  host.pumpMessages();
  lastPump_ = host.tickCount();
}

void Run::pumpIfDue() {
  std::uint64_t now = host.tickCount();
  if (now - lastPump_ >= 200) {
    for (;;) {
      // A true result from pumpMessages marks the run aborted. Once abort is set, the host is not
      // pumped again here.
      if (!host.flags.abort && host.pumpMessages()) host.flags.abort = true;
      // While paused, the loop sleeps and pumps again until the pause ends or an abort arrives,
      // which also ends the wait.
      if (host.flags.pause && !host.flags.abort) {
        host.sleepMs(5);
        continue;
      }
      break;
    }
    lastPump_ = host.tickCount();
    host.sleepMs(5);
  }
}

namespace {

std::string lower(std::string s) {
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Name of the HTML call tree page: the prefix, lower-cased in place, and
// ".htm". Page names are held without directory.
std::string htmlCallTreePage(Options& o) {
  // The prefix is stored back lower-cased, so every later use of the option sees that form.
  o.htmlPrefix = lower(o.htmlPrefix);
  return o.htmlPrefix + ".htm";
}

// The output names must all differ. Returns false (after the message) when
// two of them are the same.
bool outputNamesDiffer(Run& run) {
  Options& o = run.opt;
  // Names compare byte-exact: a prefix "Tree" gives "tree.htm", which clashes with a listing named
  // "tree.htm" only when -html is on.
  std::string page = htmlCallTreePage(o);
  if (o.html && o.listingFile == page) {
    out(run, "error: identical names for output file and HTML-output file\n");
    return false;
  }
  if (o.rtf && o.listingFile == o.rtfFile) {
    out(run, "error: identical names for output file and RTF-output file\n");
    return false;
  }
  if (o.html && o.rtf && page == o.rtfFile) {
    out(run, "error: identical names for HTML-output file and RTF-output file\n");
    return false;
  }
  return true;
}

void passOne(Run& run) {
  progress(run, "**** analysis pass 1 of 2 ****\n");
  // readCommandLine has emptied the option and command-file arguments, so only source names and
  // '@' list files remain here.
  for (std::size_t i = 1; i < run.args.size(); ++i) {
    const std::string arg = run.args[i];
    if (arg.empty()) continue;
    if (arg[0] == '@')
      readListFile(run, arg.substr(1));
    else
      processSourceSpec(run, arg);
    if (run.stopRequested()) break;
  }
}

void passTwo(Run& run) {
  progress(run, "**** analysis pass 2 of 2 ****\n");
  const auto& files = run.tables.files();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FileRec& f = *files[i];
    if (f.name.empty()) continue;
    // Pass two rescans each file recorded in pass one; finishCalls runs even after a stop.
    processFile(run, f.path + f.name, 2);
    if (run.stopRequested()) break;
  }
  finishCalls(run);
}

bool anyFileScanned(const Run& run) {
  for (const auto& f : run.tables.files())
    if (f->flags & kFilePass1) return true;
  return false;
}

// Opens the listing and writes its head. False when it cannot be opened.
bool openListing(Run& run) {
  const std::string& name = run.opt.listingFile;
  if (!run.listing.open(name, "w", 50000)) {
    // errno is saved at once, before the message output can change it.
    int err = errno;
    out(run, "\nerror opening output file %s: %s", name.c_str(), fs::systemErrorText(err).c_str());
    return false;
  }
  progress(run, "\nwriting output file %s", name.c_str());
  // Kept so the runtime summary can append to the listing after it is closed.
  run.listingName = name;
  return true;
}

void writeListingHead(Run& run) {
  bannerBox(run, run.listing);
  headBox(run, run.listing);
  writeLegend(run, run.listing);
  if (run.opt.cmdline) writeCommandLineBlock(run, run.listing);
}

// The stamp of every source file is taken again once the analysis is done,
// and its size where the scan left none.
void retakeFileStamps(Run& run) {
  for (const auto& f : run.tables.files()) {
    if (f->name.empty()) continue;
    auto st = fs::stat(f->path + f->name);
    // A file that can no longer be stat'ed keeps the stamp from its scan.
    if (!st) continue;
    f->fileTime = fileStampOf(static_cast<std::time_t>(st->mtime));
    if (f->size == 0) f->size = static_cast<std::uint32_t>(st->size);
  }
}

void analyse(Run& run) {
  run.addTime(kTimeMisc);
  progress(run, "\n");
  run.tables.sortAndNumberFiles();
  retakeFileStamps(run);
  printAnalysisSummary(run);
  // Item count rounded down to a thousand, plus 1000: 2345 items give bases 3000, 6000 and 9000,
  // and 0 items give 1000, 2000 and 3000.
  std::uint32_t base = run.tables.itemCount() / 1000 * 1000 + 1000;
  run.topicBase[0] = base;
  run.topicBase[1] = 2 * base;
  run.topicBase[2] = 3 * base;
  if (!run.opt.noOutput) {
    if (!openListing(run)) return;
    progress(run, "\n");
    writeListingHead(run);
  }
  // With noOutput the listing is never opened, and its writes are dropped because OutFile ignores
  // writes while closed.
  writeListing(run);
  if (!run.opt.noOutput) {
    writeStatisticsPart(run);
    run.listing.close();
  }
  run.addTime(kTimeOutput);
}

void printTime(Run& run, OutFile* f, const char* what, std::int32_t ms) {
  // For example, 125432 ms prints as 2:05.432.
  screenAndFile(run, f, "\ntime for %-20s\t%3ld:%02ld.%03ld", what, static_cast<long>(ms / 60000),
                static_cast<long>(ms % 60000 / 1000), static_cast<long>(ms % 1000));
}

void runTimeSummary(Run& run) {
  OutFile appended(run);
  OutFile* f = nullptr;
  // The summary is appended to the listing only if one was written and can be reopened; otherwise
  // f stays null.
  if (!run.listingName.empty() && !run.opt.noOutput && appended.open(run.listingName, "a")) f = &appended;
  run.host.flags.tabMode = true;
  screenAndFile(run, f, "\nRuntime information [min:sec.msec]");
  const std::int32_t* t = run.timers;
  printTime(run, f, "analysis", t[kTimeAnalysis]);
  // The test keeps the rates from dividing by zero.
  if (run.totalLines && run.totalBytes && t[kTimeAnalysis])
    screenAndFile(run, f, "  [%lu lines/s, %lu bytes/s]",
                  static_cast<unsigned long>(static_cast<double>(run.totalLines) * 2000.0 / t[kTimeAnalysis]),
                  static_cast<unsigned long>(static_cast<double>(run.totalBytes) * 2000.0 / t[kTimeAnalysis]));
  printTime(run, f, "output", t[kTimeOutput]);
  printTime(run, f, "database read", t[kTimeDbRead]);
  printTime(run, f, "database write", t[kTimeDbWrite]);
  printTime(run, f, "misc.", t[kTimeMisc]);
  printTime(run, f, "total run",
            t[kTimeAnalysis] + t[kTimeOutput] + t[kTimeDbRead] + t[kTimeDbWrite] + t[kTimeMisc]);
  screenAndFile(run, f, "\n");
  run.host.flags.tabMode = false;
  // Flushing here makes a write failure a disk-full report.
  appended.close();
}

// The steps of a run up to the clean-up.
void runSteps(Run& run) {
  // The earlier TZ value is saved before it is replaced, so all times are taken in GMT.
  if (const char* tz = std::getenv("TZ")) {
    run.tzWasSet = true;
    run.tzSaved = tz;
  }
  ::setenv("TZ", "GMT0", 1);
  ::tzset();
  // Starts the clock and zeroes the accumulated timers.
  run.timerReading();
  run.opt.reset();
  run.tables.clear();
  out(run, "%s\n\n", programBanner());
  // With only the program name, the run prints help and ends with status 0.
  if (run.args.size() < 2) {
    printGroupedHelp(run);
    return;
  }
  readEnvironment(run, "KVD", " ", [&run](const std::string& t) { applyEnvironmentToken(run, t); }, false);
  readCommandLine(run);
  if (!outputNamesDiffer(run)) return;
  enterExternalNames(run);
  passOne(run);
  if (!run.stopRequested()) passTwo(run);
  run.host.disableStop();
  // When no file reached pass one, no listing is written.
  if (!anyFileScanned(run)) {
    out(run, "nothing to do!\n");
    return;
  }
  analyse(run);
}

}  // namespace

int RunAnalysis(Host& host, int argc, const char* const* argv) {
  Run run(host);
  run.savedDir = fs::currentDirectory();
  // Null argv entries become empty strings, which the argument loops skip.
  for (int i = 0; i < argc; ++i) run.args.emplace_back(argv[i] ? argv[i] : "");
  try {
    try {
      runSteps(run);
    } catch (const std::bad_alloc&) {
      // This runs inside the outer try, so a RecoveryUnwind raised while reporting the allocation
      // failure is still caught.
      outOfMemory(run);
    }
  } catch (const RecoveryUnwind&) {
    run.fatal = true;
  }
  // Clean-up: nothing raised from here may leave the run.
  ++run.cleanupDepth;
  try {
    run.tables.clear();
    run.addTime(kTimeMisc);
    if (!run.fatal && run.opt.time) runTimeSummary(run);
  } catch (const RecoveryUnwind&) {
    run.fatal = true;
  } catch (const std::bad_alloc&) {
    run.fatal = true;
  }
  // The directory is restored only if the run changed it.
  if (!run.changedDir.empty()) fs::changeDirectory(run.savedDir);
  --run.cleanupDepth;
  run.savedDir.clear();
  run.changedDir.clear();
  return run.fatal ? 1 : 0;
}

int RunAnalysis(int argc, const char* const* argv) {
  ConsoleHost host;
  int status = RunAnalysis(host, argc, argv);
  // Flushed so that everything printed is out before the caller exits.
  std::fflush(stdout);
  return status;
}

}  // namespace kvd
