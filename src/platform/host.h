// The host: what the engine asks of the window system while a run is going on.
// The console program, the GUI and the tests each provide one.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvd {

// Run control flags shared between the engine and its host. Hosts may set
// them asynchronously (a signal handler, a menu command), hence atomics.
struct ControlFlags {
  std::atomic<bool> pause{false};
  std::atomic<bool> stop{false};
  std::atomic<bool> abort{false};
  std::atomic<bool> tabMode{false};
  void clear() {
    pause = false;
    stop = false;
    abort = false;
    tabMode = false;
  }
};

// Progress shown in the Info pane: the file being scanned, its line and the
// percentage read so far, plus free label texts.
struct ProgressInfo {
  std::string file;
  std::uint32_t line = 0;
  std::uint32_t percent = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // Appends engine output to the screen (message window, stdout ...).
  virtual void screen(std::string_view text) = 0;

  // Removes and dispatches pending window messages. Returns true when a quit
  // request was seen. The console host has no queue and returns false.
  virtual bool pumpMessages() { return false; }

  // The yield point looks at the clock on every n-th call only (it is called
  // once per token); abort is seen at every call.
  virtual unsigned yieldStride() { return 64; }

  // Milliseconds of a monotonic clock, and a short sleep for the yield point.
  virtual std::uint64_t tickCount();
  virtual void sleepMs(unsigned ms);

  // Yes/No question box; true means Yes.
  virtual bool askYesNo(std::string_view title, std::string_view text) = 0;
  // Error box with a caption.
  virtual void errorBox(std::string_view title, std::string_view text) = 0;

  // Info pane.
  virtual void progress(const ProgressInfo&) {}
  virtual void infoLabel(int /*slot*/, std::string_view /*text*/) {}

  // From here on the run can only be aborted, no longer stopped.
  virtual void disableStop() {}

  // Called by the help printers after each screenful.
  virtual void pagePause() {}

  ControlFlags flags;
};

}  // namespace kvd
