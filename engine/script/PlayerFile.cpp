#include "engine/script/PlayerFile.h"

#include "engine/core/base/Cipher.h"
#include "engine/core/base/ProfileFolder.h"
#include "engine/platform/Log.h"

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

} // namespace

bool PlayerFileExists(const ProfileFolder& folder, const std::string& name)
{
    return folder.HasFile(GetStorageFileName(name, kPlayerFileMode));
}

bool ReadPlayerFile(const ProfileFolder& folder, const std::string& name, const PropertyStore::UntrustedBounds& bounds,
                    PropertyStore& store, const char* what)
{
    if (!PlayerFileExists(folder, name))
        return false;
    AsPlayerFile(store, bounds);
    std::optional<PropertyStore::TextPlace> rewritten;
    if (!store.LoadFile(folder, name, kPlayerFileMode, &rewritten))
    {
        MarkPlayerFileToKeep(folder, name, what, ProfileFolder::KeepReason::kNotReadWhole);
        return false;
    }
    if (rewritten)
    {
        LogPrintf("The %s '%s' is not as the game writes it from line %zu, column %zu on; the file is kept whole at "
                  "its next write.\n",
                  what, folder.PathOf(GetStorageFileName(name, kPlayerFileMode)).c_str(), rewritten->line,
                  rewritten->column);
        MarkPlayerFileToKeep(folder, name, what, ProfileFolder::KeepReason::kNotAsWritten);
    }
    return true;
}

ProfileFolder::CheckStored PlayerFileCheck(const PropertyStore::UntrustedBounds& bounds)
{
    return [bounds](const std::string& stored) {
        std::string text = stored;
        if (!text.empty())
            CipherBuffer(&text[0], text.size());
        PropertyStore store;
        AsPlayerFile(store, bounds);
        std::optional<PropertyStore::TextPlace> rewritten;
        return PropertyStore::LoadText(store, std::move(text), &rewritten) && !rewritten;
    };
}

bool SavePlayerFile(const ProfileFolder& folder, const std::string& name, const PropertyStore::UntrustedBounds& bounds,
                    PropertyStore& store)
{
    AsPlayerFile(store, bounds);
    return store.Save(folder, name, PlayerFileCheck(bounds));
}

bool MarkPlayerFileToKeep(const ProfileFolder& folder, const std::string& name, const char* what,
                          ProfileFolder::KeepReason reason)
{
    return folder.MarkToKeep(GetStorageFileName(name, kPlayerFileMode), what, reason);
}

namespace {

// The type of a value as a file reads it back: an untyped one written as an
// element is read as a "String".
const std::string& ReadBackType(const AbstractProperty& property)
{
    static const std::string kString = "String";
    return property.IsValue() && property.GetType().empty() ? kString : property.GetType();
}

} // namespace

size_t CountNotWrittenBack(const AbstractProperty& read, const AbstractProperty* written,
                           const AbstractProperty* entries)
{
    if (!written || written->GetKind() != read.GetKind() || written->GetId() != read.GetId() ||
        ReadBackType(*written) != ReadBackType(read))
        return 1;
    if (read.IsValue() || read.IsComment())
        return static_cast<const PropertyValue&>(read).GetString() ==
                       static_cast<const PropertyValue&>(*written).GetString()
                   ? 0
                   : 1;
    if (&read == entries)
        return 0;
    size_t count = 0;
    if (read.IsVector())
    {
        const PropertyList& elements = static_cast<const PropertyVector&>(read).GetElements();
        const PropertyList& writtenElements = static_cast<const PropertyVector&>(*written).GetElements();
        for (int i = 0; i < elements.Size(); ++i)
            if (elements[i])
                count += CountNotWrittenBack(*elements[i], i < writtenElements.Size() ? writtenElements[i].get() : nullptr,
                                             entries);
        return count;
    }
    const auto& writtenNode = static_cast<const PropertyNode&>(*written);
    for (const PropertyPtr& child : static_cast<const PropertyNode&>(read).GetIndexedChildren())
        count += CountNotWrittenBack(*child, writtenNode.GetChild(child->GetId()).get(), entries);
    return count;
}

void NoteReadInPart(const ProfileFolder& folder, const std::string& name, const char* what, size_t leftOut)
{
    if (!leftOut)
        return;
    LogPrintf("Left out %zu parts of the %s '%s' that the game does not take; the file is kept whole at its next "
              "write.\n",
              leftOut, what, folder.PathOf(GetStorageFileName(name, kPlayerFileMode)).c_str());
    MarkPlayerFileToKeep(folder, name, what, ProfileFolder::KeepReason::kNotAsWritten);
}

PlayerFileReading::PlayerFileReading(const PropertyStore& written, PropertyVector& writtenEntries,
                                     const PropertyStore::UntrustedBounds& bounds)
    : m_Written(written), m_Entries(writtenEntries), m_Budget(written, writtenEntries, bounds)
{
}

bool PlayerFileReading::Take(const PropertyPtr& written)
{
    if (!m_Budget.Take(*written))
    {
        ++m_LeftOut;
        return false;
    }
    m_Entries.Add(written);
    return true;
}

size_t PlayerFileReading::Finish(const PropertyStore& read, const PropertyVector* readEntries,
                                 const ProfileFolder& folder, const std::string& name, const char* what)
{
    m_LeftOut += CountNotWrittenBack(read, &m_Written, readEntries);
    NoteReadInPart(folder, name, what, m_LeftOut);
    return m_LeftOut;
}

bool IsOfVersion(const PropertyNode* node, const std::string& version)
{
    return node && node->GetValue("version") && node->GetString("version") == version;
}

} // namespace Ov2
