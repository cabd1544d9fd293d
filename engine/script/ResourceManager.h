#pragma once
// Owns the resource sections, reads the resource declaration files, loads
// queued sections on a background thread one item at a time, reports the
// loading progress and answers lookups, loading an item at once on the
// calling thread when it is asked for before the loader reached it.
//
// Threads and locks: the loader thread takes its own thread lock, then the
// member lock, for each round (one item). Everything else takes the member
// lock alone; it is recursive, so operations that call each other take it
// again. A resource's Load therefore never runs on two threads at once, and
// a lookup waits while the loader finishes its current item. Code holding a
// lock of another subsystem that a resource's Load takes must not call in
// here.

#include "engine/core/base/Lock.h"
#include "engine/core/base/MessageSender.h"
#include "engine/core/base/OvVector.h"
#include "engine/core/base/Thread.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace Ov2 {

class Font;
class Image;
class Loader;
class Mask;
class LuaState;
class ObjectFactory;
class ParticleLibrary;
class PropertyNode;
class ResourceObject;
class ResourceSection;
class Sound;

class ResourceManager : public OvThread,
                        public iMessageListener,
                        public std::enable_shared_from_this<ResourceManager> {
public:
    using SectionMap = std::unordered_map<std::string, std::shared_ptr<ResourceSection>>;

    // Makes the manager and starts its loader, which idles until a section is
    // queued. With a Lua state, "clearLoadProgress", "startLoading" and
    // "waitingFor" are put into the table "ovx"; they hold the manager
    // weakly. Declaration files are read through the object factory.
    static std::shared_ptr<ResourceManager> Create(const std::shared_ptr<LuaState>& lua,
                                                   const std::shared_ptr<ObjectFactory>& factory);
    // Stops the loader (see StopThread).
    ~ResourceManager() override;

    void AddDeclarationFile(const std::string& fileName) { m_DeclarationFiles.PushBack(fileName); }
    const OvVector<std::string>& GetDeclarationFiles() const { return m_DeclarationFiles; }
    // Adds the sections of every declaration file ("Sections" lists), a later
    // section replacing an earlier one of the same name.
    virtual void ReadDeclarations();

    // Replaces a section of the same name.
    void AddSection(const std::shared_ptr<ResourceSection>& section);
    std::shared_ptr<ResourceSection> FindSection(const std::string& name);

    // Queues a section for the loader: true while it is loading (also when it
    // was queued before), false when it is loaded or on demand, and false,
    // with a log line, for an unknown name.
    bool startLoading(const std::string& name);
    // True when the loader runs and no queued section is left.
    bool IsLoadingDone();
    // Returns when every queued section is loaded, polling every 10 ms. When
    // no loader thread runs, the queued items are loaded on this thread.
    void WaitForLoading();
    // Forgets the queue and the progress counters; sections still queued
    // are no longer loaded in the background.
    void clearLoadProgress();
    // Loaded size over queued size since the last clear, from 0 to 1; 1
    // when nothing is queued.
    float GetLoadProgress();

    // The loaded resource; an item that is not loaded yet is loaded now, on
    // the calling thread. Empty for unknown names and for failed loads.
    std::shared_ptr<ResourceObject> GetResource(const std::string& section, const std::string& item);
    // An item of that name in any section (the last found in map order
    // wins), else "section:item".
    std::shared_ptr<ResourceObject> GetResourceByName(const std::string& name);
    template <class T>
    std::shared_ptr<T> GetResourceAs(const std::string& section, const std::string& item)
    {
        return std::dynamic_pointer_cast<T>(GetResource(section, item));
    }
    template <class T>
    std::shared_ptr<T> GetResourceByNameAs(const std::string& name)
    {
        return std::dynamic_pointer_cast<T>(GetResourceByName(name));
    }

    // Typed lookups: GetResourceByName or GetResource, then the resource
    // class's view; empty when missing or of another class. The resource
    // classes live above this library, so these are defined beside them
    // (images and masks in engine/render) and can be called only from there up.
    // The image of the image resource of that name.
    std::shared_ptr<Image> GetImage(const std::string& name);
    std::shared_ptr<Image> GetSectionImage(const std::string& section, const std::string& item);
    std::shared_ptr<Mask> GetMask(const std::string& section, const std::string& item);

    // The particle library of a "Particle" resource; empty as GetResource
    // is. Defined in the rendering library with the particle resource.
    std::shared_ptr<ParticleLibrary> GetParticleLibrary(const std::string& section, const std::string& item);
    // The font of a "Font" resource by name or by section and item; defined
    // in the GUI library with the font resource.
    std::shared_ptr<Font> GetFont(const std::string& name);
    std::shared_ptr<Font> GetSectionFont(const std::string& section, const std::string& item);
    // The sound of a sound resource; defined in the sound library with it.
    std::shared_ptr<Sound> GetSound(const std::string& section, const std::string& item);
    // Loads a resource that code made and no section lists, as a listed one
    // is loaded: under the member lock, for it may share its decoder with a
    // listed resource that the loader thread is loading.
    void LoadUnlisted(ResourceObject& resource);
    // Whether the section exists and holds the item; loads nothing.
    bool HasResource(const std::string& section, const std::string& item);

    // Takes the section out of the queue and unloads its loaded items.
    void UnloadSectionItems(const std::string& section);
    // Takes the section out of the queue, unloads its items when asked and
    // forgets the section.
    void UnloadSection(const std::string& section, bool unloadItems);
    // Unloads one loaded item. The item's name comes first, then its section.
    void UnloadResource(const std::string& item, const std::string& section);

    // The live decoder of the same source when one is registered, else the
    // given one, which is registered (weakly).
    std::shared_ptr<Loader> RegisterLoader(const std::shared_ptr<Loader>& loader);

    // Asks the loader to stop after its current item and joins it. Lookups
    // keep working afterwards, loading on the calling thread.
    void StopThread();

    // Ends the loader's idle pause. Never takes the thread's lock, so it is
    // safe while holding the member lock.
    void Wake() override;
    void OnMessage(const Message& message) override;

protected:
    explicit ResourceManager(const std::shared_ptr<ObjectFactory>& factory);

    // The loader: one item per round.
    int Run() override;
    // The pause after a round without work (10 ms).
    virtual void SetIdle();

private:
    void BindScriptFunctions(const std::shared_ptr<LuaState>& lua);
    // Retires finished sections from the queue (their size counts as done)
    // and returns the first unfinished one. Under the member lock.
    std::shared_ptr<ResourceSection> NextWaitingSection();
    // Loads the next queued item on this thread; false when none is left.
    bool LoadNextItem();
    void LoadItem(ResourceObject& item);
    // Under the member lock.
    void RemoveFromQueue(const std::string& section);
    std::shared_ptr<ResourceObject> GetResourceLocked(const ResourceSection& section, const std::string& item);

    std::shared_ptr<ObjectFactory> m_Factory;
    SectionMap m_Sections;
    OvVector<std::string> m_DeclarationFiles;
    OvVector<std::string> m_Waiting;
    OvVector<std::weak_ptr<Loader>> m_Loaders;
    int m_Total = 0;
    int m_Done = 0;
    std::unique_ptr<Mutex> m_MemberAccessMutex;
};

} // namespace Ov2
