/*
 * Tests for the resource manager, which reads named sections of resources from declaration files,
 * queues sections for a background loader thread and hands out loaded items on lookup. A test item
 * records, through a shared LoadRecord, which file loaded on which thread and in what order. It
 * can also be held inside Load at a gate the test closes and opens, which lets a test freeze the
 * loader in the middle of an item and check what other threads do meanwhile. The fixture routes
 * the log into a string, registers a section factory and the test item factory, and opens the gate
 * before dropping the manager so a held Load can finish. Many tests stop the loader first, so that
 * loading happens only on the calling thread and only when asked.
 */
#include "engine/script/ResourceManager.h"

#include "engine/platform/Log.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaVar.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"
#include "engine/script/ResourceLoader.h"
#include "engine/script/ResourceObject.h"
#include "engine/script/ResourceSection.h"

#include "ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace Ov2;

namespace {

// What the test decoder saw: which file loaded on which thread, in order;
// a gate that holds a Load until the test opens it.
struct LoadRecord {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> order;
    std::map<std::string, std::thread::id> threads;
    // Counts the Load calls that reached the gate, including those still held there.
    int started = 0;
    // While true, every TestItem::Load blocks before recording itself.
    bool gateClosed = false;

    void Close()
    {
        std::lock_guard<std::mutex> lock(mutex);
        gateClosed = true;
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        gateClosed = false;
        // Wakes every Load waiting at the gate; the same condition variable also signals
        // WaitForStarted.
        changed.notify_all();
    }
    void WaitForStarted(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Returns once count loads have at least entered Load, so the test knows the loader is
        // held at the gate.
        changed.wait(lock, [&] { return started >= count; });
    }
    std::vector<std::string> Order()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Returns a copy so the caller can read it without holding the lock while loads keep
        // appending.
        return order;
    }
};

// A resource whose Load records itself and can be held at the gate.
class TestItem : public ResourceObject {
public:
    // The default error -1 means none, and Load then sets no error.
    TestItem(std::shared_ptr<LoadRecord> record, const std::string& file, int size = 1, int error = -1)
        : ResourceObject(file), m_Record(std::move(record)), m_LoadError(error)
    {
        SetSize(size);
    }

    void SetupFromProperties(const PropertyNode* node) override
    {
        ResourceObject::SetupFromProperties(node);
        // Only a "size" child changes the size; the base call handles the rest of the node,
        // including the file.
        if (node && node->HasChild("size"))
            SetSize(node->GetValue("size")->GetInt());
    }

    void Load(ResourceManager&) override
    {
        // Recording happens under the record's lock. The wait releases that lock, so other loads
        // can also arrive and count themselves while one is held.
        std::unique_lock<std::mutex> lock(m_Record->mutex);
        ++m_Record->started;
        // Lets WaitForStarted see the new count before this load blocks.
        m_Record->changed.notify_all();
        m_Record->changed.wait(lock, [&] { return !m_Record->gateClosed; });
        m_Record->order.push_back(GetFile());
        m_Record->threads[GetFile()] = std::this_thread::get_id();
        if (m_LoadError != -1)
            SetError(m_LoadError);
        // The item is marked loaded even when an error was set, so a failed item still counts as
        // loaded.
        MarkLoaded();
    }

    std::shared_ptr<ResourceObject> GetShared() override
    {
        // shared_from_this requires the item to be owned by a shared_ptr already.
        return std::static_pointer_cast<ResourceObject>(shared_from_this());
    }

private:
    std::shared_ptr<LoadRecord> m_Record;
    int m_LoadError;
};

class TestItemFactory : public SharedFactory {
public:
    explicit TestItemFactory(std::shared_ptr<LoadRecord> record) : m_Record(std::move(record)) {}
    std::shared_ptr<BaseObject> CreateFromLua(const LuaVar& table) override
    {
        // Both paths start with an empty file name and let the setup call fill in the file,
        // archive and size from the table or node.
        auto item = std::make_shared<TestItem>(m_Record, "");
        item->SetupFromLua(table);
        return item;
    }
    std::shared_ptr<BaseObject> CreateFromProperties(const PropertyPtr& property) override
    {
        auto item = std::make_shared<TestItem>(m_Record, "");
        // The cast gives null when the property is not a node; SetupFromProperties accepts null
        // and then leaves the item unchanged.
        item->SetupFromProperties(dynamic_cast<const PropertyNode*>(property.get()));
        return item;
    }

private:
    std::shared_ptr<LoadRecord> m_Record;
};

class ResourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loader thread may log while the test reads, so appends and reads share m_LogMutex.
        // The previous sink is kept so TearDown can restore it.
        m_PreviousSink = Platform::SetLogSink([this](const std::string& entry) {
            std::lock_guard<std::mutex> lock(m_LogMutex);
            m_Log += entry;
        });
        factory = std::make_shared<ObjectFactory>();
        // The section factory gets the whole object factory so it can build the items a section
        // declares.
        factory->RegisterSharedFactory("Section", std::make_shared<ResourceSection::_Factory>(factory));
        factory->RegisterSharedFactory("TestItem", std::make_shared<TestItemFactory>(record));
    }

    void TearDown() override
    {
        // The gate is opened first because the manager's destruction waits for the current item,
        // and a Load held at the gate would keep that from finishing.
        record->Open();
        manager.reset();
        // Restored only after the manager is gone, so that messages it logs while shutting down
        // still reach this fixture's sink.
        Platform::SetLogSink(m_PreviousSink);
    }

    std::string Log()
    {
        std::lock_guard<std::mutex> lock(m_LogMutex);
        return m_Log;
    }

    // A section of test items named by their files; sizes as given.
    std::shared_ptr<ResourceSection> AddSection(const std::string& name,
                                                const std::vector<std::pair<std::string, int>>& items,
                                                bool onDemand = false)
    {
        auto section = std::make_shared<ResourceSection>();
        section->SetName(name);
        section->SetOnDemand(onDemand);
        // Each item's id is its file name, so entries in Order() can be compared with item ids.
        for (const auto& item : items)
            section->AddItem(item.first, std::make_shared<TestItem>(record, item.first, item.second));
        manager->AddSection(section);
        return section;
    }

    // A manager whose loader has ended, so that nothing loads unless asked.
    void MakeStoppedManager()
    {
        // Created without a Lua state. Stopping the thread leaves a manager that loads only on
        // lookup or in WaitForLoading.
        manager = ResourceManager::Create(nullptr, factory);
        manager->StopThread();
        ASSERT_FALSE(manager->IsRunning());
    }

    std::shared_ptr<LoadRecord> record = std::make_shared<LoadRecord>();
    std::shared_ptr<ObjectFactory> factory;
    std::shared_ptr<ResourceManager> manager;

private:
    Platform::LogSink m_PreviousSink;
    std::mutex m_LogMutex;
    std::string m_Log;
};

} // namespace

TEST(ResourceObject, ErrorTextsAndDescription)
{
    const std::vector<std::pair<int, std::string>> texts = {
        {-1, "None."},           {0, "Unspecified."},
        {1, "Out of memory."},   {2, "Prerequisites not fulfilled."},
        {3, "File not found."},  {4, "Filename is empty."},
        {5, "Invalid format."},  {6, "A sub-resource didn't load."},
        {7, "The file or the dimensions is too big."}, {8, "Unknown."},
        {-2, "Unknown."},
    };
    // Codes -1 to 7 have their own text; the other codes shown, 8 and -2, give "Unknown.".
    for (const auto& text : texts)
        EXPECT_EQ(GetResourceErrorText(text.first), text.second) << text.first;

    // The file name is normalized: backslashes become slashes, repeated slashes collapse, the
    // leading one is dropped and letters go to lower case.
    TestItem item(std::make_shared<LoadRecord>(), "\\GFX//A.png");
    EXPECT_EQ(item.GetFile(), "gfx/a.png");
    EXPECT_EQ(item.Describe(), "\"gfx/a.png\"");
    item.MarkLoaded();
    item.SetError(3);
    // Describe adds "Loaded." once the item is loaded, and adds the error text with its code in
    // brackets when an error is set.
    EXPECT_EQ(item.Describe(), "\"gfx/a.png\" Loaded. Error: File not found. [3]");
    EXPECT_NE(item.ToString().find(item.Describe()), std::string::npos);

    // Unload clears both the loaded flag and the error, which goes back to -1.
    item.Unload();
    EXPECT_FALSE(item.IsLoaded());
    EXPECT_EQ(item.GetError(), -1);

    TestItem empty(std::make_shared<LoadRecord>(), "");
    TestItem otherEmpty(std::make_shared<LoadRecord>(), "");
    // Two empty names never count as the same file.
    EXPECT_FALSE(empty.SameFile(otherEmpty));
    TestItem same(std::make_shared<LoadRecord>(), "GFX/a.png");
    // The comparison uses normalized names, so "GFX/a.png" matches "gfx/a.png".
    EXPECT_TRUE(item.SameFile(same));
}

