// A host for unit tests: records screen text, questions, error boxes and
// progress; questions are answered from a script.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/run.h"
#include "platform/host.h"

namespace kvd::test {

class TestHost : public Host {
 public:
  void screen(std::string_view text) override { screenText.append(text); }
  bool askYesNo(std::string_view title, std::string_view text) override {
    questions.push_back(std::string(title) + "|" + std::string(text));
    if (answers.empty()) return true;
    bool a = answers.front();
    answers.pop_front();
    return a;
  }
  void errorBox(std::string_view title, std::string_view text) override {
    errorBoxes.push_back(std::string(title) + "|" + std::string(text));
  }
  void progress(const ProgressInfo& info) override { progressReports.push_back(info); }
  void disableStop() override { stopDisabled = true; }
  bool pumpMessages() override {
    ++pumps;
    if (onPump) onPump(*this);
    return false;
  }
  void sleepMs(unsigned) override {}
  unsigned yieldStride() override { return 1; }
  // Every call of the yield point pumps: the clock moves 200 ms per reading.
  std::uint64_t tickCount() override { return clock += 200; }
  void pagePause() override { ++pagePauses; }

  std::string screenText;
  std::vector<std::string> questions;
  std::deque<bool> answers;
  std::vector<std::string> errorBoxes;
  std::vector<ProgressInfo> progressReports;
  bool stopDisabled = false;
  int pumps = 0;
  int pagePauses = 0;
  std::uint64_t clock = 0;
  std::function<void(TestHost&)> onPump;
};

// Runs an analysis with a test host; the arguments exclude the program name.
struct RunResult {
  int status;
  std::string screen;
};

inline RunResult runKvd(TestHost& host, std::vector<std::string> args) {
  std::vector<const char*> argv{"kvd"};
  for (auto& a : args) argv.push_back(a.c_str());
  int st = RunAnalysis(host, static_cast<int>(argv.size()), argv.data());
  return {st, host.screenText};
}

}  // namespace kvd::test
