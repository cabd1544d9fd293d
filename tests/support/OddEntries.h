#pragma once
// Entries that a hostile profile folder puts where the game keeps its own
// files and folders, and a record of a tree to show that nothing outside
// the profile changed.
#include "tests/support/TestFiles.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace test {

// The kind and text of every entry below a folder, links not followed and
// FIFOs not opened.
inline std::string TreeText(const std::string& root)
{
    namespace fs = std::filesystem;
    std::vector<std::string> lines;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        const fs::file_status status = fs::symlink_status(path);
        std::string line = path.string() + " " + std::to_string(static_cast<int>(status.type()));
        if (fs::is_symlink(status))
            line += " -> " + fs::read_symlink(path).string();
        else if (fs::is_regular_file(status))
            line += " = " + ReadText(path.string());
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// One kind of odd entry, made at a path; outside is a folder outside the
// profile that holds "folder", "file" and the FIFO "fifo" (OutsideFolder).
struct OddEntry {
    const char* what;
    std::function<void(const std::string& path, const std::string& outside)> make;
};

// Fills the folder outside the profile: "folder" and "file" (when they are
// not there yet) and the FIFO "fifo".
inline void FillOutsideFolder(const std::string& outside)
{
    namespace fs = std::filesystem;
    fs::create_directories(outside + "/folder");
    if (!fs::exists(outside + "/file"))
        WriteText(outside + "/file", "outside");
    WriteText(outside + "/folder/outside", "outside");
    mkfifo((outside + "/fifo").c_str(), 0600);
}

// Links to a folder or file outside (relative and absolute), to a device and
// to a FIFO outside, and a FIFO itself.
inline std::vector<OddEntry> OddEntries()
{
    namespace fs = std::filesystem;
    const auto relative = [](const std::string& target, const std::string& link) {
        return fs::relative(target, fs::path(link).parent_path()).string();
    };
    return {
        {"a relative link to a folder outside",
         [relative](const std::string& path, const std::string& outside) {
             fs::create_symlink(relative(outside + "/folder", path), path);
         }},
        {"an absolute link to a folder outside",
         [](const std::string& path, const std::string& outside) { fs::create_symlink(outside + "/folder", path); }},
        {"a relative link to a file outside",
         [relative](const std::string& path, const std::string& outside) {
             fs::create_symlink(relative(outside + "/file", path), path);
         }},
        {"an absolute link to a file outside",
         [](const std::string& path, const std::string& outside) { fs::create_symlink(outside + "/file", path); }},
        {"a link to a device",
         [](const std::string& path, const std::string&) { fs::create_symlink("/dev/zero", path); }},
        {"a link to a FIFO outside",
         [](const std::string& path, const std::string& outside) { fs::create_symlink(outside + "/fifo", path); }},
        {"a FIFO", [](const std::string& path, const std::string&) { mkfifo(path.c_str(), 0600); }},
    };
}

// The path whose opens show whether the game opened a FIFO through the
// entry (a watch follows a link): the entry when it is a FIFO itself.
inline std::string FifoToWatch(const std::string& entry, const std::string& outside)
{
    namespace fs = std::filesystem;
    return fs::symlink_status(entry).type() == fs::file_type::fifo ? entry : outside + "/fifo";
}

} // namespace test
