/*
 * Exercises the message sender's delivery rules. A message sent during delivery is queued and
 * delivered afterwards, in order. Listeners held through shared pointers are called before
 * reference-counted ones. Listeners added or removed during delivery take effect only once the
 * queue drains. SenderRecorder appends "name:id" to a shared log on each call, so each test checks
 * the order of calls by comparing the log, and its onMessage hook lets a test react in the middle
 * of delivery. Further tests cover cancel payloads, counted listeners destroyed mid-cycle, expired
 * weak entries and a listener that throws.
 */
#include "engine/core/base/MessageSender.h"

#include "engine/core/base/RefCount.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Ov2;

namespace {

using Log = std::vector<std::string>;

class SenderRecorder : public iMessageListener {
public:
    SenderRecorder(std::string name, Log& log) : m_Name(std::move(name)), m_Log(log) {}
    void OnMessage(const Message& message) override
    {
        // The entry is logged before the hook runs, so a delivery still shows up when the hook
        // throws.
        m_Log.push_back(m_Name + ":" + std::to_string(message.id));
        if (onMessage)
            onMessage(message);
    }
    std::function<void(const Message&)> onMessage;

private:
    std::string m_Name;
    // Held by reference: in each test the log is declared before the recorders that write to it.
    Log& m_Log;
};

// A scene object that listens: the sender holds no count on it.
class CountedRecorder : public iRefCountImpl, public SenderRecorder {
public:
    using SenderRecorder::SenderRecorder;
};

} // namespace

TEST(MessageSender, NestedSendsAreDeliveredAfterTheCurrentMessageInOrder)
{
    Log log;
    MessageSender sender;
    auto a = std::make_shared<SenderRecorder>("a", log);
    auto b = std::make_shared<SenderRecorder>("b", log);
    bool returnedAtOnce = false;
    a->onMessage = [&](const Message& m) {
        if (m.id == 1) {
            sender.Send(Message(2));
            sender.Send(Message(3));
            // Only the entry "a:1" exists at this point, which shows that a nested Send queues the
            // message and returns without delivering it.
            returnedAtOnce = log.size() == 1;
        }
    };
    sender.AddListener(a);
    sender.AddListener(b);
    // Adding a a second time has no effect: each message reaches a only once.
    sender.AddListener(a);
    sender.Send(Message(1));
    EXPECT_TRUE(returnedAtOnce);
    EXPECT_EQ(log, (Log{"a:1", "b:1", "a:2", "b:2", "a:3", "b:3"}));
}

TEST(MessageSender, WeakListenersComeBeforeCountedOnes)
{
    Log log;
    MessageSender sender;
    auto* counted = new CountedRecorder("counted", log);
    SmartPtr<CountedRecorder> hold(counted);
    auto weak = std::make_shared<SenderRecorder>("weak", log);
    sender.AddRefCountedListener(counted);
    sender.AddRefCountedListener(counted);
    sender.AddListener(weak);
    sender.Send(Message(7));
    // The weak listener was added last, yet it is called first.
    EXPECT_EQ(log, (Log{"weak:7", "counted:7"}));
    sender.RemoveListener(counted);
    sender.RemoveListener(counted); // not registered any more: nothing
}

TEST(MessageSender, CancelFlagReachesTheOutermostSender)
{
    MessageSender sender;
    Log log;
    auto veto = std::make_shared<SenderRecorder>("veto", log);
    veto->onMessage = [](const Message& m) {
        // PayloadAs gives a typed pointer only when the payload is a CancelMessage; writing
        // through it changes the shared payload the caller holds.
        if (auto* cancel = m.PayloadAs<CancelMessage>())
            cancel->cancelled = true;
    };
    auto payload = std::make_shared<CancelMessage>();
    sender.Send(Message(kMsgCloseRequested, payload));
    // With no listener registered, nothing sets the flag.
    EXPECT_FALSE(payload->cancelled);
    sender.AddListener(veto);
    sender.Send(Message(kMsgCloseRequested, payload));
    EXPECT_TRUE(payload->cancelled);
    // A payload of another kind gives an empty view.
    EXPECT_EQ(Message(kMsgCloseRequested, std::make_shared<TemplateMessageData<bool>>(true)).PayloadAs<CancelMessage>(),
              nullptr);
}

