#include "engine/outfile.h"

#include "engine/messages.h"

namespace kvd {

OutFile::~OutFile() {
  // Closing on destruction only happens on the unwinding path, where a
  // further write error must not raise again.
  if (fp_) std::fclose(fp_);
}

bool OutFile::open(const std::string& name, const char* mode, std::size_t bufferSize) {
  if (fp_) close();
  fp_ = std::fopen(name.c_str(), mode);
  if (!fp_) return false;
  name_ = name;
  if (bufferSize) {
    buffer_ = std::make_unique<char[]>(bufferSize);
    std::setvbuf(fp_, buffer_.get(), _IOFBF, bufferSize);
  }
  return true;
}

void OutFile::close() {
  if (!fp_) return;
  std::FILE* fp = fp_;
  fp_ = nullptr;
  bool failed = std::fflush(fp) != 0 || std::ferror(fp);
  failed = (std::fclose(fp) != 0) || failed;
  buffer_.reset();
  if (failed) diskFull(*run_);
}

void OutFile::check() {
  if (fp_ && std::ferror(fp_)) {
    // Close first so that the report cannot run into the same stream again.
    std::fclose(fp_);
    fp_ = nullptr;
    diskFull(*run_);
  }
}

void OutFile::write(std::string_view text) {
  if (!fp_ || text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), fp_);
  check();
}

void OutFile::write(const void* data, std::size_t size, std::size_t count) {
  if (!fp_ || !data) return;
  std::fwrite(data, size, count, fp_);
  check();
}

void OutFile::printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vprintf(fmt, ap);
  va_end(ap);
}

void OutFile::vprintf(const char* fmt, va_list ap) {
  if (!fp_ || !fmt) return;
  write(vformat(fmt, ap));
}

}  // namespace kvd
