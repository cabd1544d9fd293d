/*
 * Builds each entry and passes it to the installed sink or to stderr under one mutex, which also
 * guards swapping the sink. LogPrintf formats into a 1024-byte stack buffer with the "C" locale,
 * then trims a cut result back to a UTF-8 character boundary.
 */
#include "engine/platform/Log.h"

#include "engine/platform/CLocale.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace Ov2 {
namespace {

std::mutex gLogMutex;
Platform::LogSink gLogSink;

constexpr size_t kFormatBufferSize = 1024;

} // namespace

void LogMessage(const std::string& tag, const std::string& text)
{
    std::string entry;
    if (!tag.empty()) {
        entry.reserve(tag.size() + 2 + text.size());
        entry = tag;
        entry += "\n\t";
    }
    entry += text;

    // The entry is built before locking, keeping that work outside the critical section.
    std::lock_guard<std::mutex> lock(gLogMutex);
    if (gLogSink) {
        gLogSink(entry);
    } else {
        std::fwrite(entry.data(), 1, entry.size(), stderr);
        std::fflush(stderr);
    }
}

void LogPrintf(const char* format, ...)
{
    char buffer[kFormatBufferSize];
    int needed = 0;
    {
        Platform::CLocaleScope cLocale;
        va_list args;
        va_start(args, format);
        needed = std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
    }
    if (needed < 0)
        return;

    size_t length = static_cast<size_t>(needed);
    // vsnprintf returns the full length it wanted; 1024 or more means it kept only 1023 bytes.
    if (length >= sizeof buffer) {
        // Cut off: drop a partial UTF-8 sequence at the end.
        length = sizeof buffer - 1;
        size_t start = length;
        // Backs over continuation bytes to the lead byte; e.g. a 3-byte lead at index 1021 leaves
        // only 2 of its bytes, so length becomes 1021.
        while (start > 0 && (static_cast<unsigned char>(buffer[start - 1]) & 0xC0) == 0x80)
            --start;
        if (start > 0) {
            const unsigned char lead = static_cast<unsigned char>(buffer[start - 1]);
            const size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (length - (start - 1) < want)
                length = start - 1;
        }
    }
    LogMessage(std::string(), std::string(buffer, length));
}

namespace Platform {

LogSink SetLogSink(LogSink sink)
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    LogSink previous = std::move(gLogSink);
    gLogSink = std::move(sink);
    return previous;
}

} // namespace Platform
} // namespace Ov2
