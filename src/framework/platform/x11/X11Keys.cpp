/*
 * Turns what X reports about a key into the framework's terms along two separate paths. One is a
 * lookup in m_keyMap, which the X11Window constructor fills through fillKeyMap, so it is ready
 * before init opens the display. The other builds the modifier bits from an event's state mask and
 * uses no member. For a key event, processKey asks modifiersFromState first and translateKeySym
 * second; pointer events need the modifiers alone.
 */
#include "framework/platform/x11/X11Window.h"

#include <utility>

#include <X11/Xlib.h>
#include <X11/keysym.h>

// The key table: X key symbols to the framework's keys, and the modifier bits
// of an event's state.

namespace {

bool isModifierKey(Fw::Key key)
{
    return key == Fw::KeyCtrl || key == Fw::KeyShift || key == Fw::KeyAlt || key == Fw::KeyMeta;
}

}

// Left and right variants share one framework key, so the table cannot tell which side was
// pressed. A symbol with no entry, such as the keypad digits that Num Lock yields, is later
// answered with KeyUnknown.
void X11Window::fillKeyMap()
{
    const std::pair<KeySym, Fw::Key> keys[] = {
        {XK_Escape, Fw::KeyEscape},
        {XK_Tab, Fw::KeyTab},
        {XK_ISO_Left_Tab, Fw::KeyTab},
        {XK_BackSpace, Fw::KeyBackspace},
        {XK_Return, Fw::KeyEnter},
        {XK_KP_Enter, Fw::KeyEnter},
        {XK_Insert, Fw::KeyInsert},
        {XK_Delete, Fw::KeyDelete},
        {XK_KP_Delete, Fw::KeyDelete},
        {XK_Pause, Fw::KeyPause},
        {XK_Print, Fw::KeyPrintScreen},
        {XK_Home, Fw::KeyHome},
        {XK_End, Fw::KeyEnd},
        {XK_Prior, Fw::KeyPageUp},
        {XK_Next, Fw::KeyPageDown},
        {XK_Up, Fw::KeyUp},
        {XK_Down, Fw::KeyDown},
        {XK_Left, Fw::KeyLeft},
        {XK_Right, Fw::KeyRight},
        {XK_Num_Lock, Fw::KeyNumLock},
        {XK_Scroll_Lock, Fw::KeyScrollLock},
        {XK_Caps_Lock, Fw::KeyCapsLock},
        {XK_Control_L, Fw::KeyCtrl},
        {XK_Control_R, Fw::KeyCtrl},
        {XK_Shift_L, Fw::KeyShift},
        {XK_Shift_R, Fw::KeyShift},
        {XK_Alt_L, Fw::KeyAlt},
        {XK_Alt_R, Fw::KeyAlt},
        {XK_Meta_L, Fw::KeyAlt},
        {XK_Meta_R, Fw::KeyAlt},
        {XK_ISO_Level3_Shift, Fw::KeyAlt},
        {XK_Super_L, Fw::KeyMeta},
        {XK_Super_R, Fw::KeyMeta},
        {XK_Menu, Fw::KeyMenu},
        {XK_space, Fw::KeySpace},
        {XK_apostrophe, Fw::KeyApostrophe},
        {XK_comma, Fw::KeyComma},
        {XK_minus, Fw::KeyMinus},
        {XK_period, Fw::KeyPeriod},
        {XK_slash, Fw::KeySlash},
        {XK_semicolon, Fw::KeySemicolon},
        {XK_equal, Fw::KeyEqual},
        {XK_bracketleft, Fw::KeyLeftBracket},
        {XK_backslash, Fw::KeyBackslash},
        {XK_bracketright, Fw::KeyRightBracket},
        {XK_grave, Fw::KeyGrave},
        // Without Num Lock the keypad digits are cursor keys of their own.
        {XK_KP_Insert, Fw::KeyNumpad0},
        {XK_KP_End, Fw::KeyNumpad1},
        {XK_KP_Down, Fw::KeyNumpad2},
        {XK_KP_Next, Fw::KeyNumpad3},
        {XK_KP_Left, Fw::KeyNumpad4},
        {XK_KP_Begin, Fw::KeyNumpad5},
        {XK_KP_Right, Fw::KeyNumpad6},
        {XK_KP_Home, Fw::KeyNumpad7},
        {XK_KP_Up, Fw::KeyNumpad8},
        {XK_KP_Prior, Fw::KeyNumpad9},
    };
    for (const auto& [keySym, key] : keys)
        m_keyMap[static_cast<int>(keySym)] = key;
    for (int i = 0; i < 10; ++i)
        m_keyMap[XK_0 + i] = static_cast<Fw::Key>(Fw::Key0 + i);
    // Both cases lead to the same key: XK_c and XK_C are each 2 past their A, so both give KeyA +
    // 2. This relies on the framework's letters having consecutive values.
    for (int i = 0; i < 26; ++i) {
        m_keyMap[XK_a + i] = static_cast<Fw::Key>(Fw::KeyA + i);
        m_keyMap[XK_A + i] = static_cast<Fw::Key>(Fw::KeyA + i);
    }
    // F1 to F5 and F6 to F12 are filled as two runs, each counted from its own first framework
    // key, so only the values inside a run must be consecutive.
    for (int i = 0; i < 5; ++i)
        m_keyMap[XK_F1 + i] = static_cast<Fw::Key>(Fw::KeyF1 + i);
    for (int i = 0; i < 7; ++i)
        m_keyMap[XK_F6 + i] = static_cast<Fw::Key>(Fw::KeyF6 + i);
}

Fw::Key X11Window::translateKeySym(XId keySym) const
{
    // The symbol is narrowed to int exactly as when the table was filled; both sides must use the
    // same cast to meet.
    const auto it = m_keyMap.find(static_cast<int>(keySym));
    if (it == m_keyMap.end())
        return Fw::KeyUnknown;
    // Modifier keys only ever show as modifier bits.
    if (isModifierKey(it->second))
        return Fw::KeyUnknown;
    return it->second;
}

// X reports the state as it was just before the event, so a modifier's own press or release is not
// in it yet. The switch corrects that one bit: pressing Shift arrives without ShiftMask and still
// gives shift, releasing it arrives with the mask and gives none. Callers with no key pass
// NoSymbol, which leaves the mask's answer as it is.
int X11Window::modifiersFromState(unsigned state, XId keySym, bool pressed)
{
    bool ctrl = state & ControlMask;
    bool shift = state & ShiftMask;
    bool alt = state & Mod1Mask;
    bool meta = state & Mod4Mask;
    switch (keySym) {
        case XK_Control_L:
        case XK_Control_R:
            ctrl = pressed;
            break;
        case XK_Shift_L:
        case XK_Shift_R:
            shift = pressed;
            break;
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R:
            alt = pressed;
            break;
        case XK_Super_L:
        case XK_Super_R:
            meta = pressed;
            break;
        default:
            break;
    }
    int modifiers = Fw::KeyboardNoModifier;
    // Ctrl sets two bits, the other modifiers one each.
    if (ctrl)
        modifiers |= Fw::KeyboardCtrlModifier | Fw::KeyboardCtrlDownModifier;
    if (alt)
        modifiers |= Fw::KeyboardAltModifier;
    if (shift)
        modifiers |= Fw::KeyboardShiftModifier;
    if (meta)
        modifiers |= Fw::KeyboardMetaModifier;
    return modifiers;
}
