/*
 * Gives every resource its shared state: a file key, a storage mode, an error code and a loaded
 * flag, set from a property node or a Lua table. The manager drives that state: it hands each
 * resource a weak pointer to itself, calls Load, and on a thrown failure uses SetError and
 * MarkLoaded; Unload clears both the flag and the error and wakes the manager's loader. A
 * ResourceScript counts as loaded from construction, and its factory gives every script it makes
 * the factory's Lua state.
 */
#include "engine/script/ResourceObject.h"

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/Storage.h"
#include "engine/core/base/StringUtils.h"
#include "engine/script/LuaVar.h"
#include "engine/script/Property.h"
#include "engine/script/ResourceManager.h"

namespace Ov2 {

const char* GetResourceErrorText(int code)
{
    switch (code) {
    case kResourceErrorNone: return "None.";
    case kResourceErrorUnspecified: return "Unspecified.";
    case kResourceErrorOutOfMemory: return "Out of memory.";
    case kResourceErrorPrerequisites: return "Prerequisites not fulfilled.";
    case kResourceErrorFileNotFound: return "File not found.";
    case kResourceErrorEmptyFileName: return "Filename is empty.";
    case kResourceErrorInvalidFormat: return "Invalid format.";
    case kResourceErrorSubResource: return "A sub-resource didn't load.";
    case kResourceErrorTooBig: return "The file or the dimensions is too big.";
    // Any code outside the listed ones gives "Unknown.".
    default: return "Unknown.";
    }
}

ResourceObject::ResourceObject(const std::string& fileName)
{
    // An empty name leaves m_File empty, so SameFile is false for this resource.
    if (!fileName.empty())
        SetFile(fileName);
}

ResourceObject::~ResourceObject() = default;

void ResourceObject::SetFile(const std::string& fileName)
{
    // The key, not the raw name, is stored, so SameFile compares keys.
    m_File = MakeResourceKey(fileName);
}

void ResourceObject::SetupFromProperties(const PropertyNode* node)
{
    if (!node)
        return;
    // Keys absent from the node leave the current values.
    if (node->HasChild("file"))
        SetFile(node->GetString("file"));
    if (node->HasChild("archive"))
        StorageModeFromName(node->GetString("archive"), m_StorageMode);
}

void ResourceObject::SetupFromLua(const LuaVar& table)
{
    std::string text;
    if (table.GetString("file", text))
        SetFile(text);
    if (table.GetString("archive", text))
        StorageModeFromName(text, m_StorageMode);
}

void ResourceObject::Prepare(ResourceManager&) {}

void ResourceObject::Unload()
{
    if (std::shared_ptr<ResourceManager> manager = m_Manager.lock())
        manager->Wake();
    m_Error = kResourceErrorNone;
    m_Loaded = false;
}

bool ResourceObject::SameFile(const ResourceObject& other) const
{
    // Two resources without a file never count as the same file.
    return !m_File.empty() && m_File == other.m_File;
}

std::string ResourceObject::Describe() const
{
    std::string text = "\"" + m_File + "\"";
    if (m_Loaded)
        text += " Loaded.";
    if (m_Error != kResourceErrorNone)
        text += StringFormat(" Error: %s [%d]", GetResourceErrorText(m_Error), m_Error);
    return text;
}

void ResourceObject::MarkLoaded()
{
    m_Loaded = true;
}

void ResourceObject::SetError(int code)
{
    m_Error = code;
}

std::string ResourceObject::ToString() const
{
    return ToStringable::ToString() + Describe();
}

ResourceScript::ResourceScript(const std::weak_ptr<LuaState>& state) : m_State(state)
{
    // A script needs no decoding, so it is loaded from construction and never held in the loader's
    // queue.
    MarkLoaded();
}

void ResourceScript::SetupFromProperties(const PropertyNode* node)
{
    ResourceObject::SetupFromProperties(node);
    if (node && node->HasChild("reloadable"))
        m_Reloadable = node->GetBool("reloadable");
}

void ResourceScript::SetupFromLua(const LuaVar& table)
{
    ResourceObject::SetupFromLua(table);
    const LuaVar reloadable = table.Get("reloadable");
    // An absent key keeps the current value; any other value is read leniently as a boolean.
    if (!reloadable.IsNil())
        m_Reloadable = reloadable.ToBoolLenient();
}

void ResourceScript::Load(ResourceManager&)
{
    MarkLoaded();
}

std::shared_ptr<ResourceObject> ResourceScript::GetShared()
{
    // shared_from_this here comes from the script's base and is cast to the resource type.
    return std::static_pointer_cast<ResourceObject>(shared_from_this());
}

std::shared_ptr<BaseObject> ResourceScript::_Factory::CreateFromLua(const LuaVar& table)
{
    auto script = std::make_shared<ResourceScript>(m_State);
    script->SetupFromLua(table);
    return script;
}

std::shared_ptr<BaseObject> ResourceScript::_Factory::CreateFromProperties(const PropertyPtr& property)
{
    auto script = std::make_shared<ResourceScript>(m_State);
    // The cast yields null for a property that is not a node, which SetupFromProperties ignores.
    script->SetupFromProperties(dynamic_cast<const PropertyNode*>(property.get()));
    return script;
}

} // namespace Ov2