TEST(MessageSender, AddsAndRemovesDuringDeliveryApplyAfterTheQueueDrains)
{
    Log log;
    MessageSender sender;
    auto a = std::make_shared<SenderRecorder>("a", log);
    auto late = std::make_shared<SenderRecorder>("late", log);
    a->onMessage = [&](const Message& m) {
        if (m.id == 1) {
            sender.AddListener(late);
            // The removal is deferred: a still receives message 2, which was queued in the same
            // cycle.
            sender.RemoveListener(a.get());
            sender.Send(Message(2));
        }
    };
    sender.AddListener(a);
    sender.Send(Message(1));
    // a still gets the queued message of its cycle; late gets nothing yet.
    EXPECT_EQ(log, (Log{"a:1", "a:2"}));
    log.clear();
    // By now the pending add and remove have been applied.
    sender.Send(Message(3));
    EXPECT_EQ(log, (Log{"late:3"}));
}

TEST(MessageSender, CountedListenerRemovedDuringDeliveryIsNeverCalledAgain)
{
    Log log;
    auto sender = std::make_shared<MessageSender>();
    // Installed as the main sender because the recorders' destructors unregister from it.
    SetMainMessageSender(sender);
    auto* first = new CountedRecorder("first", log);
    auto* second = new CountedRecorder("second", log);
    SmartPtr<CountedRecorder> holdFirst(first);
    SmartPtr<CountedRecorder> holdSecond(second);
    sender->AddRefCountedListener(first);
    sender->AddRefCountedListener(second);
    // The first listener destroys the second mid-cycle (its destructor
    // unregisters it from the main sender) and sends another message.
    first->onMessage = [&](const Message& m) {
        if (m.id == 1) {
            // This drops the last hold on second while message 1 is being delivered. second was
            // next in line for message 1, yet the log shows it was skipped, unlike the deferred
            // removal in the test above.
            holdSecond.Reset();
            sender->Send(Message(2));
        }
    };
    sender->Send(Message(1));
    EXPECT_EQ(log, (Log{"first:1", "first:2"}));
    log.clear();
    sender->Send(Message(3));
    EXPECT_EQ(log, (Log{"first:3"}));
    holdFirst.Reset(); // leaves the main sender by itself
    log.clear();
    sender->Send(Message(4));
    EXPECT_TRUE(log.empty());
    // Cleared so that later tests do not see this sender as the main one.
    SetMainMessageSender(nullptr);
}

TEST(MessageSender, ExpiredWeakEntriesAreSkippedAndDroppedOnePerSend)
{
    Log log;
    MessageSender sender;
    auto a = std::make_shared<SenderRecorder>("a", log);
    auto b = std::make_shared<SenderRecorder>("b", log);
    auto c = std::make_shared<SenderRecorder>("c", log);
    sender.AddListener(a);
    sender.AddListener(b);
    sender.AddListener(c);
    // Both entries expire before any Send, and delivery skips them.
    a.reset();
    b.reset();
    sender.Send(Message(1));
    EXPECT_EQ(log, (Log{"c:1"}));
    // Later sends keep skipping the remaining expired entry.
    auto d = std::make_shared<SenderRecorder>("d", log);
    sender.AddListener(d);
    log.clear();
    sender.Send(Message(2));
    sender.Send(Message(3));
    EXPECT_EQ(log, (Log{"c:2", "d:2", "c:3", "d:3"}));
}

TEST(MessageSender, AListenerThatThrowsLeavesTheSenderUsable)
{
    Log log;
    MessageSender sender;
    auto a = std::make_shared<SenderRecorder>("a", log);
    a->onMessage = [](const Message& m) {
        if (m.id == 1)
            throw std::runtime_error("script error");
    };
    sender.AddListener(a);
    // The exception leaves Send, and the sender is no longer delivering afterwards, so the next
    // Send works normally.
    EXPECT_THROW(sender.Send(Message(1)), std::runtime_error);
    EXPECT_FALSE(sender.IsDelivering());
    sender.Send(Message(2));
    EXPECT_EQ(log, (Log{"a:1", "a:2"}));
}
