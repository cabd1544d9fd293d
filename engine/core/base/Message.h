// Engine messages: an id and an optional shared payload.
#pragma once

#include "engine/core/base/Point.h"

#include <memory>
#include <string>
#include <vector>

namespace Ov2 {

// The ids the engine sends.
enum eMessageId : int {
    kMsgMouseMove = 1,
    kMsgLeftDown = 2,
    kMsgLeftUp = 3,
    kMsgMiddleDown = 4,
    kMsgMiddleUp = 5,
    kMsgRightDown = 6,
    kMsgRightUp = 7,
    kMsgMouseWheel = 8,
    kMsgMouseLeave = 9,
    kMsgKeyDown = 258,
    kMsgKeyUp = 260,
    kMsgChar = 261,
    kMsgFullscreenChanged = 514,
    kMsgMinimizedChanged = 517,
    kMsgActivationChanged = 518,
    kMsgWindowRestored = 519,
    kMsgCursorChanged = 524,
    kMsgCloseRequested = 1026,
    kMsgFilesDropped = 1281,
    kMsgControlP = 1537,
    kMsgVideoFinished = 1793,
    kMsgFramePresented = 1794,
    kMsgTextEntryCreated = 1824,
    kMsgTextEntryFocused = 1825,
    kMsgTextEntryDestroyed = 1826,
};

// Mouse button mask of mouse messages.
enum eMouseButtons : int {
    kMouseLeft = 1,
    kMouseRight = 2,
    kMouseMiddle = 4,
    kMouseShift = 8,
    kMouseControl = 16,
};

class MessageData {
public:
    virtual ~MessageData() = default;
};

template <class T>
class TemplateMessageData : public MessageData {
public:
    TemplateMessageData() = default;
    explicit TemplateMessageData(T v) : value(std::move(v)) {}
    T value{};
};

// A listener sets cancelled to veto (the close request).
class CancelMessage : public MessageData {
public:
    bool cancelled = false;
    // The request cannot be vetoed (a signal, the session ending); listeners
    // only learn of it.
    bool forced = false;
};

// Position in game coordinates, -1 on an axis where the pointer is outside.
class MouseMessageData : public MessageData, public Point_t<float> {
public:
    int buttons = 0;
    bool doubleClick = false;
};

class ScrollMessageData : public MessageData {
public:
    // Wheel notches, positive when the wheel turns away from the user.
    explicit ScrollMessageData(float notches = 0.0f);
    float delta = 0.0f;
    float magnitude = 0.0f;
    bool up = true;
};

// One key or character; also the fire key of a button.
class KeyStroke {
public:
    virtual ~KeyStroke() = default;
    // Sets the character and its lower-case text.
    void SetCharacter(int codePoint);
    // The same engine key and text (the character is not compared).
    bool operator==(const KeyStroke& other) const { return key == other.key && text == other.text; }
    bool operator!=(const KeyStroke& other) const { return !(*this == other); }

    int character = 0;
    std::string text;
    bool hasText = false;
    int key = 0;
};

class KeyboardMessageData : public MessageData, public KeyStroke {
public:
    bool repeated = false;
    // 0 for keys without sides, 1 left or normal, 2 right.
    int side = 0;
    // The sided key code (left or right Shift, Control, Alt, Windows key);
    // otherwise equal to key.
    int specificKey = 0;
};

class DragDropMessageData : public TemplateMessageData<std::vector<std::string>> {
public:
    const std::vector<std::string>& files() const { return value; }
    float x = 0.0f;
    float y = 0.0f;
};

class Message {
public:
    Message() = default;
    explicit Message(int id_, std::shared_ptr<MessageData> payload_ = nullptr)
        : id(id_), payload(std::move(payload_))
    {
    }
    virtual ~Message() = default;

    // The payload viewed as the kind the reader expects; null when there is
    // none or it is of another kind.
    template <class T>
    T* PayloadAs() const
    {
        return dynamic_cast<T*>(payload.get());
    }

    int id = 0;
    std::shared_ptr<MessageData> payload;
};

} // namespace Ov2
