#pragma once
// Paths in the test process's own temporary folder (see TestMain.cpp) and
// whole-file reads and writes for the tests; the id of an ended process,
// for temporary files a dead save left.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test {

// A path in the test process's own temporary folder.
inline std::string TempPath(const std::string& name)
{
    const char* root = std::getenv("OV_TEST_TMP");
    return std::string(root ? root : "/tmp") + "/" + name;
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Empty when the file cannot be read.
inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A process id of no running process.
inline pid_t EndedProcess()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

} // namespace test
