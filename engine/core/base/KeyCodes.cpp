/*
 * Holds the engine's key table: each record ties an engine key code to the character it types and
 * the SDL key codes that produce it. All lookups scan the table in order: by engine code for the
 * character and the pressed test, and by SDL code for translating incoming events. Side-less
 * modifier records let a pressed test read either side's key, and the translation leaves them out,
 * so it yields the sided codes.
 */
#include "engine/core/base/KeyCodes.h"

#include "engine/platform/System.h"

#include <SDL.h>

#include <initializer_list>

namespace Ov2 {

namespace {

// character is 0 for keys that type nothing.
struct KeyRecord {
    int key;
    int character;
    std::initializer_list<SDL_Keycode> sdlKeys; // the first is the main one
};

// Keys with sides list both SDL keys, so that the side-less code reads
// either; the mapping from SDL keys goes to the sided codes.
const KeyRecord kKeys[] = {
    {kKeyBackspace, 8, {SDLK_BACKSPACE}},
    {kKeyTab, 9, {SDLK_TAB}},
    {kKeyInsert, 0, {SDLK_INSERT}},
    {kKeyDelete, 127, {SDLK_DELETE}},
    {kKeyEnter, 10, {SDLK_RETURN, SDLK_KP_ENTER, SDLK_RETURN2}},
    {kKeyShift, 0, {SDLK_LSHIFT, SDLK_RSHIFT}},
    {kKeyLeftShift, 0, {SDLK_LSHIFT}},
    {kKeyRightShift, 0, {SDLK_RSHIFT}},
    {kKeyControl, 0, {SDLK_LCTRL, SDLK_RCTRL}},
    {kKeyLeftControl, 0, {SDLK_LCTRL}},
    {kKeyRightControl, 0, {SDLK_RCTRL}},
    {kKeyAlt, 0, {SDLK_LALT, SDLK_RALT}},
    {kKeyLeftAlt, 0, {SDLK_LALT}},
    {kKeyRightAlt, 0, {SDLK_RALT}},
    {kKeyPause, 0, {SDLK_PAUSE}},
    {kKeyEscape, 27, {SDLK_ESCAPE}},
    {kKeySpace, 32, {SDLK_SPACE}},
    {kKeyEnd, 0, {SDLK_END}},
    {kKeyHome, 0, {SDLK_HOME}},
    {kKeyLeft, 0, {SDLK_LEFT}},
    {kKeyUp, 0, {SDLK_UP}},
    {kKeyRight, 0, {SDLK_RIGHT}},
    {kKeyDown, 0, {SDLK_DOWN}},
    {kKeyPageDown, 0, {SDLK_PAGEDOWN}},
    {kKeyPageUp, 0, {SDLK_PAGEUP}},
    {kKeyWindows, 0, {SDLK_LGUI, SDLK_RGUI}},
    {kKeyLeftWindows, 0, {SDLK_LGUI}},
    {kKeyRightWindows, 0, {SDLK_RGUI}},
    {kKeyApps, 0, {SDLK_APPLICATION, SDLK_MENU}},
    {kKeyCapsLock, 0, {SDLK_CAPSLOCK}},
    {kKeyNumLock, 0, {SDLK_NUMLOCKCLEAR}},
    {kKeyScrollLock, 0, {SDLK_SCROLLLOCK}},
    {kKeyNumpad0 + 0, '0', {SDLK_KP_0}},
    {kKeyNumpad0 + 1, '1', {SDLK_KP_1}},
    {kKeyNumpad0 + 2, '2', {SDLK_KP_2}},
    {kKeyNumpad0 + 3, '3', {SDLK_KP_3}},
    {kKeyNumpad0 + 4, '4', {SDLK_KP_4}},
    {kKeyNumpad0 + 5, '5', {SDLK_KP_5}},
    {kKeyNumpad0 + 6, '6', {SDLK_KP_6}},
    {kKeyNumpad0 + 7, '7', {SDLK_KP_7}},
    {kKeyNumpad0 + 8, '8', {SDLK_KP_8}},
    {kKeyNumpad0 + 9, '9', {SDLK_KP_9}},
    {kKeyNumpadMultiply, '*', {SDLK_KP_MULTIPLY}},
    {kKeyNumpadAdd, '+', {SDLK_KP_PLUS}},
    {kKeyNumpadSeparator, 10, {SDLK_SEPARATOR, SDLK_KP_COMMA}},
    {kKeyNumpadSubtract, '-', {SDLK_KP_MINUS}},
    {kKeyNumpadDecimal, '.', {SDLK_KP_PERIOD, SDLK_KP_DECIMAL}},
    {kKeyNumpadDivide, '/', {SDLK_KP_DIVIDE}},
    {kKeyPlus, '+', {SDLK_EQUALS, SDLK_PLUS}},
    {kKeyComma, ',', {SDLK_COMMA}},
    {kKeyMinus, '-', {SDLK_MINUS}},
    {kKeyPeriod, '.', {SDLK_PERIOD}},
    {kKeyF1 + 0, 0, {SDLK_F1}},
    {kKeyF1 + 1, 0, {SDLK_F2}},
    {kKeyF1 + 2, 0, {SDLK_F3}},
    {kKeyF1 + 3, 0, {SDLK_F4}},
    {kKeyF1 + 4, 0, {SDLK_F5}},
    {kKeyF1 + 5, 0, {SDLK_F6}},
    {kKeyF1 + 6, 0, {SDLK_F7}},
    {kKeyF1 + 7, 0, {SDLK_F8}},
    {kKeyF1 + 8, 0, {SDLK_F9}},
    {kKeyF1 + 9, 0, {SDLK_F10}},
    {kKeyF1 + 10, 0, {SDLK_F11}},
    {kKeyF1 + 11, 0, {SDLK_F12}},
    {kKeyF1 + 12, 0, {SDLK_F13}},
    {kKeyF1 + 13, 0, {SDLK_F14}},
    {kKeyF1 + 14, 0, {SDLK_F15}},
    {kKeyF1 + 15, 0, {SDLK_F16}},
    {kKeyF1 + 16, 0, {SDLK_F17}},
    {kKeyF1 + 17, 0, {SDLK_F18}},
    {kKeyF1 + 18, 0, {SDLK_F19}},
    {kKeyF1 + 19, 0, {SDLK_F20}},
    {kKeyF1 + 20, 0, {SDLK_F21}},
    {kKeyF1 + 21, 0, {SDLK_F22}},
    {kKeyF1 + 22, 0, {SDLK_F23}},
    {kKeyF1 + 23, 0, {SDLK_F24}},
};

// Returns the first record with the code, or null for a code not in the table.
const KeyRecord* FindKey(int key)
{
    for (const KeyRecord& record : kKeys) {
        if (record.key == key)
            return &record;
    }
    return nullptr;
}

// The four side-less modifier codes, whose records list the keys of both sides.
bool HasSides(int key)
{
    return key == kKeyShift || key == kKeyControl || key == kKeyAlt || key == kKeyWindows;
}

} // namespace

int VirtualKeyToEngineKey(int sdlKeycode)
{
    for (const KeyRecord& record : kKeys) {
        // Skipping them leaves the sided record as the match: SDLK_LSHIFT gives kKeyLeftShift, not
        // kKeyShift.
        if (HasSides(record.key))
            continue;
        // Any listed SDL key matches, so SDLK_KP_ENTER and SDLK_RETURN2 both give kKeyEnter; codes
        // in no record give kKeyNone.
        for (SDL_Keycode k : record.sdlKeys) {
            if (k == sdlKeycode)
                return record.key;
        }
    }
    return kKeyNone;
}

int EngineKeyCharacter(int key)
{
    const KeyRecord* record = FindKey(key);
    // 0 both for codes not in the table and for keys that type nothing.
    return record ? record->character : 0;
}

bool IsKeyDown(int key)
{
    const KeyRecord* record = FindKey(key);
    if (!record)
        return false;
    // Pressed if any listed key is down, so kKeyShift is down while either Shift is held; each key
    // code goes through SDL's current layout to a scan code before the platform is asked.
    for (SDL_Keycode k : record->sdlKeys) {
        if (Platform::IsScancodeDown(SDL_GetScancodeFromKey(k)))
            return true;
    }
    return false;
}

} // namespace Ov2
