#include "engine/script/PlayerFile.h"

#include "engine/core/base/Cipher.h"
#include "engine/core/base/ProfileFolder.h"
#include "engine/platform/Log.h"

#include <malloc.h>

namespace Ov2 {

namespace {

// The store set to the mode of player files and the bounds of a kind.
void AsPlayerFile(PropertyStore& store, const PropertyStore::UntrustedBounds& bounds)
{
    store.SetStorageMode(kPlayerFileMode);
    store.SetUntrusted(bounds);
    // Texts are read with their white space as the game wrote it.
    store.SetCondenseWhiteSpace(false);
}

// Where the file's text, read again, first differs from what the game
// writes in its place; the start of a file that cannot be read again or
// holds that text now.
PropertyStore::TextPlace PlaceOfDifference(const ProfileFolder& folder, const std::string& name,
                                           const PropertyStore::UntrustedBounds& bounds, const PropertyStore& written)
{
    // The memory the file's parse freed is given back first, so that its
    // text does not come on top of it.
    malloc_trim(0);
    std::string text;
    const FileRead read = ReadFileWithin(folder, name, kPlayerFileMode, bounds.fileBytes, [&text](size_t length) {
        text.resize(length);
        return reinterpret_cast<unsigned char*>(&text[0]);
    });
    const std::optional<PropertyStore::TextPlace> place =
        read == FileRead::kRead ? written.FirstDifference(std::move(text)) : std::nullopt;
    return place.value_or(PropertyStore::TextPlace{1, 1});
}

// Whether stored bytes are a player file of the kind that the game writes
// as it is: the parsed file itself when there is no take, else what the
// game writes once it has taken it.
bool IsRenderedAsStored(const std::string& stored, const PropertyStore::UntrustedBounds& bounds,
                        const TakeAndRender* take)
{
    std::string text = stored;
    if (!text.empty())
        CipherBuffer(&text[0], text.size());
    const PropertyStore::TextDigest read = PropertyStore::DigestOf(text);
    PropertyStore store;
    AsPlayerFile(store, bounds);
    if (!PropertyStore::LoadText(store, std::move(text)))
        return false;
    if (!take)
        return store.WrittenDigest() == read;
    PropertyStore written;
    AsPlayerFile(written, bounds);
    (*take)(store, written);
    return written.WrittenDigest() == read;
}

} // namespace

bool PlayerFileExists(const ProfileFolder& folder, const std::string& name)
{
    return folder.HasFile(GetStorageFileName(name, kPlayerFileMode));
}

bool ReadPlayerFile(const ProfileFolder& folder, const std::string& name, const PropertyStore::UntrustedBounds& bounds,
                    PropertyStore& store, const char* what, PropertyStore::TextDigest& read)
{
    if (!PlayerFileExists(folder, name))
        return false;
    AsPlayerFile(store, bounds);
    if (!store.LoadFile(folder, name, kPlayerFileMode, &read))
    {
        MarkPlayerFileToKeep(folder, name, what, ProfileFolder::KeepReason::kNotReadWhole);
        return false;
    }
    return true;
}

bool JudgePlayerFile(const ProfileFolder& folder, const std::string& name,
                     const PropertyStore::UntrustedBounds& bounds, const char* what,
                     const PropertyStore::TextDigest& read, PropertyStore& written)
{
    AsPlayerFile(written, bounds);
    if (written.WrittenDigest() == read)
        return true;
    const PropertyStore::TextPlace place = PlaceOfDifference(folder, name, bounds, written);
    LogPrintf("The %s '%s' is not as the game writes it from line %zu, column %zu on; the file is kept whole at its "
              "next write.\n",
              what, folder.PathOf(GetStorageFileName(name, kPlayerFileMode)).c_str(), place.line, place.column);
    MarkPlayerFileToKeep(folder, name, what, ProfileFolder::KeepReason::kNotAsWritten);
    return false;
}

ProfileFolder::CheckStored PlayerFileCheck(const PropertyStore::UntrustedBounds& bounds, TakeAndRender take)
{
    return [bounds, take = std::move(take)](const std::string& stored) {
        return IsRenderedAsStored(stored, bounds, &take);
    };
}

ProfileFolder::CheckStored SavedGameFormCheck(const PropertyStore::UntrustedBounds& bounds)
{
    return [bounds](const std::string& stored) { return IsRenderedAsStored(stored, bounds, nullptr); };
}

bool SavePlayerFile(const ProfileFolder& folder, const std::string& name, const PropertyStore::UntrustedBounds& bounds,
                    PropertyStore& store, const ProfileFolder::CheckStored& check)
{
    AsPlayerFile(store, bounds);
    return store.Save(folder, name, check);
}

bool MarkPlayerFileToKeep(const ProfileFolder& folder, const std::string& name, const char* what,
                          ProfileFolder::KeepReason reason)
{
    return folder.MarkToKeep(GetStorageFileName(name, kPlayerFileMode), what, reason);
}

bool IsOfVersion(const PropertyNode* node, const std::string& version)
{
    return node && node->GetValue("version") && node->GetString("version") == version;
}

} // namespace Ov2
