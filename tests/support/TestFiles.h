#pragma once
// Paths in the test process's own temporary folder (see TestMain.cpp) and
// whole-file reads and writes for the tests.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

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

} // namespace test
