/*
 * Swaps in a log sink that appends each entry to lines while the object lives, and restores the
 * replaced sink on destruction; copying is deleted since the sink captures this.
 */
#pragma once
// The log entries written while a catcher lives.
#include "engine/platform/Log.h"

#include <string>
#include <vector>

namespace test {

class LogLines {
public:
    LogLines()
        : m_Previous(Ov2::Platform::SetLogSink([this](const std::string& entry) { lines.push_back(entry); }))
    {
    }
    ~LogLines() { Ov2::Platform::SetLogSink(m_Previous); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    std::vector<std::string> lines;

private:
    Ov2::Platform::LogSink m_Previous;
};

} // namespace test
