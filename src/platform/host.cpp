#include "platform/host.h"

#include <time.h>

#include <thread>

namespace kvd {

std::uint64_t Host::tickCount() {
  // The yield point asks for the time once per token: the coarse clock costs
  // next to nothing and its few milliseconds of resolution are plenty.
  struct timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void Host::sleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace kvd
