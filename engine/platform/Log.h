#pragma once
// Debug log: one sink for the whole program, stderr unless replaced.

#include <functional>
#include <string>

namespace Ov2 {

// Writes one entry: when tag is not empty, the tag and "\n\t" first, then
// text. No line end is added.
void LogMessage(const std::string& tag, const std::string& text);

// printf-style formatting (numbers in the "C" form, whatever the locale),
// then LogMessage with an empty tag. The formatted text is cut to 1023 bytes
// (at a character boundary).
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace Platform {

// Receives every finished log entry. Calls are serialised; a sink must not
// log itself.
using LogSink = std::function<void(const std::string& entry)>;

// Installs a sink (an empty one restores stderr) and returns the previous one.
LogSink SetLogSink(LogSink sink);

} // namespace Platform
} // namespace Ov2
