/*
 * Implements the resource manager: sections come from declaration files or from AddSection into a
 * map keyed by name, startLoading queues a section's name and adds its total size, and each round
 * of the loader thread's Run loads one unloaded item of the first unfinished queued section.
 * Lookups take the same member lock, so an item asked for before the loader reaches it is loaded
 * on the caller's thread through LoadItem, which also turns thrown exceptions into error codes.
 * Progress is m_Done, the sizes of sections retired from the queue, plus the loaded sizes of still
 * queued ones, over m_Total. Decoders given to RegisterLoader are held weakly and pruned by the
 * loader in rounds without work.
 */
#include "engine/script/ResourceManager.h"

#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaWrapper.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/PropertyStore.h"
#include "engine/script/ResourceLoader.h"
#include "engine/script/ResourceObject.h"
#include "engine/script/ResourceSection.h"

#include <exception>
#include <new>

namespace Ov2 {

namespace {

// Pause of the loader after a round that found no work; Wake sets the pause back to 0, so queuing
// a section ends it early.
constexpr int kIdleMilliseconds = 10;
// Poll interval of WaitForLoading while the loader thread does the loading.
constexpr uint32_t kWaitPollMilliseconds = 10;
// Upper bound StopThread waits for the loader to end.
constexpr uint64_t kStopWaitMilliseconds = 100;

} // namespace

std::shared_ptr<ResourceManager> ResourceManager::Create(const std::shared_ptr<LuaState>& lua,
                                                         const std::shared_ptr<ObjectFactory>& factory)
{
    // The constructor is protected, so make_shared cannot reach it; the pointer goes straight into
    // a shared_ptr, which shared_from_this in BindScriptFunctions needs.
    std::shared_ptr<ResourceManager> manager(new ResourceManager(factory));
    // Started before anything is queued; Run idles until a section is queued and Wake is called.
    manager->Start();
    if (lua)
        manager->BindScriptFunctions(lua);
    return manager;
}

ResourceManager::ResourceManager(const std::shared_ptr<ObjectFactory>& factory)
    : m_Factory(factory), m_MemberAccessMutex(Mutex::Create("Ov2::ResourceManager::m_MemberAccessMutex"))
{
}

ResourceManager::~ResourceManager()
{
    StopThread();
}

void ResourceManager::BindScriptFunctions(const std::shared_ptr<LuaState>& lua)
{
    // Held weakly so the Lua closures do not keep the manager alive; once it is gone they do
    // nothing or return false.
    const std::weak_ptr<ResourceManager> weak = shared_from_this();
    const LuaTableEntry ovx = lua->Global("ovx");
    ovx["clearLoadProgress"].SetFunction(std::function<void()>([weak]() {
        if (std::shared_ptr<ResourceManager> manager = weak.lock())
            manager->clearLoadProgress();
    }));
    // One function serves both script names: it queues the section and returns true while it is
    // still loading, so a script can call it repeatedly until it turns false.
    const std::function<bool(const std::string&)> queue = [weak](const std::string& name) {
        std::shared_ptr<ResourceManager> manager = weak.lock();
        return manager && manager->startLoading(name);
    };
    ovx["startLoading"].SetFunction(queue);
    ovx["waitingFor"].SetFunction(queue);
}

void ResourceManager::ReadDeclarations()
{
    OvVector<std::shared_ptr<PropertyStore>> stores;
    {
        // The lock is held over reading the files and making the sections; AddSection takes the
        // recursive lock again.
        ScopedLock lock(*m_MemberAccessMutex);
        for (const std::string& file : m_DeclarationFiles) {
            auto store = std::make_shared<PropertyStore>(file);
            store->SetCondenseWhiteSpace(false);
            store->Load();
            stores.PushBack(store);
        }
        // Without a factory the files are read but no section is made.
        if (!m_Factory)
            return;
        for (const std::shared_ptr<PropertyStore>& store : stores) {
            std::shared_ptr<PropertyVector> sections = store->GetVector("Sections");
            if (!sections)
                continue;
            for (const PropertyPtr& element : sections->GetElements()) {
                // Elements the factory does not turn into a ResourceSection are skipped without a
                // log line.
                auto section = std::dynamic_pointer_cast<ResourceSection>(m_Factory->CreateShared(element));
                if (section)
                    AddSection(section);
            }
        }
    }
}

void ResourceManager::AddSection(const std::shared_ptr<ResourceSection>& section)
{
    if (!section)
        return;
    ScopedLock lock(*m_MemberAccessMutex);
    // operator[] inserts an empty pointer for a new name, so a non-empty entry means the name was
    // already there; adding "ui" twice logs once and keeps the second.
    std::shared_ptr<ResourceSection>& entry = m_Sections[section->GetName()];
    if (entry)
        LogPrintf("Resource section \"%s\" is defined again; the later one replaces the earlier\n",
                  section->GetName().c_str());
    entry = section;
}

std::shared_ptr<ResourceSection> ResourceManager::FindSection(const std::string& name)
{
    ScopedLock lock(*m_MemberAccessMutex);
    auto found = m_Sections.find(name);
    return found == m_Sections.end() ? nullptr : found->second;
}

bool ResourceManager::startLoading(const std::string& name)
{
    ScopedLock lock(*m_MemberAccessMutex);
    // FindSection takes the recursive lock again.
    std::shared_ptr<ResourceSection> section = FindSection(name);
    if (!section) {
        // Callers wait while this is true, so an unknown name must end the wait.
        LogPrintf("Resource section not found: %s\n", name.c_str());
        return false;
    }
    // A loaded section is not queued, so its size never enters m_Total and the caller's wait ends
    // at once.
    if (section->IsLoaded())
        return false;
    // A repeated call for a queued name changes nothing and returns true, so polling from a script
    // does not add the size twice.
    if (m_Waiting.Find(name) == m_Waiting.end()) {
        // Lets each item prepare, for example registering its decoder with RegisterLoader, before
        // the loader reaches it.
        section->PrepareAll(*this);
        // Safe under the member lock since Wake takes no thread lock; the loader sees the new name
        // once this lock is released.
        Wake();
        m_Waiting.PushBack(name);
        m_Total += section->TotalSize();
    }
    return true;
}

std::shared_ptr<ResourceSection> ResourceManager::NextWaitingSection()
{
    ScopedLock lock(*m_MemberAccessMutex);
    // The index only advances past a kept name; an erase shifts the next name into slot i.
    for (int i = 0; i < m_Waiting.Size();) {
        auto found = m_Sections.find(m_Waiting[i]);
        // A name whose section no longer exists is dropped without counting toward m_Done.
        if (found == m_Sections.end()) {
            m_Waiting.Erase(m_Waiting.begin() + i);
        } else if (found->second->IsLoaded()) {
            // The finished size moves into m_Done because GetLoadProgress only sums loaded sizes
            // of sections still queued; with sections of 30 and 70, retiring the first keeps 30
            // counted.
            m_Done += found->second->TotalSize();
            m_Waiting.Erase(m_Waiting.begin() + i);
        } else {
            return found->second;
        }
    }
    return nullptr;
}

bool ResourceManager::IsLoadingDone()
{
    // Ends the loader's idle pause so it looks at the queue at once.
    Wake();
    // Without a loader this stays false; WaitForLoading then loads the queue itself.
    if (!IsRunning())
        return false;
    return !NextWaitingSection();
}

void ResourceManager::WaitForLoading()
{
    // While no loader runs, the loop ends only when LoadNextItem finds nothing left.
    while (!IsLoadingDone()) {
        if (!IsRunning()) {
            // Without a loader the queue is worked off here.
            if (!LoadNextItem())
                return;
            continue;
        }
        Platform::SleepMilliseconds(kWaitPollMilliseconds);
    }
}

bool ResourceManager::LoadNextItem()
{
    ScopedLock lock(*m_MemberAccessMutex);
    std::shared_ptr<ResourceSection> section = NextWaitingSection();
    if (!section)
        return false;
    // One item per call, so the caller rechecks the queue between items.
    if (std::shared_ptr<ResourceObject> item = section->FirstUnloadedItem())
        LoadItem(*item);
    return true;
}

void ResourceManager::LoadItem(ResourceObject& item)
{
    // The weak handle lets the item's Unload wake the loader later.
    item.SetManager(weak_from_this());
    try {
        // Every caller (Run, LoadNextItem, GetResourceLocked, LoadUnlisted) holds the member lock
        // here, so a shared decoder is never used by two loads at once.
        item.Load(*this);
        // A content maker sees why a picture or sound stays empty.
        if (item.GetError() != kResourceErrorNone)
            LogPrintf("Resource %s failed to load: %s\n", item.GetFile().c_str(),
                      GetResourceErrorText(item.GetError()));
    } catch (const std::bad_alloc&) {
        // A failed load must still finish the item, or its section never ends.
        item.SetError(kResourceErrorOutOfMemory);
        // Marked loaded with an error: GetResourceLocked then returns empty, and
        // NextWaitingSection can retire the section.
        item.MarkLoaded();
    } catch (const std::exception& e) {
        LogPrintf("Resource %s failed to load: %s\n", item.GetFile().c_str(), e.what());
        item.SetError(kResourceErrorUnspecified);
        item.MarkLoaded();
    } catch (...) {
        LogPrintf("Resource %s failed to load\n", item.GetFile().c_str());
        item.SetError(kResourceErrorUnspecified);
        item.MarkLoaded();
    }
}

void ResourceManager::clearLoadProgress()
{
    ScopedLock lock(*m_MemberAccessMutex);
    // With m_Total at 0, GetLoadProgress reports 1.
    m_Total = 0;
    m_Done = 0;
    // Sections dropped from the queue are not loaded in the background but still load on lookup.
    m_Waiting.Clear();
}

float ResourceManager::GetLoadProgress()
{
    ScopedLock lock(*m_MemberAccessMutex);
    // Nothing queued since the last clear counts as done, and avoids dividing by zero.
    if (m_Total <= 0)
        return 1.0f;
    // Example: m_Total 100, m_Done 30 and one queued section with 20 loaded gives 50 / 100 = 0.5.
    int loaded = m_Done;
    for (const std::string& name : m_Waiting) {
        auto found = m_Sections.find(name);
        if (found != m_Sections.end())
            loaded += found->second->LoadedSize();
    }
    return static_cast<float>(loaded) / static_cast<float>(m_Total);
}

std::shared_ptr<ResourceObject> ResourceManager::GetResource(const std::string& section, const std::string& item)
{
    ScopedLock lock(*m_MemberAccessMutex);
    auto found = m_Sections.find(section);
    if (found == m_Sections.end())
        return nullptr;
    // Called with the member lock held, as GetResourceLocked requires.
    return GetResourceLocked(*found->second, item);
}

std::shared_ptr<ResourceObject> ResourceManager::GetResourceLocked(const ResourceSection& section,
                                                                   const std::string& item)
{
    std::shared_ptr<ResourceObject> resource = section.GetItem(item);
    if (!resource)
        return nullptr;
    // Loads on the caller's thread; the member lock makes the loader wait for it.
    if (!resource->IsLoaded())
        LoadItem(*resource);
    // A failed item stays marked loaded, so it is not retried until Unload clears its error and
    // flag.
    return resource->GetError() == kResourceErrorNone ? resource : nullptr;
}

std::shared_ptr<ResourceObject> ResourceManager::GetResourceByName(const std::string& name)
{
    ScopedLock lock(*m_MemberAccessMutex);
    std::shared_ptr<ResourceSection> holder;
    // Every section is scanned and the last holder found wins; the order is that of the unordered
    // map.
    for (const auto& section : m_Sections)
        if (section.second->HasItem(name))
            holder = section.second;
    if (holder)
        return GetResourceLocked(*holder, name);
    // Only when no section holds an item of the full name: "ui:button" splits at the first colon
    // into section "ui" and item "button".
    const size_t colon = name.find(':');
    if (colon == std::string::npos)
        return nullptr;
    return GetResource(name.substr(0, colon), name.substr(colon + 1));
}

void ResourceManager::LoadUnlisted(ResourceObject& resource)
{
    ScopedLock lock(*m_MemberAccessMutex);
    LoadItem(resource);
}

bool ResourceManager::HasResource(const std::string& section, const std::string& item)
{
    ScopedLock lock(*m_MemberAccessMutex);
    auto found = m_Sections.find(section);
    return found != m_Sections.end() && found->second->HasItem(item);
}

void ResourceManager::RemoveFromQueue(const std::string& section)
{
    // The caller holds the member lock; every entry with that name is removed, each subtracting
    // the section's size.
    for (int i = 0; i < m_Waiting.Size();) {
        if (m_Waiting[i] != section) {
            ++i;
            continue;
        }
        // The section leaves this load, so the progress no longer waits for it.
        auto found = m_Sections.find(section);
        if (found != m_Sections.end())
            m_Total -= found->second->TotalSize();
        m_Waiting.Erase(m_Waiting.begin() + i);
    }
}

void ResourceManager::UnloadSectionItems(const std::string& section)
{
    ScopedLock lock(*m_MemberAccessMutex);
    // Dequeued first, so the loader does not load the items again right after they are unloaded.
    RemoveFromQueue(section);
    auto found = m_Sections.find(section);
    if (found == m_Sections.end())
        return;
    for (const auto& item : found->second->GetItems())
        if (item.second->IsLoaded())
            item.second->Unload();
}

void ResourceManager::UnloadSection(const std::string& section, bool unloadItems)
{
    ScopedLock lock(*m_MemberAccessMutex);
    // Dequeued before the section is erased, so the queue holds no name without a section.
    RemoveFromQueue(section);
    if (m_Sections.find(section) == m_Sections.end())
        return;
    if (unloadItems)
        UnloadSectionItems(section);
    // Erasing drops the map's reference; items live on while other owners hold them.
    m_Sections.erase(section);
}

void ResourceManager::UnloadResource(const std::string& item, const std::string& section)
{
    ScopedLock lock(*m_MemberAccessMutex);
    auto found = m_Sections.find(section);
    if (found == m_Sections.end())
        return;
    std::shared_ptr<ResourceObject> resource = found->second->GetItem(item);
    // Unload also clears the error, so the next lookup loads the item again.
    if (resource && resource->IsLoaded())
        resource->Unload();
}

std::shared_ptr<Loader> ResourceManager::RegisterLoader(const std::shared_ptr<Loader>& loader)
{
    if (!loader)
        return nullptr;
    ScopedLock lock(*m_MemberAccessMutex);
    // Expired entries are skipped here; Run removes them when it has no work.
    for (const std::weak_ptr<Loader>& registered : m_Loaders) {
        std::shared_ptr<Loader> live = registered.lock();
        if (live && live->IsSameSource(*loader))
            return live;
    }
    // Held weakly, so a decoder lives only as long as the resources using it hold it.
    m_Loaders.PushBack(loader);
    return loader;
}

void ResourceManager::StopThread()
{
    // Wake ends the idle pause so the loop sees the stop request soon; the join waits at most
    // kStopWaitMilliseconds.
    RequestStop();
    Wake();
    WaitForStop(kStopWaitMilliseconds);
}

void ResourceManager::Wake()
{
    SetIdleSleep(0);
}

void ResourceManager::OnMessage(const Message&) {}

void ResourceManager::SetIdle()
{
    SetIdleSleep(kIdleMilliseconds);
}

int ResourceManager::Run()
{
    while (!IsStopRequested()) {
        {
            // The thread lock is always taken before the member lock; other code takes only the
            // member lock.
            ScopedLock threadLock(GetThreadLock());
            ScopedLock memberLock(*m_MemberAccessMutex);
            bool worked = false;
            if (!m_Waiting.IsEmpty()) {
                std::shared_ptr<ResourceSection> section = NextWaitingSection();
                std::shared_ptr<ResourceObject> item = section ? section->FirstUnloadedItem() : nullptr;
                if (item) {
                    LoadItem(*item);
                    worked = true;
                }
            }
            // Expired decoders are pruned only in rounds without loading, so a loading round is
            // not lengthened.
            if (!worked) {
                for (int i = 0; i < m_Loaders.Size();) {
                    if (m_Loaders[i].expired())
                        m_Loaders.Erase(m_Loaders.begin() + i);
                    else
                        ++i;
                }
                // The next round comes after the pause unless Wake is called first.
                SetIdle();
            }
        }
        // Sleeps outside both locks, so lookups and queuing run during the pause.
        SleepWhileIdle();
    }
    return 0;
}

} // namespace Ov2
