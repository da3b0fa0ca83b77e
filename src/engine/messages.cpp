/*
 * Formats printf-style text into std::string and sends it to the screen, the run's log file or a
 * given OutFile, with each entry point choosing its targets. Diagnostics take a "path name(line):
 * kind: " prefix from the run's current scan position and always end in a newline. The fatal
 * reports show a message box and then call run.unwind, so they do not return to their caller. The
 * frame helpers build 80-column lines from the option's box characters, and the trim helpers strip
 * or collapse blanks for messages and option texts.
 */
#include "engine/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

#include "platform/filesys.h"

namespace kvd {

// The first attempt formats into a 512-byte stack buffer. vsnprintf returns the full length
// needed, so a longer result is formatted a second time into a string of exactly that size. The
// first call consumes its va_list, which is why it works on a copy. Example: a 600-character
// result gives n = 600, which is at least 512, so s is sized 600 and written with a limit of 601
// to make room for the terminator.
std::string vformat(const char* fmt, va_list ap) {
  char small[512];
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  // A negative count means the format failed; the caller gets an empty string rather than partial
  // text.
  if (n < 0) return std::string();
  if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
  std::string s(static_cast<std::size_t>(n), '\0');
  std::vsnprintf(s.data(), s.size() + 1, fmt, ap);
  return s;
}

std::string format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  return s;
}

namespace {

// Every screen write ends here; the run's pump is skipped once the host's abort flag is set.
void toScreen(Run& run, const std::string& text) {
  run.host.screen(text);
  if (!run.host.flags.abort) run.pumpForScreen();
}

void toLog(Run& run, const std::string& text) {
  if (run.logFile && run.logFile->isOpen()) run.logFile->write(text);
}

bool logOpen(const Run& run) { return run.logFile && run.logFile->isOpen(); }

// With a log open, screen output happens only when -L was given with '+'; without a log,
// everything goes to the screen.
void ordinary(Run& run, const std::string& text) {
  if (!logOpen(run) || run.logToScreenToo) toScreen(run, text);
  toLog(run, text);
}

// With no scan position, both names are empty and the line is 0, giving "(0): warning: ...". The
// path and name are joined with no separator between them.
void diagnostic(Run& run, const char* kind, const char* fmt, va_list ap) {
  const FileRec* f = run.scanPos ? run.scanPos->file : nullptr;
  std::string text = format("%s%s(%u): %s: ", f ? f->path.c_str() : "", f ? f->name.c_str() : "",
                            run.scanPos ? run.scanPos->line : 0u, kind);
  std::string msg = vformat(fmt, ap);
  text += msg;
  // A newline is added only when missing, so a message that already ends in '\n' is not doubled.
  if (msg.empty() || msg.back() != '\n') text += '\n';
  ordinary(run, text);
}

}  // namespace

void out(Run& run, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  ordinary(run, s);
}

// Unlike out(), this always reaches the screen, even when a log file takes ordinary output.
void progress(Run& run, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  toScreen(run, s);
  toLog(run, s);
}

void logOnly(Run& run, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  toLog(run, s);
}

void screenAndFile(Run& run, OutFile* file, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  toScreen(run, s);
  if (file) file->write(s);
}

void fileOut(OutFile* file, const char* fmt, ...) {
  if (!file || !fmt) return;
  va_list ap;
  va_start(ap, fmt);
  file->vprintf(fmt, ap);
  va_end(ap);
}

void blockWrite(const void* data, std::size_t size, std::size_t count, OutFile* file) {
  if (!file || !data) return;
  file->write(data, size, count);
}

void warning(Run& run, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  diagnostic(run, "warning", fmt, ap);
  va_end(ap);
}

// warnAt accepts only levels 1..4, so any other level is never shown whatever the mask holds.
void warning(Run& run, unsigned level, const char* fmt, ...) {
  if (!run.opt.warnAt(level)) return;
  va_list ap;
  va_start(ap, fmt);
  diagnostic(run, "warning", fmt, ap);
  va_end(ap);
}

void error(Run& run, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  diagnostic(run, "error", fmt, ap);
  va_end(ap);
}

void optionError(Run& run, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // The fixed prefix keeps s non-empty, so back() below always has a character to read.
  std::string s = "error option " + vformat(fmt, ap);
  va_end(ap);
  if (s.back() != '\n') s += '\n';
  ordinary(run, s);
}

void outOfMemory(Run& run) {
  progress(run, "\n\nfatal error: out of memory\n");
  run.host.errorBox("Fatal Error", "Out of memory!");
  run.unwind("out of memory");
}

void diskFull(Run& run) {
  // The guard stops re-entry. If writing the report itself ends in diskFull, the nested call skips
  // the report and unwinds. That RecoveryUnwind is caught here, so the outer call clears the guard
  // and unwinds once.
  if (!run.diskFullGuard) {
    run.diskFullGuard = true;
    try {
      run.host.errorBox("Fatal Error", "Disk full or disk writing error!");
      progress(run, "\ndisk full or disk writing error - execution stopped\n");
    } catch (const RecoveryUnwind&) {
      // A write failing during the report itself is not reported again.
    }
    run.diskFullGuard = false;
  }
  run.unwind("disk full");
}

