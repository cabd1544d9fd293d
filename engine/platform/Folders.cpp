/*
 * Finds the running executable through /proc/self/exe and the per-user data and config folders
 * from XDG variables, falling back to folders under the home directory taken from HOME or the
 * password database.
 */
#include "engine/platform/Folders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Ov2 {
namespace Platform {
namespace {

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset.
    if (home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()))
        if (entry->pw_dir)
            return entry->pw_dir;
    return std::string();
}

// An XDG variable counts only when it holds an absolute path.
std::string XdgFolder(const char* variable, const char* fallbackUnderHome)
{
    const char* value = std::getenv(variable);
    std::string folder;
    if (value && value[0] == '/') {
        folder = value;
    } else {
        const std::string home = HomeFolder();
        if (home.empty())
            return std::string();
        folder = home + "/" + fallbackUnderHome;
    }
    // Trailing slashes go but a lone "/" stays, e.g. "/data//" becomes "/data".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace

std::string GetExecutablePath()
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return std::string();
        // readlink neither terminates nor reports truncation; a result that fills the buffer may
        // be cut, so the buffer doubles (256, 512, ...) and the read repeats.
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string GetDataHome()
{
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::string GetConfigHome()
{
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

} // namespace Platform
} // namespace Ov2
