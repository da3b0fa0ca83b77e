// The state of one analysis run. `RunAnalysis` creates one, and everything the
// run builds belongs to it and is freed with it.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "callgraph/items.h"
#include "engine/options.h"
#include "engine/outfile.h"
#include "engine/textlist.h"
#include "platform/host.h"

namespace kvd {

// Thrown to unwind to the run's recovery point: fatal errors, abort, the help
// request and an illegal option. The run then ends with status 1.
struct RecoveryUnwind {
  const char* reason;
};

struct LispState;

enum Timer { kTimeAnalysis, kTimeOutput, kTimeDbRead, kTimeDbWrite, kTimeMisc, kTimerCount };

class Run {
 public:
  explicit Run(Host& host);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Host& host;
  Options opt;
  ItemTables tables;

  // Message layer state.
  std::unique_ptr<OutFile> logFile;
  bool logToScreenToo = false;
  bool diskFullGuard = false;

  // The file being scanned and its line: the scanner points this at its
  // current scan state. Diagnostics and new items take their place from it.
  const ScanPos* scanPos = nullptr;
  // The LISP source analysis's own run-wide state (open scan states, lambda
  // counter); created by src/lisp on first use.
  std::shared_ptr<LispState> lisp;

  // Arguments of the run (argument 0 is the program name); option
  // processing empties the arguments it has consumed.
  std::vector<std::string> args;
  TextList recordedOptions;
  TextList recordedSources;

  // Output files.
  OutFile listing;
  std::string listingName;  // copy kept once the listing was opened
  std::vector<std::unique_ptr<OutFile>> htmlPages;  // open HTML pages
  std::unique_ptr<OutFile> rtf;
  std::uint32_t topicBase[3] = {0, 0, 0};
  bool treeHeadingWritten = false;  // the call tree heading, once per run

  // Driver state.
  bool fatal = false;
  int cleanupDepth = 0;
  std::string savedDir;
  std::string changedDir;
  std::string tzSaved;
  bool tzWasSet = false;
  std::int32_t timers[kTimerCount] = {};
  std::uint64_t lastClock = 0;
  bool firstReading = true;
  std::uint32_t totalLines = 0;
  std::uint32_t totalBytes = 0;

  // Timer reading: milliseconds since the previous reading (0 the first time
  // in a run, which also clears the accumulators).
  std::int32_t timerReading();
  void addTime(Timer t) { timers[t] += timerReading(); }

  // The yield point: lets the host run, holds while paused and unwinds to
  // the recovery point when the run was aborted. Called once per token, so
  // the common path stays inline.
  void yield() {
    if (++yieldCalls_ >= yieldStride_) [[unlikely]] {
      yieldCalls_ = 0;
      pumpIfDue();
    }
    if (host.flags.abort && cleanupDepth == 0) [[unlikely]]
      unwind("abort");
  }
  // The yield point passed `n` times in a row (for tokens taken in blocks).
  void yieldFor(unsigned n) {
    if (n == 0) return;
    yieldCalls_ += n;
    if (yieldCalls_ >= yieldStride_) [[unlikely]] {
      // The host runs once for each stride passed, as with n single calls.
      for (unsigned pumps = yieldCalls_ / yieldStride_; pumps != 0; --pumps) {
        pumpIfDue();
        if (host.flags.abort && cleanupDepth == 0) unwind("abort");
      }
      yieldCalls_ %= yieldStride_;
    }
    if (host.flags.abort && cleanupDepth == 0) [[unlikely]]
      unwind("abort");
  }
  // Screen sink pumping: like the yield point but never leaves the run.
  void pumpForScreen();

  [[noreturn]] void unwind(const char* reason) { throw RecoveryUnwind{reason}; }

  bool stopRequested() const { return host.flags.stop; }

 private:
  void pumpIfDue();
  std::uint64_t lastPump_ = 0;
  unsigned yieldCalls_ = 0;
  unsigned yieldStride_ = 1;
};

// Runs one analysis with the given host. Status 0: normal end; 1: the run came
// back to its recovery point.
int RunAnalysis(Host& host, int argc, const char* const* argv);
// The console program's entry: the console host.
int RunAnalysis(int argc, const char* const* argv);

}  // namespace kvd
