#include "engine/script/PlayerFile.h"

#include "engine/core/base/FileUtils.h"
#include "engine/script/PropertyStore.h"

#include <sys/stat.h>

namespace Ov2 {

bool PlayerFileExists(const std::string& file)
{
    struct stat info;
    return stat(GetStorageFileName(file, kPlayerFileMode).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool ReadPlayerFile(const std::string& file, const PropertyStore::UntrustedBounds& bounds, PropertyStore& store,
                    const char* what)
{
    if (!PlayerFileExists(file))
        return false;
    store.SetStorageMode(kPlayerFileMode);
    store.SetUntrusted(bounds);
    if (store.LoadFile(file, kPlayerFileMode))
        return true;
    KeepPlayerFileAside(file, what);
    return false;
}

void KeepPlayerFileAside(const std::string& file, const char* what)
{
    KeepAsideUnreadable(GetStorageFileName(file, kPlayerFileMode), what);
}

bool IsOfVersion(const PropertyNode* node, const std::string& version)
{
    return node && node->GetValue("version") && node->GetString("version") == version;
}

} // namespace Ov2
