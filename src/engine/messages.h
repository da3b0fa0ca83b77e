// Everything the engine shows or writes passes through here: screen output
// with the log file, diagnostics, option errors, fatal errors, framed heads
// and the rule for user-given output file names.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "engine/run.h"

#define KVD_PRINTF(f, a) __attribute__((format(printf, f, a)))

namespace kvd {

std::string vformat(const char* fmt, va_list ap);
std::string format(const char* fmt, ...) KVD_PRINTF(1, 2);

// Ordinary output: screen unless a log file takes it (and does not pass it
// on), and the log file when open.
void out(Run& run, const char* fmt, ...) KVD_PRINTF(2, 3);
// Progress output: always the screen, and the log file when open.
void progress(Run& run, const char* fmt, ...) KVD_PRINTF(2, 3);
// Log-only output.
void logOnly(Run& run, const char* fmt, ...) KVD_PRINTF(2, 3);
// Screen and a file (the file may be none).
void screenAndFile(Run& run, OutFile* file, const char* fmt, ...) KVD_PRINTF(3, 4);
// File output; nothing when the file is none or not open.
void fileOut(OutFile* file, const char* fmt, ...) KVD_PRINTF(2, 3);
// Block write; nothing when the file or data is none.
void blockWrite(const void* data, std::size_t size, std::size_t count, OutFile* file);

// Diagnostics "%s%s(%u): warning: ..." at the current scan position.
void warning(Run& run, const char* fmt, ...) KVD_PRINTF(2, 3);
// A warning of the given level, shown only when the warning mask has it.
void warning(Run& run, unsigned level, const char* fmt, ...) KVD_PRINTF(3, 4);
void error(Run& run, const char* fmt, ...) KVD_PRINTF(2, 3);
void optionError(Run& run, const char* fmt, ...) KVD_PRINTF(2, 3);

// Fatal errors: report and unwind to the recovery point.
[[noreturn]] void outOfMemory(Run& run);
[[noreturn]] void diskFull(Run& run);

// Framed heads, 80 characters wide, drawn with the box characters.
void borderLine(Run& run, OutFile& f, bool top, int linesBefore, int linesAfter);
void framedText(Run& run, OutFile& f, std::string_view text, int column, bool lineFeed);
void bannerBox(Run& run, OutFile& f);
void headBox(Run& run, OutFile& f);
void titledFrame(Run& run, OutFile& f, std::string_view title, int column, int linesBefore, int linesAfter);
// The framed text line without a file, for the other output forms.
std::string framedLine(const std::string& boxChars, std::string_view text, int column);

// Opens a report's own output file; when that fails, reports
// "error opening <name>: <system error text>" and returns false.
bool openReportFile(Run& run, OutFile& f, const std::string& name, const char* mode = "w");

// The output file rule: may the user's name be used instead of the default?
bool acceptOutputFile(Run& run, const std::string& given, const std::string& defaultName);

// The program banner.
const char* programBanner();

// Text helpers for messages and option texts.
std::string trim(std::string_view s);  // both ends; inner runs of blanks to one when longer than 3
std::string trimLeft(std::string_view s);
std::string trimRight(std::string_view s);
std::string removeBlanks(std::string_view s);

}  // namespace kvd
