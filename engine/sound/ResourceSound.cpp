/*
 * Holds resources that load a sound sample or set up a streamed sound from a file in its storage
 * mode, with volume, pan and pitch read from properties or Lua. Load always ends in MarkLoaded,
 * whether or not the file was found, so a section does not wait forever on a missing file.
 * SoundStream keeps a lazily opened library stream handle and a channel; Play opens the stream,
 * Stop keeps it open, and the destructor closes it. The resource manager's GetSound is defined
 * here and unwraps a sound resource into its Sound.
 */
#include "engine/sound/ResourceSound.h"

#include "engine/sound/Sound.h"
#include "engine/sound/SoundLibrary.h"
#include "engine/script/LuaVar.h"
#include "engine/script/Property.h"
#include "engine/script/PropertyStore.h"
#include "engine/script/ResourceManager.h"

#include <algorithm>
#include <iomanip>
#include <locale>
#include <sstream>

namespace Ov2 {

namespace {

// One decimal in the "C" form, whatever the locale.
std::string OneDecimal(float value)
{
    // Imbuing the classic locale makes the decimal point always '.', so 1 prints as "1.0" and 0.3
    // as "0.3" whatever the user's locale.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(1) << value;
    return text.str();
}

// Leaves out unchanged when the key is absent, so the member defaults survive.
void ReadFloat(const PropertyNode& node, const char* key, float& out)
{
    if (const auto value = node.GetValue(key))
        out = value->GetFloat();
}

} // namespace

// ---- ResourceSound ----

ResourceSound::ResourceSound() = default;
ResourceSound::~ResourceSound() = default;

void ResourceSound::SetupFromProperties(const PropertyNode* node)
{
    // The base runs first so that the file and storage mode are set. For a null node it does
    // nothing, and the early return follows.
    ResourceObject::SetupFromProperties(node);
    if (!node)
        return;
    ReadFloat(*node, "volume", m_Volume);
    ReadFloat(*node, "panning", m_Panning);
    ReadFloat(*node, "pitch", m_Pitch);
}

void ResourceSound::SetupFromLua(const LuaVar& table)
{
    ResourceObject::SetupFromLua(table);
    table.GetFloat("volume", m_Volume);
    table.GetFloat("panning", m_Panning);
    table.GetFloat("pitch", m_Pitch);
}

void ResourceSound::Load(ResourceManager&)
{
    // A new Sound is made on every Load with the current defaults, replacing any earlier one. The
    // existence check comes first so that a missing file gives error 3 rather than 0. With sound
    // off, Sound::Load returns 0, so no error is set.
    m_Sound = std::make_shared<Sound>(m_Volume, m_Panning, m_Pitch);
    // Files in the data archive or enciphered exist as their storage mode
    // finds them.
    if (!SoundFileExists(GetFile(), GetStorageMode()))
        SetError(kResourceErrorFileNotFound);
    else if (m_Sound->Load(GetFile(), GetStorageMode()) < 0)
        SetError(kResourceErrorUnspecified);
    // Marks the resource loaded in both the error and success cases, so
    // ResourceSection::FirstUnloadedItem moves past it.
    MarkLoaded();
}

std::shared_ptr<ResourceObject> ResourceSound::GetShared()
{
    // The static cast is sound because the object is a ResourceSound.
    return std::static_pointer_cast<ResourceSound>(shared_from_this());
}

void ResourceSound::Unload()
{
    ResourceObject::Unload();
    m_Sound.reset();
}

std::string ResourceSound::ToString() const
{
    // The sample length in milliseconds when a sound exists, else "NULL".
    const std::string object = m_Sound ? std::to_string(m_Sound->GetLength()) + " ms" : std::string("NULL");
    return ResourceObject::ToString() + " Object: " + object + "; Volume: " + OneDecimal(m_Volume) + "; ";
}

// ---- SoundStream ----

SoundStream::~SoundStream()
{
    // A handle above 0 means the stream was opened. It is closed only while sound is enabled.
    if (m_Stream > 0 && IsSoundEnabled())
        SoundLibrary().CloseStream(m_Stream);
}

void SoundStream::SetFileName(const std::string& fileName, int storageMode)
{
    m_FileName = fileName;
    m_StorageMode = storageMode;
}

void SoundStream::ReadSyncPoints(const std::string& fileName)
{
    m_SyncPointsFile = fileName;
    // The list is cleared first, so an unreadable file leaves no sync points, while the file name
    // is still recorded.
    m_SyncPoints.Clear();
    PropertyStore store;
    if (!store.LoadFile(fileName, 0))
        return;
    const std::shared_ptr<PropertyVector> points = store.GetVector("SyncPoints");
    if (!points)
        return;
    for (int i = 0; i < points->GetCount(); ++i) {
        const std::shared_ptr<PropertyNode> point = points->GetNode(i);
        // Elements without a "value" child are skipped, so the list keeps the file order of the
        // rest.
        if (point && point->HasChild("value"))
            m_SyncPoints.PushBack(static_cast<unsigned int>(point->GetValue("value")->GetInt()));
    }
}

int SoundStream::Play(bool looped)
{
    if (!IsSoundEnabled())
        return -1;
    iSoundLibrary& library = SoundLibrary();
    // The stream is opened on the first Play and stays open after Stop, so later plays reuse the
    // handle. A failed open leaves it at 0 or below, and the next Play tries again.
    if (m_Stream <= 0)
        m_Stream = OpenStreamFile(m_FileName, m_StorageMode);
    if (m_Stream <= 0)
        return -1;
    // The loop flag is set on every Play, so each call chooses looping afresh.
    library.SetStreamLoop(m_Stream, looped);
    m_Channel = library.PlayStream(m_Stream);
    // Volume and pan are applied only after a channel was obtained, using the same 0..255
    // conversions as Sound.
    if (m_Channel >= 0) {
        library.SetVolume(m_Channel, LibraryVolume(m_Volume));
        library.SetPan(m_Channel, LibraryPan(m_Pan));
    }
    return m_Channel;
}

void SoundStream::Stop()
{
    if (m_Stream > 0 && IsSoundEnabled())
        SoundLibrary().StopStream(m_Stream);
    // The channel is reset even when sound is off, so IsPlaying reports false afterwards.
    m_Channel = -1;
}

bool SoundStream::IsPlaying() const
{
    // The order of the tests means the library is asked only for a real channel while sound is on.
    return m_Channel >= 0 && IsSoundEnabled() && SoundLibrary().IsPlaying(m_Channel);
}

int SoundStream::GetPosition() const
{
    return IsPlaying() ? SoundLibrary().GetStreamPositionMs(m_Stream) : 0;
}

int SoundStream::GetLength() const
{
    return m_Stream > 0 && IsSoundEnabled() ? SoundLibrary().GetStreamLengthMs(m_Stream) : 0;
}

// ---- ResourceStream ----

ResourceStream::ResourceStream() = default;
ResourceStream::~ResourceStream() = default;

void ResourceStream::SetupFromProperties(const PropertyNode* node)
{
    ResourceObject::SetupFromProperties(node);
    if (!node)
        return;
    // syncpointsfile is read only when present, and the float keys keep their defaults when
    // absent.
    if (node->HasChild("syncpointsfile"))
        m_SyncPointsFile = node->GetString("syncpointsfile");
    ReadFloat(*node, "volume", m_Volume);
    ReadFloat(*node, "panning", m_Panning);
}

void ResourceStream::SetupFromLua(const LuaVar& table)
{
    ResourceObject::SetupFromLua(table);
    table.GetString("syncpointsfile|syncpointsFile", m_SyncPointsFile);
    table.GetFloat("volume", m_Volume);
    table.GetFloat("panning", m_Panning);
}

void ResourceStream::Load(ResourceManager&)
{
    // The stream object is made even for a missing file, so GetStream is non-null after Load.
    // Nothing is opened until Play.
    m_Stream = std::make_shared<SoundStream>();
    if (SoundFileExists(GetFile(), GetStorageMode())) {
        m_Stream->SetFileName(GetFile(), GetStorageMode());
        m_Stream->SetVolume(m_Volume);
        m_Stream->SetPan(m_Panning);
        // The sync-points file is checked with mode 0, as a plain file on disk. When it is
        // missing, no sync points are read and no error is set.
        if (!m_SyncPointsFile.empty() && SoundFileExists(m_SyncPointsFile, 0))
            m_Stream->ReadSyncPoints(m_SyncPointsFile);
    } else {
        SetError(kResourceErrorFileNotFound);
    }
    MarkLoaded();
}

std::shared_ptr<ResourceObject> ResourceStream::GetShared()
{
    return std::static_pointer_cast<ResourceStream>(shared_from_this());
}

void ResourceStream::Unload()
{
    ResourceObject::Unload();
    m_Stream.reset();
}

std::string ResourceStream::ToString() const
{
    return ResourceObject::ToString() + " Object: " + (m_Stream ? "not 0" : "NULL") + "; SyncPoints: \"" +
           m_SyncPointsFile + "\"";
}

// Declared with the resource manager; defined here, beside the class it returns.
std::shared_ptr<Sound> ResourceManager::GetSound(const std::string& section, const std::string& item)
{
    // Returns an empty pointer when no sound resource comes back for the section and item.
    const std::shared_ptr<ResourceSound> resource = GetResourceAs<ResourceSound>(section, item);
    return resource ? resource->GetSound() : nullptr;
}

} // namespace Ov2
