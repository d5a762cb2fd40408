/*
 * Builds the three tables that turn key names and physical key codes into kitty functional keys.
 * Each is a function-local static, which C++ initialises once even when several threads arrive
 * together, and callers share it by const reference. A key name does not say which side a modifier
 * is on, so the name table settles on the left one, while the code table tells left from right.
 * The same navigation name can lead to different keys in the name and keypad tables, so the caller
 * has to choose the table before looking up.
 */
#include "Vorlith/terminal/input/TerminalKeyNames.h"

#include <array>
#include <string>

namespace vorlith {

namespace {

using Key = KittyFunctionalKey;

// Relies on the enumerators after `first` being consecutive: nth(Key::f1, 4) is four past f1 and
// is stored under "F5". An enumerator inserted among the function keys would shift every later
// name.
Key nth(Key first, int n) { return static_cast<Key>(static_cast<int>(first) + n); }

} // namespace

const TerminalKeyNameTable& keyNameTable()
{
    static const TerminalKeyNameTable table = [] {
        TerminalKeyNameTable t{
            {"Escape", Key::escape},
            {"Enter", Key::enter},
            {"Tab", Key::tab},
            {"Backspace", Key::backspace},
            {"Insert", Key::insert},
            {"Delete", Key::delete_},
            {"ArrowUp", Key::up},
            {"ArrowDown", Key::down},
            {"ArrowLeft", Key::left},
            {"ArrowRight", Key::right},
            {"Home", Key::home},
            {"End", Key::end},
            {"PageUp", Key::pageUp},
            {"PageDown", Key::pageDown},
            {"CapsLock", Key::capsLock},
            {"NumLock", Key::numLock},
            {"ScrollLock", Key::scrollLock},
            {"PrintScreen", Key::printScreen},
            {"Pause", Key::pause},
            {"ContextMenu", Key::menu},
            {"Shift", Key::leftShift},
            {"Control", Key::leftControl},
            {"Alt", Key::leftAlt},
            {"Meta", Key::leftSuper},
            {"Super", Key::leftSuper},
            {"Hyper", Key::leftHyper},
            {"AltGraph", Key::rightAlt},
            {"MediaPlay", Key::mediaPlay},
            {"MediaPause", Key::mediaPause},
            {"MediaPlayPause", Key::mediaPlayPause},
            {"MediaStop", Key::mediaStop},
            {"MediaFastForward", Key::mediaFastForward},
            {"MediaRewind", Key::mediaRewind},
            {"MediaTrackNext", Key::mediaTrackNext},
            {"MediaTrackPrevious", Key::mediaTrackPrevious},
            {"AudioVolumeDown", Key::volumeDown},
            {"AudioVolumeUp", Key::volumeUp},
            {"AudioVolumeMute", Key::volumeMute},
        };
        // "F1" ... "F35"; the names live as long as the table.
        static const std::array<std::string, 35> functionNames = [] {
            std::array<std::string, 35> names;
            for (size_t i = 0; i < names.size(); ++i)
                names[i] = "F" + std::to_string(i + 1);
            return names;
        }();
        // The map's keys are views, so they must point into the static array and not into a
        // temporary string, whose characters would be gone after the statement. That array
        // finishes construction before the table does, so it is also destroyed after it.
        for (size_t i = 0; i < functionNames.size(); ++i)
            t.emplace(functionNames[i], nth(Key::f1, static_cast<int>(i)));
        return t;
    }();
    return table;
}

const TerminalKeyNameTable& keyCodeTable()
{
    // The keys are string literals, which last for the whole program, so the views need no
    // separate storage here.
    static const TerminalKeyNameTable table{
        {"Numpad0", Key::keypad0},
        {"Numpad1", Key::keypad1},
        {"Numpad2", Key::keypad2},
        {"Numpad3", Key::keypad3},
        {"Numpad4", Key::keypad4},
        {"Numpad5", Key::keypad5},
        {"Numpad6", Key::keypad6},
        {"Numpad7", Key::keypad7},
        {"Numpad8", Key::keypad8},
        {"Numpad9", Key::keypad9},
        {"NumpadDecimal", Key::keypadDecimal},
        {"NumpadDivide", Key::keypadDivide},
        {"NumpadMultiply", Key::keypadMultiply},
        {"NumpadSubtract", Key::keypadSubtract},
        {"NumpadAdd", Key::keypadAdd},
        {"NumpadEnter", Key::keypadEnter},
        {"NumpadEqual", Key::keypadEqual},
        {"NumpadComma", Key::keypadSeparator},
        {"ShiftLeft", Key::leftShift},
        {"ShiftRight", Key::rightShift},
        {"ControlLeft", Key::leftControl},
        {"ControlRight", Key::rightControl},
        {"AltLeft", Key::leftAlt},
        {"AltRight", Key::rightAlt},
        {"MetaLeft", Key::leftSuper},
        {"MetaRight", Key::rightSuper},
    };
    return table;
}

const TerminalKeyNameTable& numpadKeyNameTable()
{
    // "Home" gives keypadHome here but home in keyNameTable; "Clear" has an entry only in this
    // table.
    static const TerminalKeyNameTable table{
        {"ArrowLeft", Key::keypadLeft}, {"ArrowRight", Key::keypadRight}, {"ArrowUp", Key::keypadUp},
        {"ArrowDown", Key::keypadDown}, {"PageUp", Key::keypadPageUp},    {"PageDown", Key::keypadPageDown},
        {"Home", Key::keypadHome},      {"End", Key::keypadEnd},          {"Insert", Key::keypadInsert},
        {"Delete", Key::keypadDelete},  {"Clear", Key::keypadBegin},
    };
    return table;
}

} // namespace vorlith
