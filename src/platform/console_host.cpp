#include "platform/console_host.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace kvd {

namespace {

// The one console host of the process, for the signal handler.
ConsoleHost* g_interruptTarget = nullptr;
volatile std::sig_atomic_t g_stopDisabled = 0;

extern "C" void onInterrupt(int) {
  ConsoleHost* h = g_interruptTarget;
  if (!h) return;
  // The first Ctrl-C while the files are scanned stops the passes; after that,
  // or on a second Ctrl-C, the run is aborted.
  if (!g_stopDisabled && !h->flags.stop)
    h->flags.stop = true;
  else
    h->flags.abort = true;
}

}  // namespace

ConsoleHost::ConsoleHost() : stderrIsTerminal_(::isatty(STDERR_FILENO) != 0) {
  g_interruptTarget = this;
  g_stopDisabled = 0;
  struct sigaction sa{};
  sa.sa_handler = onInterrupt;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
}

ConsoleHost::~ConsoleHost() {
  clearProgress();
  struct sigaction sa{};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  g_interruptTarget = nullptr;
}

void ConsoleHost::clearProgress() {
  if (!progressShown_) return;
  std::fputs("\r\033[K", stderr);
  progressShown_ = false;
}

void ConsoleHost::screen(std::string_view text) {
  clearProgress();
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (stderrIsTerminal_) std::fflush(stdout);
}

bool ConsoleHost::askYesNo(std::string_view, std::string_view) {
  std::fflush(stdout);
  std::FILE* tty = std::fopen("/dev/tty", "r");
  if (!tty) return true;  // nobody to ask: a script wants its output written
  bool yes = true;
  int c;
  while ((c = std::fgetc(tty)) != EOF && c != '\n') {
    if (c == 'y' || c == 'Y') yes = true;
    if (c == 'n' || c == 'N') yes = false;
  }
  std::fclose(tty);
  return yes;
}

void ConsoleHost::errorBox(std::string_view title, std::string_view text) {
  clearProgress();
  std::fflush(stdout);
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
               static_cast<int>(text.size()), text.data());
}

void ConsoleHost::progress(const ProgressInfo& info) {
  if (!stderrIsTerminal_) return;
  std::fflush(stdout);
  std::fprintf(stderr, "\r\033[K%s(%u) %u%%", info.file.c_str(), info.line, info.percent);
  progressShown_ = true;
}

void ConsoleHost::disableStop() { g_stopDisabled = 1; }

}  // namespace kvd
