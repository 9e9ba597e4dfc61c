// The keyboard table: every key of a standard keyboard (with the keypad, the
// international keys and the usual media keys), its SDL scancode, its scan
// code in the keyboard state and its English name. One row a key; a scan code
// may appear under more than one SDL scancode when SDL tells apart keys that
// share one position.
#include "platform/input/input.h"

#include <SDL_scancode.h>

namespace {

// Serves both arrays below. Rows of kKeys fill both lookup directions, while rows of kNamedOnly
// contribute only scan and name and leave sdl at 0.
struct KeyRow {
    // Used as an index into Tables::fromSdl, so in kKeys it must lie between 0 and
    // SDL_NUM_SCANCODES - 1. A value outside that range stops the build, because the table is
    // filled during constant evaluation.
    int sdl;
    // Indexes both the 256-entry name table and System::keys, so every uint8_t value fits. In
    // kKeys it must not be 0, since watchEvents takes 0 to mean that there is no such key and
    // drops the event.
    uint8_t scan;
    // Points to a string literal, so the pointer can be handed out and kept for the whole run.
    const char* name;
};

// Row order matters where two rows share a scan code, because the name in the earlier row is kept.
// Such keys also share one entry of the keyboard state: with PRINTSCREEN and SYSREQ both held,
// releasing either one clears PIK_SYSRQ. Give an SDL scancode one row only, as a later row with
// the same scancode would silently replace the earlier mapping.
constexpr KeyRow kKeys[] = {
    {SDL_SCANCODE_ESCAPE, PIK_ESCAPE, "Esc"},
    {SDL_SCANCODE_1, PIK_1, "1"},
    {SDL_SCANCODE_2, PIK_2, "2"},
    {SDL_SCANCODE_3, PIK_3, "3"},
    {SDL_SCANCODE_4, PIK_4, "4"},
    {SDL_SCANCODE_5, PIK_5, "5"},
    {SDL_SCANCODE_6, PIK_6, "6"},
    {SDL_SCANCODE_7, PIK_7, "7"},
    {SDL_SCANCODE_8, PIK_8, "8"},
    {SDL_SCANCODE_9, PIK_9, "9"},
    {SDL_SCANCODE_0, PIK_0, "0"},
    {SDL_SCANCODE_MINUS, PIK_MINUS, "-"},
    {SDL_SCANCODE_EQUALS, PIK_EQUALS, "="},
    {SDL_SCANCODE_BACKSPACE, PIK_BACK, "Backspace"},
    {SDL_SCANCODE_TAB, PIK_TAB, "Tab"},
    {SDL_SCANCODE_Q, PIK_Q, "Q"},
    {SDL_SCANCODE_W, PIK_W, "W"},
    {SDL_SCANCODE_E, PIK_E, "E"},
    {SDL_SCANCODE_R, PIK_R, "R"},
    {SDL_SCANCODE_T, PIK_T, "T"},
    {SDL_SCANCODE_Y, PIK_Y, "Y"},
    {SDL_SCANCODE_U, PIK_U, "U"},
    {SDL_SCANCODE_I, PIK_I, "I"},
    {SDL_SCANCODE_O, PIK_O, "O"},
    {SDL_SCANCODE_P, PIK_P, "P"},
    {SDL_SCANCODE_LEFTBRACKET, PIK_LBRACKET, "["},
    {SDL_SCANCODE_RIGHTBRACKET, PIK_RBRACKET, "]"},
    {SDL_SCANCODE_RETURN, PIK_RETURN, "Enter"},
    {SDL_SCANCODE_LCTRL, PIK_LCONTROL, "Ctrl"},
    {SDL_SCANCODE_A, PIK_A, "A"},
    {SDL_SCANCODE_S, PIK_S, "S"},
    {SDL_SCANCODE_D, PIK_D, "D"},
    {SDL_SCANCODE_F, PIK_F, "F"},
    {SDL_SCANCODE_G, PIK_G, "G"},
    {SDL_SCANCODE_H, PIK_H, "H"},
    {SDL_SCANCODE_J, PIK_J, "J"},
    {SDL_SCANCODE_K, PIK_K, "K"},
    {SDL_SCANCODE_L, PIK_L, "L"},
    {SDL_SCANCODE_SEMICOLON, PIK_SEMICOLON, ";"},
    {SDL_SCANCODE_APOSTROPHE, PIK_APOSTROPHE, "'"},
    {SDL_SCANCODE_GRAVE, PIK_GRAVE, "`"},
    {SDL_SCANCODE_LSHIFT, PIK_LSHIFT, "Shift"},
    {SDL_SCANCODE_BACKSLASH, PIK_BACKSLASH, "\\"},
    // The key left of Return on ISO keyboards sits where the backslash key
    // of ANSI keyboards does and sends the same scan code.
    {SDL_SCANCODE_NONUSHASH, PIK_BACKSLASH, "\\"},
    {SDL_SCANCODE_Z, PIK_Z, "Z"},
    {SDL_SCANCODE_X, PIK_X, "X"},
    {SDL_SCANCODE_C, PIK_C, "C"},
    {SDL_SCANCODE_V, PIK_V, "V"},
    {SDL_SCANCODE_B, PIK_B, "B"},
    {SDL_SCANCODE_N, PIK_N, "N"},
    {SDL_SCANCODE_M, PIK_M, "M"},
    {SDL_SCANCODE_COMMA, PIK_COMMA, ","},
    {SDL_SCANCODE_PERIOD, PIK_PERIOD, "."},
    {SDL_SCANCODE_SLASH, PIK_SLASH, "/"},
    {SDL_SCANCODE_RSHIFT, PIK_RSHIFT, "Right Shift"},
    {SDL_SCANCODE_KP_MULTIPLY, PIK_MULTIPLY, "Num *"},
    {SDL_SCANCODE_LALT, PIK_LMENU, "Alt"},
    {SDL_SCANCODE_SPACE, PIK_SPACE, "Space"},
    {SDL_SCANCODE_CAPSLOCK, PIK_CAPITAL, "Caps Lock"},
    {SDL_SCANCODE_F1, PIK_F1, "F1"},
    {SDL_SCANCODE_F2, PIK_F2, "F2"},
    {SDL_SCANCODE_F3, PIK_F3, "F3"},
    {SDL_SCANCODE_F4, PIK_F4, "F4"},
    {SDL_SCANCODE_F5, PIK_F5, "F5"},
    {SDL_SCANCODE_F6, PIK_F6, "F6"},
    {SDL_SCANCODE_F7, PIK_F7, "F7"},
    {SDL_SCANCODE_F8, PIK_F8, "F8"},
    {SDL_SCANCODE_F9, PIK_F9, "F9"},
    {SDL_SCANCODE_F10, PIK_F10, "F10"},
    {SDL_SCANCODE_NUMLOCKCLEAR, PIK_NUMLOCK, "Num Lock"},
    {SDL_SCANCODE_SCROLLLOCK, PIK_SCROLL, "Scroll Lock"},
    {SDL_SCANCODE_KP_7, PIK_NUMPAD7, "Num 7"},
    {SDL_SCANCODE_KP_8, PIK_NUMPAD8, "Num 8"},
    {SDL_SCANCODE_KP_9, PIK_NUMPAD9, "Num 9"},
    {SDL_SCANCODE_KP_MINUS, PIK_SUBTRACT, "Num -"},
    {SDL_SCANCODE_KP_4, PIK_NUMPAD4, "Num 4"},
    {SDL_SCANCODE_KP_5, PIK_NUMPAD5, "Num 5"},
    {SDL_SCANCODE_KP_6, PIK_NUMPAD6, "Num 6"},
    {SDL_SCANCODE_KP_PLUS, PIK_ADD, "Num +"},
    {SDL_SCANCODE_KP_1, PIK_NUMPAD1, "Num 1"},
    {SDL_SCANCODE_KP_2, PIK_NUMPAD2, "Num 2"},
    {SDL_SCANCODE_KP_3, PIK_NUMPAD3, "Num 3"},
    {SDL_SCANCODE_KP_0, PIK_NUMPAD0, "Num 0"},
    {SDL_SCANCODE_KP_PERIOD, PIK_DECIMAL, "Num Del"},
    {SDL_SCANCODE_NONUSBACKSLASH, PIK_OEM_102, "<"},
    {SDL_SCANCODE_F11, PIK_F11, "F11"},
    {SDL_SCANCODE_F12, PIK_F12, "F12"},
    {SDL_SCANCODE_F13, PIK_F13, "F13"},
    {SDL_SCANCODE_F14, PIK_F14, "F14"},
    {SDL_SCANCODE_F15, PIK_F15, "F15"},
    {SDL_SCANCODE_INTERNATIONAL2, PIK_KANA, "Kana"},
    {SDL_SCANCODE_INTERNATIONAL1, PIK_ABNT_C1, "Ro"},
    {SDL_SCANCODE_INTERNATIONAL4, PIK_CONVERT, "Convert"},
    {SDL_SCANCODE_INTERNATIONAL5, PIK_NOCONVERT, "No Convert"},
    {SDL_SCANCODE_INTERNATIONAL3, PIK_YEN, "Yen"},
    {SDL_SCANCODE_KP_EQUALS, PIK_NUMPADEQUALS, "Num ="},
    {SDL_SCANCODE_AUDIOPREV, PIK_PREVTRACK, "Previous Track"},
    {SDL_SCANCODE_AUDIONEXT, PIK_NEXTTRACK, "Next Track"},
    {SDL_SCANCODE_KP_ENTER, PIK_NUMPADENTER, "Num Enter"},
    {SDL_SCANCODE_RCTRL, PIK_RCONTROL, "Right Ctrl"},
    {SDL_SCANCODE_MUTE, PIK_MUTE, "Mute"},
    {SDL_SCANCODE_AUDIOMUTE, PIK_MUTE, "Mute"},
    {SDL_SCANCODE_CALCULATOR, PIK_CALCULATOR, "Calculator"},
    {SDL_SCANCODE_AUDIOPLAY, PIK_PLAYPAUSE, "Play/Pause"},
    {SDL_SCANCODE_AUDIOSTOP, PIK_MEDIASTOP, "Media Stop"},
    {SDL_SCANCODE_VOLUMEDOWN, PIK_VOLUMEDOWN, "Volume Down"},
    {SDL_SCANCODE_VOLUMEUP, PIK_VOLUMEUP, "Volume Up"},
    {SDL_SCANCODE_AC_HOME, PIK_WEBHOME, "Web Home"},
    {SDL_SCANCODE_KP_COMMA, PIK_NUMPADCOMMA, "Num ,"},
    {SDL_SCANCODE_KP_DIVIDE, PIK_DIVIDE, "Num /"},
    {SDL_SCANCODE_PRINTSCREEN, PIK_SYSRQ, "Prnt Scrn"},
    {SDL_SCANCODE_SYSREQ, PIK_SYSRQ, "Prnt Scrn"},
    {SDL_SCANCODE_RALT, PIK_RMENU, "Right Alt"},
    {SDL_SCANCODE_PAUSE, PIK_PAUSE, "Pause"},
    {SDL_SCANCODE_HOME, PIK_HOME, "Home"},
    {SDL_SCANCODE_UP, PIK_UP, "Up"},
    {SDL_SCANCODE_PAGEUP, PIK_PRIOR, "Page Up"},
    {SDL_SCANCODE_LEFT, PIK_LEFT, "Left"},
    {SDL_SCANCODE_RIGHT, PIK_RIGHT, "Right"},
    {SDL_SCANCODE_END, PIK_END, "End"},
    {SDL_SCANCODE_DOWN, PIK_DOWN, "Down"},
    {SDL_SCANCODE_PAGEDOWN, PIK_NEXT, "Page Down"},
    {SDL_SCANCODE_INSERT, PIK_INSERT, "Insert"},
    {SDL_SCANCODE_DELETE, PIK_DELETE, "Delete"},
    {SDL_SCANCODE_LGUI, PIK_LWIN, "Left Windows"},
    {SDL_SCANCODE_RGUI, PIK_RWIN, "Right Windows"},
    {SDL_SCANCODE_APPLICATION, PIK_APPS, "Application"},
    {SDL_SCANCODE_POWER, PIK_POWER, "Power"},
    {SDL_SCANCODE_SLEEP, PIK_SLEEP, "Sleep"},
    {SDL_SCANCODE_AC_SEARCH, PIK_WEBSEARCH, "Web Search"},
    {SDL_SCANCODE_AC_BOOKMARKS, PIK_WEBFAVORITES, "Web Favorites"},
    {SDL_SCANCODE_AC_REFRESH, PIK_WEBREFRESH, "Web Refresh"},
    {SDL_SCANCODE_AC_STOP, PIK_WEBSTOP, "Web Stop"},
    {SDL_SCANCODE_STOP, PIK_WEBSTOP, "Web Stop"},
    {SDL_SCANCODE_AC_FORWARD, PIK_WEBFORWARD, "Web Forward"},
    {SDL_SCANCODE_AC_BACK, PIK_WEBBACK, "Web Back"},
    {SDL_SCANCODE_COMPUTER, PIK_MYCOMPUTER, "My Computer"},
    {SDL_SCANCODE_MAIL, PIK_MAIL, "Mail"},
    {SDL_SCANCODE_MEDIASELECT, PIK_MEDIASELECT, "Media Select"},
};

// Scan codes of keyboards that SDL has no scancode for; they still get a
// name so that a code read from a file shows one.
constexpr KeyRow kNamedOnly[] = {
    {0, PIK_ABNT_C2, "Num ."},
    {0, PIK_AT, "@"},
    {0, PIK_COLON, ":"},
    {0, PIK_UNDERLINE, "_"},
    {0, PIK_KANJI, "Kanji"},
    {0, PIK_STOP, "Stop"},
    {0, PIK_AX, "AX"},
    {0, PIK_UNLABELED, "Unlabeled"},
    {0, PIK_WAKE, "Wake"},
};

// Turns the row lists into two directly indexed arrays, so that a lookup for a key event is one
// array read instead of a walk through the rows.
struct Tables {
    // SDL scancodes without a row stay 0, which piScanCodeFromSdl passes on as its "no key"
    // answer.
    uint8_t fromSdl[SDL_NUM_SCANCODES] = {};
    // Scan codes named by neither array stay null.
    const char* names[256] = {};
    // Both arrays are already zeroed by their member initialisers when this body starts; the null
    // test on names below depends on that.
    constexpr Tables() {
        for (const KeyRow& row : kKeys) {
            // Several SDL scancodes may lead to one scan code: MUTE and AUDIOMUTE each get their
            // own entry here, both holding PIK_MUTE.
            fromSdl[row.sdl] = row.scan;
            // The first name wins. For PIK_WEBSTOP the AC_STOP row sets the name and the later
            // STOP row finds it taken, so a new alias row placed further down cannot rename a key.
            if (!names[row.scan]) names[row.scan] = row.name;
        }
        // The sdl field is left out on purpose: it is 0 in these rows, which is
        // SDL_SCANCODE_UNKNOWN, and storing it would make unknown keys report the last code in the
        // list. Names are set here without a null test, so a scan code listed in both arrays would
        // take its name from this one.
        for (const KeyRow& row : kNamedOnly) names[row.scan] = row.name;
    }
};

// Built at compile time and constant afterwards, so there is no start-up order to respect and
// threads can read it without the input lock.
constexpr Tables kTables;

} // namespace

// Maps an SDL scancode to the index used in System::keys, with 0 for a key that has none. Callers
// must test for 0 before indexing, as watchEvents does.
uint8_t piScanCodeFromSdl(int sdlScancode) {
    // The scancode arrives as a plain int, so both ends are checked before it becomes an index; -1
    // and SDL_NUM_SCANCODES itself both give 0.
    if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) return 0;
    return kTables.fromSdl[sdlScancode];
}

// Gives the name for a keyboard-state scan code, or null when the code has none, so callers must
// check before using it as a string. The text is static and must not be freed.
const char* piKeyName(uint8_t scanCode) {
    // Needs no range check, since a uint8_t cannot exceed 255 and the table has 256 entries.
    return kTables.names[scanCode];
}
