#pragma once
// A named, shareable asset loaded from a data file: the common base of
// images, masks, fonts, sounds, streams, particle files and scripts.

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/ToStringable.h"
#include "engine/script/ObjectFactory.h"

#include <memory>
#include <string>

namespace Ov2 {

class LuaState;
class LuaVar;
class PropertyNode;
class ResourceManager;

// Load error codes of a resource.
enum ResourceLoadError : int {
    kResourceErrorNone = -1,
    kResourceErrorUnspecified = 0,
    kResourceErrorOutOfMemory = 1,
    kResourceErrorPrerequisites = 2,
    kResourceErrorFileNotFound = 3,
    kResourceErrorEmptyFileName = 4,
    kResourceErrorInvalidFormat = 5,
    kResourceErrorSubResource = 6,
    kResourceErrorTooBig = 7,
};

// "None." for -1, ..., "Unknown." for a code without a text.
const char* GetResourceErrorText(int code);

class ResourceObject : public BaseObject, public ToStringable {
public:
    // A non-empty name becomes the file through the resource key.
    explicit ResourceObject(const std::string& fileName = std::string());
    ~ResourceObject() override;

    // "file" and "archive" ("file", "zip", "encryptfile", "encryptzip";
    // any other text keeps the mode). A null node does nothing.
    virtual void SetupFromProperties(const PropertyNode* node);
    virtual void SetupFromLua(const LuaVar& table);
    // Called when the resource's section is queued for loading.
    virtual void Prepare(ResourceManager& manager);
    // Loads the data, records success or the error and marks the resource
    // loaded in every case. Runs under the manager's member lock, on the
    // loader thread or on the thread that looks the resource up.
    virtual void Load(ResourceManager& manager) = 0;
    virtual std::shared_ptr<ResourceObject> GetShared() = 0;
    // Subclasses release their data first, then call this: it wakes the
    // loader of the manager that loaded the resource, clears the error and
    // the loaded flag.
    virtual void Unload();
    virtual bool SameFile(const ResourceObject& other) const;
    // "\"file\"", then " Loaded." and " Error: <text> [<code>]" as they apply.
    virtual std::string Describe() const;
    virtual void MarkLoaded();
    virtual void SetError(int code);

    std::string ToString() const override;

    const std::string& GetFile() const { return m_File; }
    void SetFile(const std::string& fileName);
    bool IsLoaded() const { return m_Loaded; }
    int GetError() const { return m_Error; }
    int GetSize() const { return m_Size; }
    void SetSize(int size) { m_Size = size; }
    int GetStorageMode() const { return m_StorageMode; }
    void SetStorageMode(int mode) { m_StorageMode = mode; }

    // The manager that prepared or loaded the resource (held weakly); set by
    // the manager before it calls Prepare or Load.
    void SetManager(const std::weak_ptr<ResourceManager>& manager) { m_Manager = manager; }

private:
    std::string m_File;
    bool m_Loaded = false;
    int m_Error = kResourceErrorNone;
    int m_Size = 1;
    int m_StorageMode = 1;
    std::weak_ptr<ResourceManager> m_Manager;
};

// A script file declared as a resource; it counts as loaded from the start.
class ResourceScript : public ResourceObject {
public:
    explicit ResourceScript(const std::weak_ptr<LuaState>& state = std::weak_ptr<LuaState>());

    // The base keys and "reloadable".
    void SetupFromProperties(const PropertyNode* node) override;
    void SetupFromLua(const LuaVar& table) override;
    void Load(ResourceManager& manager) override;
    std::shared_ptr<ResourceObject> GetShared() override;

    bool IsReloadable() const { return m_Reloadable; }

    // Makes scripts bound to one Lua state (held weakly).
    class _Factory : public SharedFactory {
    public:
        explicit _Factory(const std::weak_ptr<LuaState>& state) : m_State(state) {}
        std::shared_ptr<BaseObject> CreateFromLua(const LuaVar& table) override;
        std::shared_ptr<BaseObject> CreateFromProperties(const PropertyPtr& property) override;

    private:
        std::weak_ptr<LuaState> m_State;
    };

private:
    std::weak_ptr<LuaState> m_State;
    bool m_Reloadable = true;
};

} // namespace Ov2
