#include "engine/core/base/UserData.h"

#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/ProfileFolder.h"
#include "engine/platform/Folders.h"

namespace Ov2 {

const char kTempFolderName[] = "_temp";

namespace {

std::mutex gNameMutex;
std::string gApplicationName = "<untitled>";

std::string GetApplicationName()
{
    std::lock_guard<std::mutex> lock(gNameMutex);
    return gApplicationName;
}

} // namespace

void SetUserDataApplicationName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(gNameMutex);
    gApplicationName = name;
}

std::string GetGamesFolder()
{
    const std::string base = Platform::GetDataHome();
    if (base.empty())
        return std::string();
    const std::string folder = NormalizePath(base + "/Vellumark/Games");
    CreateDirectories(folder);
    return folder;
}

std::string GetUserDataFolder()
{
    const std::string games = GetGamesFolder();
    if (games.empty())
        return std::string();
    const std::string folder = games + "/" + EscapeFileName(GetApplicationName());
    CreateDirectories(folder);
    return folder;
}

std::string GetUserDataPath(const std::string& name)
{
    const std::string user = GetUserDataFolder();
    return user.empty() ? name : user + "/" + name;
}

namespace {

std::mutex gPinMutex;
int gPinnedFolder = -1;
std::string gPinnedPath;

} // namespace

void PinUserDataFolder(int folder, const std::string& path)
{
    const int own = folder < 0 ? -1 : openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::lock_guard<std::mutex> lock(gPinMutex);
    if (gPinnedFolder >= 0)
        close(gPinnedFolder);
    gPinnedFolder = own;
    gPinnedPath = own < 0 ? std::string() : path;
}

int OpenPinnedUserDataFolder(const std::string& path)
{
    std::lock_guard<std::mutex> lock(gPinMutex);
    if (gPinnedFolder < 0 || path.empty() || path != gPinnedPath)
        return -1;
    return fcntl(gPinnedFolder, F_DUPFD_CLOEXEC, 0);
}

std::string GetTempFolder()
{
    // For the user alone: the profile's lock file may lie in it.
    ProfileFolder::OfUserData().MakeFolders(kTempFolderName, 0700);
    return GetUserDataPath(kTempFolderName);
}

bool GrantEveryoneAccess(const std::string& /*path*/)
{
    // Files here live in the user's own folder with the default permissions
    // (umask); there is no machine-wide "Everyone" group to grant anything
    // to, so there is nothing to do and nothing that could fail.
    return true;
}

} // namespace Ov2
