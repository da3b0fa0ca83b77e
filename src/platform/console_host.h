// The host of the console program: screen text on stdout, a one-line
// progress display on a terminal's stderr, Ctrl-C as Stop and Abort.
#pragma once

#include "platform/host.h"

namespace kvd {

class ConsoleHost : public Host {
 public:
  ConsoleHost();
  ~ConsoleHost() override;

  void screen(std::string_view text) override;
  bool askYesNo(std::string_view title, std::string_view text) override;
  void errorBox(std::string_view title, std::string_view text) override;
  void progress(const ProgressInfo& info) override;
  void disableStop() override;

 private:
  void clearProgress();
  bool progressShown_ = false;
  bool stderrIsTerminal_ = false;
};

}  // namespace kvd