TEST(ResourceObject, ArchiveNamesSetTheStorageModeFromDataAndScripts)
{
    // The four lower-case archive names each give their own mode, while "ZIP" and the empty name
    // both give mode 1.
    const std::vector<std::pair<std::string, int>> cases = {
        {"file", 0}, {"zip", 2}, {"encryptfile", 4}, {"encryptzip", 6}, {"ZIP", 1}, {"", 1}};
    auto lua = std::make_shared<LuaState>();
    for (const auto& c : cases) {
        PropertyNode node("item", "Image");
        node.AddValue(PropertyValue::FromString("file", "Snd/X.OGG", true));
        node.AddValue(PropertyValue::FromString("archive", c.first, true));
        TestItem fromData(std::make_shared<LoadRecord>(), "");
        fromData.SetupFromProperties(&node);
        EXPECT_EQ(fromData.GetStorageMode(), c.second) << c.first;
        EXPECT_EQ(fromData.GetFile(), "snd/x.ogg");

        // The same settings given as a Lua table must produce the same mode and file as the
        // property node.
        LuaVar table = lua->DoString("return { file = 'Snd/X.OGG', archive = '" + c.first + "' }");
        TestItem fromScript(std::make_shared<LoadRecord>(), "");
        fromScript.SetupFromLua(table);
        EXPECT_EQ(fromScript.GetStorageMode(), c.second) << c.first;
        EXPECT_EQ(fromScript.GetFile(), "snd/x.ogg");
    }
    TestItem untouched(std::make_shared<LoadRecord>(), "a.png");
    // A null node is accepted and changes nothing.
    untouched.SetupFromProperties(nullptr);
    EXPECT_EQ(untouched.GetFile(), "a.png");
}

TEST(ResourceObject, ScriptResourcesStartLoaded)
{
    // A script resource counts as loaded from the start and is reloadable until its properties set
    // "reloadable" to "false".
    ResourceScript script;
    EXPECT_TRUE(script.IsLoaded());
    EXPECT_TRUE(script.IsReloadable());
    PropertyNode node("s", "Script");
    node.AddValue(PropertyValue::FromString("reloadable", "false", true));
    script.SetupFromProperties(&node);
    EXPECT_FALSE(script.IsReloadable());
}

TEST_F(ResourceManagerTest, ReadsSectionsFromDeclarationFiles)
{
    const std::string first = test::TempPath("resources_a.xml");
    const std::string second = test::TempPath("resources_b.xml");
    // The first file declares "button" twice, an element of an unregistered type, and a String
    // beside the sections. The second file redeclares the section "later" without ondemand.
    test::WriteText(first, R"(<?xml version="1.0"?>
<root>
  <Vector id="Sections">
    <Section name="gui">
      <TestItem id="button" file="gfx/Button.png" size="3"/>
      <TestItem id="button" file="gfx/button2.png" archive="zip"/>
      <TestItem id="panel" file="gfx/panel.png"/>
      <Unknown id="odd" file="x"/>
    </Section>
    <Section name="later" ondemand="true">
      <TestItem id="a" file="a.png"/>
    </Section>
    <String id="notasection">x</String>
  </Vector>
</root>)");
    test::WriteText(second, R"(<?xml version="1.0"?>
<root><Vector id="Sections"><Section name="later"><TestItem id="b" file="b.png"/></Section></Vector></root>)");

    test::BoxCatcher boxes;
    manager = ResourceManager::Create(nullptr, factory);
    manager->AddDeclarationFile(first);
    manager->AddDeclarationFile(second);
    // The files are read in the order they were added, so the second file's sections come last.
    manager->ReadDeclarations();

    std::shared_ptr<ResourceSection> gui = manager->FindSection("gui");
    ASSERT_TRUE(gui);
    // Only panel and the second button remain: the duplicate id replaced the first button and the
    // unknown element was dropped.
    EXPECT_EQ(gui->GetItems().size(), 2u);
    ASSERT_TRUE(gui->GetItem("button"));
    EXPECT_EQ(gui->GetItem("button")->GetFile(), "gfx/button2.png"); // the second declaration wins
    EXPECT_EQ(gui->GetItem("button")->GetStorageMode(), 2);
    EXPECT_EQ(boxes.boxes.size(), 2u); // the unknown types, reported by the factory

    // The later file's section of the same name replaces the earlier one.
    std::shared_ptr<ResourceSection> later = manager->FindSection("later");
    ASSERT_TRUE(later);
    // The replacing section keeps none of the old one's settings, so ondemand is back to false.
    EXPECT_FALSE(later->IsOnDemand());
    EXPECT_TRUE(later->HasItem("b"));
    EXPECT_FALSE(later->HasItem("a"));
    EXPECT_TRUE(manager->HasResource("gui", "panel"));
    // The dropped element is not found either.
    EXPECT_FALSE(manager->HasResource("gui", "odd"));
    EXPECT_TRUE(record->Order().empty()); // nothing loaded
}

