#include "engine/script/PlayerFile.h"

#include "engine/core/base/ProfileFolder.h"

namespace Ov2 {

bool PlayerFileExists(const ProfileFolder& folder, const std::string& name)
{
    return folder.HasFile(GetStorageFileName(name, kPlayerFileMode));
}

bool ReadPlayerFile(const ProfileFolder& folder, const std::string& name, const PropertyStore::UntrustedBounds& bounds,
                    PropertyStore& store, const char* what)
{
    if (!PlayerFileExists(folder, name))
        return false;
    store.SetStorageMode(kPlayerFileMode);
    store.SetUntrusted(bounds);
    if (store.LoadFile(folder, name, kPlayerFileMode))
        return true;
    KeepPlayerFileAside(folder, name, what);
    return false;
}

bool SavePlayerFile(const ProfileFolder& folder, const std::string& name, const PropertyStore::UntrustedBounds& bounds,
                    PropertyStore& store)
{
    store.SetStorageMode(kPlayerFileMode);
    store.SetUntrusted(bounds);
    return store.Save(folder, name);
}

bool KeepPlayerFileAside(const ProfileFolder& folder, const std::string& name, const char* what)
{
    return folder.KeepAside(GetStorageFileName(name, kPlayerFileMode), what);
}

bool IsOfVersion(const PropertyNode* node, const std::string& version)
{
    return node && node->GetValue("version") && node->GetString("version") == version;
}

} // namespace Ov2
