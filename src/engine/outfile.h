// The guarded writer: every output file of a run is written through it, and
// every write is tested. A failed write is the disk-full fatal error.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace kvd {

class Run;

class OutFile {
 public:
  OutFile(Run& run) : run_(&run) {}
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // Opens `name` with fopen `mode`; on failure returns false and leaves errno.
  bool open(const std::string& name, const char* mode, std::size_t bufferSize = 0);
  // Flushes and closes; a failed flush is a write error.
  void close();
  bool isOpen() const { return fp_ != nullptr; }
  const std::string& name() const { return name_; }

  void write(std::string_view text);
  void write(const void* data, std::size_t size, std::size_t count);
  void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void vprintf(const char* fmt, va_list ap);
  void put(char c) { write(std::string_view(&c, 1)); }

 private:
  void check();
  Run* run_;
  std::FILE* fp_ = nullptr;
  std::string name_;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace kvd