TEST_F(ResourceManagerTest, LoadsQueuedSectionsOnTheLoaderThreadInQueueOrder)
{
    manager = ResourceManager::Create(nullptr, factory);
    EXPECT_TRUE(manager->IsRunning());
    // With nothing queued, the progress reads as complete, not zero.
    EXPECT_FLOAT_EQ(manager->GetLoadProgress(), 1.0f); // nothing queued
    std::shared_ptr<ResourceSection> first = AddSection("first", {{"a1", 1}, {"a2", 1}, {"a3", 1}});
    AddSection("second", {{"b1", 2}, {"b2", 2}});

    EXPECT_TRUE(manager->startLoading("first"));
    EXPECT_TRUE(manager->startLoading("second"));
    // Blocks until the loader thread has finished both queued sections.
    manager->WaitForLoading();

    EXPECT_TRUE(manager->IsLoadingDone());
    EXPECT_FLOAT_EQ(manager->GetLoadProgress(), 1.0f);
    const std::vector<std::string> order = record->Order();
    ASSERT_EQ(order.size(), 5u);
    // The first section whole, in the section's own order, then the second.
    std::vector<std::string> expected;
    for (const auto& item : first->GetItems())
        expected.push_back(item.first);
    expected.resize(5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(order[i], expected[i]);
    EXPECT_EQ(order[3][0], 'b');
    EXPECT_EQ(order[4][0], 'b');
    // Every item was loaded on the loader thread, never on the test's.
    for (const auto& entry : record->threads)
        EXPECT_NE(entry.second, std::this_thread::get_id()) << entry.first;

    // A loaded section is not queued again.
    EXPECT_FALSE(manager->startLoading("first"));
    EXPECT_FLOAT_EQ(manager->GetLoadProgress(), 1.0f);
}

TEST_F(ResourceManagerTest, ProgressCountsFinishedSectionsAndLoadedItems)
{
    MakeStoppedManager();
    AddSection("small", {{"s", 10}});
    AddSection("large", {{"l1", 15}, {"l2", 15}});
    EXPECT_TRUE(manager->startLoading("small"));
    EXPECT_TRUE(manager->startLoading("large"));
    // A section still in the queue is not queued again, yet startLoading answers true; the total
    // stays 10 + 15 + 15 = 40.
    EXPECT_TRUE(manager->startLoading("small")); // still loading: queued once
    EXPECT_FLOAT_EQ(manager->GetLoadProgress(), 0.0f);
    // Without a loader thread nothing runs until asked, so the queue never finishes on its own.
    EXPECT_FALSE(manager->IsLoadingDone()); // no loader thread

    ASSERT_TRUE(manager->GetResource("small", "s"));
    ASSERT_TRUE(manager->GetResource("large", "l1"));
    // The lookups load items on this thread: small is finished with 10 and l1 adds 15, giving 25
    // of 40.
    EXPECT_FLOAT_EQ(manager->GetLoadProgress(), 25.0f / 40.0f);

    // Taking a queued section out of the load leaves the progress complete.
    manager->UnloadSection("large", false);
    // Only small is left, and it is fully loaded: 10 of 10.
    EXPECT_FLOAT_EQ(manager->GetLoadProgress(), 1.0f);

    // Clearing with nothing left in the queue keeps the progress at complete.
    manager->clearLoadProgress();
    EXPECT_FLOAT_EQ(manager->GetLoadProgress(), 1.0f);
}

TEST_F(ResourceManagerTest, WithoutALoaderWaitingLoadsTheQueueOnTheCallingThread)
{
    MakeStoppedManager();
    AddSection("level", {{"x1", 1}, {"x2", 1}});
    EXPECT_TRUE(manager->startLoading("level"));
    manager->WaitForLoading(); // returns instead of polling forever
    ASSERT_EQ(record->Order().size(), 2u);
    for (const auto& entry : record->threads)
        EXPECT_EQ(entry.second, std::this_thread::get_id());
    EXPECT_FLOAT_EQ(manager->GetLoadProgress(), 1.0f);
    manager->WaitForLoading(); // nothing queued: returns at once
}

TEST_F(ResourceManagerTest, StopEndsTheLoaderBetweenItems)
{
    manager = ResourceManager::Create(nullptr, factory);
    AddSection("big", {{"i1", 1}, {"i2", 1}, {"i3", 1}});
    // The gate is closed before queueing, so the loader's first item is held inside Load.
    record->Close();
    ASSERT_TRUE(manager->startLoading("big"));
    // From here the loader is inside the first item and stays there until the gate opens.
    record->WaitForStarted(1);

    // The stop is asked for while the first item loads; shutting the loader
    // down waits for that item and joins.
    manager->RequestStop();
    // StopThread joins the loader, which cannot return while its item is held, so it runs on
    // another thread while the test opens the gate.
    std::thread stopper([this] { manager->StopThread(); });
    record->Open();
    stopper.join();
    EXPECT_FALSE(manager->IsRunning());
    // Only the item in progress at the stop was loaded by the loader; it took no second item.
    ASSERT_EQ(record->Order().size(), 1u);
    const std::string loadedByLoader = record->Order()[0];
    EXPECT_NE(record->threads[loadedByLoader], std::this_thread::get_id());

    // The rest is loaded here, on demand or by waiting.
    manager->WaitForLoading();
    // Waiting with no loader running loads the other two items on this thread.
    ASSERT_EQ(record->Order().size(), 3u);
    for (const std::string& file : record->Order()) {
        if (file != loadedByLoader) {
            EXPECT_EQ(record->threads[file], std::this_thread::get_id()) << file;
        }
    }
}

TEST_F(ResourceManagerTest, DestroyingTheManagerWaitsForTheCurrentItem)
{
    manager = ResourceManager::Create(nullptr, factory);
    std::shared_ptr<ResourceSection> section = AddSection("slow", {{"slow1", 1}, {"slow2", 1}});
    record->Close();
    ASSERT_TRUE(manager->startLoading("slow"));
    record->WaitForStarted(1);

    // Guards destroyed, which the destroyer thread writes and the test reads.
    std::mutex doneMutex;
    bool destroyed = false;
    // A raw pointer lets the test watch the manager while the destroyer thread holds the last
    // owner.
    ResourceManager* raw = manager.get();
    std::thread destroyer([&] {
        // Moving the last owner out means the manager is destroyed on the destroyer thread, and
        // that destruction blocks while the item is held.
        std::shared_ptr<ResourceManager> last = std::move(manager);
        last.reset();
        std::lock_guard<std::mutex> lock(doneMutex);
        destroyed = true;
    });
    // The item is held at the gate, so the destructor cannot have returned.
    {
        std::lock_guard<std::mutex> lock(doneMutex);
        EXPECT_FALSE(destroyed);
    }
    // The gate opens only once the destructor has asked the loader to stop, so the loader sees the
    // stop when it finishes its item and takes no second one.
    while (!raw->IsStopRequested())
        std::this_thread::yield();
    record->Open();
    destroyer.join();
    EXPECT_TRUE(destroyed);
    // The item in progress finished whole; the loader took no further item.
    EXPECT_EQ(record->Order().size(), 1u);
    // One item of size 1 loaded, so the section's loaded size is 1.
    EXPECT_EQ(section->LoadedSize(), 1);
}

TEST_F(ResourceManagerTest, ALookupWaitsForTheItemTheLoaderIsLoading)
{
    manager = ResourceManager::Create(nullptr, factory);
    std::shared_ptr<ResourceSection> section = AddSection("busy", {{"only", 1}});
    record->Close();
    ASSERT_TRUE(manager->startLoading("busy"));
    record->WaitForStarted(1);

    std::mutex doneMutex;
    bool found = false;
    // The lookup runs on its own thread because it blocks until the loader's held item finishes.
    std::thread lookup([&] {
        const bool result = manager->GetResource("busy", "only") != nullptr;
        std::lock_guard<std::mutex> lock(doneMutex);
        found = result;
    });
    {
        std::lock_guard<std::mutex> lock(doneMutex);
        EXPECT_FALSE(found); // the loader holds the item at the gate
    }
    record->Open();
    lookup.join();
    EXPECT_TRUE(found);
    // Loaded once, by the loader; the lookup only waited for it.
    ASSERT_EQ(record->Order().size(), 1u);
    EXPECT_NE(record->threads["only"], std::this_thread::get_id());
    std::lock_guard<std::mutex> lock(record->mutex);
    // A second Load would have raised started to 2 even while held, so a count of 1 shows the
    // lookup never called Load.
    EXPECT_EQ(record->started, 1);
}

// A resource made by code loads under the manager's lock as a listed one
// does: after the item the loader is loading, never beside it (they may
// share a decoder).
TEST_F(ResourceManagerTest, AResourceMadeByCodeLoadsAfterTheLoadersCurrentItem)
{
    manager = ResourceManager::Create(nullptr, factory);
    AddSection("busy", {{"only", 1}});
    record->Close();
    ASSERT_TRUE(manager->startLoading("busy"));
    record->WaitForStarted(1);

    auto made = std::make_shared<TestItem>(record, "made");
    // LoadUnlisted runs on its own thread because it waits for the manager's lock, which the
    // loader holds during the held item.
    std::thread load([&] { manager->LoadUnlisted(*made); });
    record->Open();
    load.join();
    EXPECT_TRUE(made->IsLoaded());
    // made is recorded after only, and on the load thread rather than the loader's.
    EXPECT_EQ(record->Order(), (std::vector<std::string>{"only", "made"}));
    EXPECT_NE(record->threads["only"], record->threads["made"]);
}

TEST_F(ResourceManagerTest, ClearingTheProgressTakesQueuedSectionsOutOfTheLoad)
{
    manager = ResourceManager::Create(nullptr, factory);
    std::shared_ptr<ResourceSection> section = AddSection("queued", {{"q1", 1}, {"q2", 1}, {"q3", 1}});
    record->Close();
    ASSERT_TRUE(manager->startLoading("queued"));
    record->WaitForStarted(1);

    // The clear runs on its own thread while the gate is still closed; opening the gate lets the
    // held item finish.
    std::thread clearer([this] { manager->clearLoadProgress(); });
    record->Open();
    clearer.join();
    EXPECT_FLOAT_EQ(manager->GetLoadProgress(), 1.0f);
    // After the clear the queue is empty, so loading counts as done even though items may remain
    // unloaded.
    EXPECT_TRUE(manager->IsLoadingDone());
    manager->WaitForLoading(); // nothing queued: returns at once

    // Whatever the loader had not reached loads on lookup, here, once each.
    const size_t loadedByLoader = record->Order().size();
    // At least the held item finished on the loader; how many more it took before the clear is not
    // fixed.
    EXPECT_GE(loadedByLoader, 1u);
    for (const char* item : {"q1", "q2", "q3"})
        EXPECT_TRUE(manager->GetResource("queued", item)) << item;
    const std::vector<std::string> order = record->Order();
    ASSERT_EQ(order.size(), 3u);
    // Items loaded after the clear, by the lookups above, must have loaded on this thread.
    for (size_t i = loadedByLoader; i < order.size(); ++i)
        EXPECT_EQ(record->threads[order[i]], std::this_thread::get_id()) << order[i];
    // The section counts as loaded once all three items are.
    EXPECT_TRUE(section->IsLoaded());
}

TEST_F(ResourceManagerTest, UnknownAndOnDemandSections)
{
    MakeStoppedManager();
    AddSection("lazy", {{"l", 1}}, true);
    // An unknown section is refused and its name is logged.
    EXPECT_FALSE(manager->startLoading("missing"));
    EXPECT_NE(Log().find("missing"), std::string::npos);
    // On-demand sections are never queued, so startLoading answers false and the progress stays
    // complete.
    EXPECT_FALSE(manager->startLoading("lazy"));
    EXPECT_FLOAT_EQ(manager->GetLoadProgress(), 1.0f);
    EXPECT_TRUE(record->Order().empty());
    // Items of an on-demand section load when they are looked up.
    ASSERT_TRUE(manager->GetResource("lazy", "l"));
    EXPECT_EQ(record->Order().size(), 1u);
    // A lookup in an unknown section, or of an unknown item in a known section, gives null.
    EXPECT_FALSE(manager->GetResource("missing", "l"));
    EXPECT_FALSE(manager->GetResource("lazy", "nothing"));
}

TEST_F(ResourceManagerTest, LookupsByNameAndFailedLoads)
{
    MakeStoppedManager();
    auto section = std::make_shared<ResourceSection>();
    section->SetName("gfx");
    section->AddItem("ok", std::make_shared<TestItem>(record, "ok.png"));
    // This item sets the file-not-found error in its Load.
    section->AddItem("broken", std::make_shared<TestItem>(record, "broken.png", 1, kResourceErrorFileNotFound));
    manager->AddSection(section);
    // A section whose only item is named "gfx", the same text as the other section's name.
    AddSection("other", {{"gfx", 1}});

    // A bare name finds an item in any section; "section:item" names both.
    EXPECT_TRUE(manager->GetResourceByName("ok"));
    EXPECT_TRUE(manager->GetResourceByName("gfx:ok"));
    EXPECT_EQ(manager->GetResourceByName("gfx")->GetFile(), "gfx"); // an item's whole name first
    EXPECT_FALSE(manager->GetResourceByName("gfx:missing"));
    EXPECT_FALSE(manager->GetResourceByName("nothing"));
    // The typed lookup gives a non-null result for an item of the requested class.
    EXPECT_TRUE(manager->GetResourceAs<TestItem>("gfx", "ok"));

    // A failed item is loaded (its section finishes) but never handed out;
    // the log says which file failed and why.
    EXPECT_FALSE(manager->GetResource("gfx", "broken"));
    EXPECT_TRUE(section->GetItem("broken")->IsLoaded());
    EXPECT_NE(Log().find("Resource broken.png failed to load: File not found."), std::string::npos) << Log();
    // Only the failed file is logged; the successful ok.png leaves no message.
    EXPECT_EQ(Log().find("ok.png"), std::string::npos);
    EXPECT_TRUE(section->IsLoaded());
    EXPECT_FALSE(manager->GetResource("gfx", "broken"));
    // ok, broken and the item named gfx each loaded once; the second lookup of broken did not
    // retry it.
    EXPECT_EQ(record->Order().size(), 3u); // each tried once

    // The item id comes first, then the section name.
    manager->UnloadResource("ok", "gfx");
    EXPECT_FALSE(section->GetItem("ok")->IsLoaded());
    manager->UnloadSectionItems("gfx");
    EXPECT_FALSE(section->GetItem("broken")->IsLoaded());
    // UnloadSectionItems keeps the section, while UnloadSection with true removes it from the
    // manager.
    manager->UnloadSection("gfx", true);
    EXPECT_FALSE(manager->FindSection("gfx"));
    manager->UnloadSection("gfx", true); // unknown: nothing
}

TEST_F(ResourceManagerTest, ScriptFunctionsHoldTheManagerWeakly)
{
    auto lua = std::make_shared<LuaState>();
    // Creating the manager with a Lua state makes the ovx functions callable from scripts on that
    // state.
    manager = ResourceManager::Create(lua, factory);
    manager->StopThread();
    AddSection("scripted", {{"s1", 1}});
    EXPECT_TRUE(lua->DoString("return ovx.startLoading('scripted')").ToBool());
    // waitingFor is true while the section is queued and false for a section the manager does not
    // know.
    EXPECT_TRUE(lua->DoString("return ovx.waitingFor('scripted')").ToBool());
    EXPECT_FALSE(lua->DoString("return ovx.waitingFor('nowhere')").ToBool());
    manager->WaitForLoading();
    EXPECT_FALSE(lua->DoString("return ovx.waitingFor('scripted')").ToBool());
    lua->DoString("ovx.clearLoadProgress()");

    std::weak_ptr<ResourceManager> weak = manager;
    manager.reset();
    // The Lua functions keep no owning reference, so dropping the last shared_ptr destroys the
    // manager.
    EXPECT_TRUE(weak.expired());
    // With the manager gone, the functions answer false or do nothing instead of failing.
    EXPECT_FALSE(lua->DoString("return ovx.startLoading('scripted')").ToBool());
    lua->DoString("ovx.clearLoadProgress()");
}

namespace {

class FileLoader : public Loader {
public:
    explicit FileLoader(std::string file) : file(std::move(file)) {}
    // Two loaders share a source only if both are FileLoaders naming the same file.
    bool IsSameSource(const Loader& other) const override
    {
        auto* same = dynamic_cast<const FileLoader*>(&other);
        return same && same->file == file;
    }
    std::string file;
};

} // namespace

TEST_F(ResourceManagerTest, RegisterLoaderSharesOneLiveDecoderPerSource)
{
    MakeStoppedManager();
    auto first = std::make_shared<FileLoader>("a.png");
    EXPECT_EQ(manager->RegisterLoader(first), first);
    // Registering a second loader for a source that is still alive hands back the one already
    // registered.
    EXPECT_EQ(manager->RegisterLoader(std::make_shared<FileLoader>("a.png")), first);
    auto other = std::make_shared<FileLoader>("b.png");
    EXPECT_EQ(manager->RegisterLoader(other), other);
    first.reset();
    auto again = std::make_shared<FileLoader>("a.png");
    // Once every owner of the first loader is gone, the manager does not keep it alive, so a new
    // loader for a.png is registered as it is.
    EXPECT_EQ(manager->RegisterLoader(again), again);
}

TEST_F(ResourceManagerTest, SectionsFromScriptTables)
{
    auto lua = std::make_shared<LuaState>();
    // Of the four entries, only the first has both an id and a registered class. The entry without
    // a class, the one without an id and the plain number 5 are skipped.
    LuaVar table = lua->DoString(
        "return { name = 'scripted', ondemand = true, items = {"
        " { id = 'x', class = 'TestItem', file = 'X.png', archive = 'zip' },"
        " { id = 'noclass', file = 'y.png' }, { class = 'TestItem' }, 5 } }");
    auto section = std::dynamic_pointer_cast<ResourceSection>(ResourceSection::_Factory(factory).CreateFromLua(table));
    ASSERT_TRUE(section);
    EXPECT_EQ(section->GetName(), "scripted");
    EXPECT_TRUE(section->IsOnDemand());
    ASSERT_EQ(section->GetItems().size(), 1u);
    EXPECT_EQ(section->GetItem("x")->GetFile(), "x.png");
    // Archive and file are read from the table as from a property node: "zip" gives mode 2 and the
    // name goes to lower case.
    EXPECT_EQ(section->GetItem("x")->GetStorageMode(), 2);
}

namespace {

// An item whose Load throws instead of setting an error.
class ThrowingItem : public ResourceObject {
public:
    void Load(ResourceManager&) override { throw std::runtime_error("decoder broke"); }
    std::shared_ptr<ResourceObject> GetShared() override
    {
        return std::static_pointer_cast<ResourceObject>(shared_from_this());
    }
};

} // namespace

TEST_F(ResourceManagerTest, ADecoderThatThrowsFailsOnlyItsItem)
{
    manager = ResourceManager::Create(nullptr, factory);
    auto section = std::make_shared<ResourceSection>();
    section->SetName("bad");
    section->AddItem("t", std::make_shared<ThrowingItem>());
    section->AddItem("ok", std::make_shared<TestItem>(record, "ok"));
    manager->AddSection(section);
    ASSERT_TRUE(manager->startLoading("bad"));
    // The throw happens on the loader thread, which catches it and goes on to the next item.
    manager->WaitForLoading();
    EXPECT_TRUE(manager->IsRunning());
    // The exception becomes the unspecified error, so the failed item is never handed out while
    // the item after it still is.
    EXPECT_EQ(section->GetItem("t")->GetError(), kResourceErrorUnspecified);
    EXPECT_FALSE(manager->GetResource("bad", "t"));
    EXPECT_TRUE(manager->GetResource("bad", "ok"));
    // The exception's message reaches the log.
    EXPECT_NE(Log().find("decoder broke"), std::string::npos);
}