std::string framedLine(const std::string& box, std::string_view text, int column) {
  std::string line(80, ' ');
  line[0] = line[79] = box[kVert];
  // Column 0 starts at index 2, a negative column centres the text, and a positive column is taken
  // as given. Example: 20 characters centred gives (78 - 20) / 2 + 1 = 30. Text longer than 78
  // gives a negative start, which is raised to 1, and the copy stops at index 78 so the right
  // border survives.
  int start = column == 0 ? 2 : column < 0 ? (78 - static_cast<int>(text.size())) / 2 + 1 : column;
  if (start < 1) start = 1;
  for (std::size_t i = 0; i < text.size() && start + static_cast<int>(i) <= 78; ++i)
    line[static_cast<std::size_t>(start) + i] = text[i];
  return line;
}

void borderLine(Run& run, OutFile& f, bool top, int before, int after) {
  const std::string& box = run.opt.boxChars;
  // Negative line counts are treated as zero.
  std::string s(static_cast<std::size_t>(before > 0 ? before : 0), '\n');
  std::string line(80, box[kHoriz]);
  line[0] = box[top ? kTopLeft : kBottomLeft];
  line[79] = box[top ? kTopRight : kBottomRight];
  s += line;
  s.append(static_cast<std::size_t>(after > 0 ? after : 0), '\n');
  f.write(s);
}

void framedText(Run& run, OutFile& f, std::string_view text, int column, bool lineFeed) {
  std::string line = framedLine(run.opt.boxChars, text, column);
  if (lineFeed) line += '\n';
  f.write(line);
}

void bannerBox(Run& run, OutFile& f) {
  borderLine(run, f, true, 0, 1);
  framedText(run, f, programBanner(), -1, true);
  borderLine(run, f, false, 0, 2);
}

void headBox(Run& run, OutFile& f) {
  // The creation date is the only time of the run taken in the user's zone.
  if (run.tzWasSet)
    ::setenv("TZ", run.tzSaved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char date[64];
  std::strftime(date, sizeof date, "%a %b %d %H:%M:%S %Y", &tm);
  ::setenv("TZ", "GMT0", 1);
  ::tzset();
  borderLine(run, f, true, 0, 1);
  framedText(run, f, format("File creation date: %s", date), 9, true);
  borderLine(run, f, false, 0, 2);
}

void titledFrame(Run& run, OutFile& f, std::string_view title, int column, int before, int after) {
  borderLine(run, f, true, before, 1);
  // The title line gets no newline of its own; the closing border's one leading newline ends it.
  framedText(run, f, title, column, false);
  borderLine(run, f, false, 1, after);
}

const char* programBanner() { return "KVD (TM) KAVODEX Version " KVD_VERSION " - LISP/Scheme Call Tree Analyzer"; }

bool openReportFile(Run& run, OutFile& f, const std::string& name, const char* mode) {
  if (f.open(name, mode)) return true;
  int err = errno;
  out(run, "error opening %s: %s\n", name.c_str(), fs::systemErrorText(err).c_str());
  return false;
}

// A name that does not exist, or whose base name matches the default ignoring case, is accepted
// without asking. A directory is refused. Any other existing file needs the user's Y/N answer, and
// that answer is echoed to the screen.
bool acceptOutputFile(Run& run, const std::string& given, const std::string& defaultName) {
  auto slash = given.find_last_of('/');
  std::string base = slash == std::string::npos ? given : given.substr(slash + 1);
  auto st = fs::stat(given);
  if (!st || compareNoCase(base, defaultName) == 0) return true;
  if (st->directory) {
    out(run, "output file %s is a directory name, using default output file\n", given.c_str());
    return false;
  }
  progress(run, "output file %s exists - overwrite? [Y/N] ", given.c_str());
  bool yes = run.host.askYesNo("Warning", "Output file exists - overwrite?");
  progress(run, "%c", yes ? 'Y' : 'N');
  if (!yes) progress(run, "\nusing default output file %s", defaultName.c_str());
  progress(run, "\n\n");
  return yes;
}

std::string trimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return std::string(s.substr(i));
}

std::string trimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

// Inner runs of blanks collapse to one only when the trimmed text is longer than 3 characters.
// Example: "  a   b " trims to "a   b" (5 characters) and becomes "a b".
std::string trim(std::string_view s) {
  std::string t = trimRight(trimLeft(s));
  if (t.size() <= 3) return t;
  std::string r;
  r.reserve(t.size());
  for (char c : t)
    if (!(c == ' ' && !r.empty() && r.back() == ' ')) r += c;
  return r;
}

std::string removeBlanks(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != ' ') r += c;
  return r;
}

}  // namespace kvd
