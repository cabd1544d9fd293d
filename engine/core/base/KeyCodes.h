// The engine's platform-neutral key codes.
#pragma once

namespace Ov2 {

enum eKey : int {
    kKeyNone = 0,
    kKeyBackspace = 1,
    kKeyTab = 2,
    kKeyInsert = 3,
    kKeyDelete = 4,
    kKeyEnter = 5,
    kKeyShift = 6,
    kKeyLeftShift = 7,
    kKeyRightShift = 8,
    kKeyControl = 9,
    kKeyLeftControl = 10,
    kKeyRightControl = 11,
    kKeyAlt = 12,
    kKeyLeftAlt = 13,
    kKeyRightAlt = 14,
    kKeyPause = 15,
    kKeyEscape = 16,
    kKeySpace = 17,
    kKeyEnd = 18,
    kKeyHome = 19,
    kKeyLeft = 20,
    kKeyUp = 21,
    kKeyRight = 22,
    kKeyDown = 23,
    kKeyPageDown = 24,
    kKeyPageUp = 25,
    kKeyWindows = 26,
    kKeyLeftWindows = 27,
    kKeyRightWindows = 28,
    kKeyApps = 29,
    kKeyCapsLock = 30,
    kKeyNumLock = 31,
    kKeyScrollLock = 32,
    kKeyNumpad0 = 33, // to kKeyNumpad0 + 9
    kKeyNumpadMultiply = 43,
    kKeyNumpadAdd = 44,
    kKeyNumpadSeparator = 45,
    kKeyNumpadSubtract = 46,
    kKeyNumpadDecimal = 47,
    kKeyNumpadDivide = 48,
    kKeyPlus = 49,
    kKeyComma = 50,
    kKeyMinus = 51,
    kKeyPeriod = 52,
    kKeyF1 = 53, // to kKeyF1 + 23 (F24)
    kKeyF24 = 76,
};

// The platform key (an SDL key code) as an engine key; 0 for keys outside
// the table, among them letters and digits, which travel as characters.
int VirtualKeyToEngineKey(int sdlKeycode);

// The character of an engine key, 0 when it has none.
int EngineKeyCharacter(int key);

// True while the key is held (either side for the side-less Shift, Control,
// Alt and Windows keys). Key 0 is never held.
bool IsKeyDown(int key);

} // namespace Ov2
