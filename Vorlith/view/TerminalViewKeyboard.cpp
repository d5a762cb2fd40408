/*
 * Turns Qt key events into the bytes a program reads. A press becomes a record, is tried as a
 * scroll key, and then takes the kitty path if the terminal has keyboard flags set or the legacy
 * path if not. Keys that neither path encodes directly go to interpretKeyEvents, which ends in
 * doCommand for commands and insertText for text. pendingKittyKeyEvent carries the original key
 * across that step, and kittyKeysWithReportedPress remembers which keys still owe a release.
 * Terminal modes are read under the terminal lock, and bytes are sent after it is released.
 */
#include "Vorlith/view/TerminalViewKeyboard.h"

#include "Vorlith/protocols/KittyKeyboard.h"
#include "Vorlith/selection/SelectionService.h"
#include "Vorlith/unicode/Utf8.h"
#include "Vorlith/view/TerminalKeyMapping.h"
#include "Vorlith/view/TerminalTextInput.h"
#include "Vorlith/view/TerminalView.h"
#include "common/Log.h"

#include <QKeyEvent>
#include <QString>

#include <array>
#include <utility>

namespace vorlith {

namespace {

using Flags = KeyModifierFlags;
using Mods = KittyKeyboardModifiers;
using EventType = KittyKeyboardEventType;
using Key = KittyFunctionalKey;

constexpr std::string_view esc = "\x1b";

// F1 to F12 for the function flag's fallback.
// clang-format off
constexpr std::array<std::string_view, 12> functionKeySequences{
    "\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~", "\x1b[17~",
    "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~"};
// clang-format on

uint32_t lowercased(uint32_t scalar)
{
    // Lowercasing can turn one character into several; only the first is kept, as a key is
    // described by a single scalar.
    const QString lower = QString::fromUcs4(reinterpret_cast<const char32_t*>(&scalar), 1).toLower();
    const QList<uint> scalars = lower.toUcs4();
    return scalars.isEmpty() ? scalar : scalars.front();
}

// The combining mark of a dead key's spacing accent.
std::optional<uint32_t> combiningMark(uint32_t accent)
{
    // clang-format off
    static constexpr std::array<std::pair<uint32_t, uint32_t>, 13> marks{{
        {0x60, 0x300}, {0xB4, 0x301}, {0x5E, 0x302}, {0x7E, 0x303}, {0xAF, 0x304}, {0x2D8, 0x306}, {0x2D9, 0x307},
        {0xA8, 0x308}, {0x2DA, 0x30A}, {0x2DD, 0x30B}, {0x2C7, 0x30C}, {0xB8, 0x327}, {0x2DB, 0x328},
    }};
    // clang-format on
    for (const auto& [spacing, mark] : marks)
        if (spacing == accent)
            return mark;
    // composeAccent then writes the accent in front of the text.
    return std::nullopt;
}

// A dead key's accent on the typed text: the precomposed character when there is one, else
// the accent followed by the text; space types the accent alone.
std::string composeAccent(uint32_t accent, std::string_view typed)
{
    if (typed == " ")
        return utf8Text(accent);
    const auto mark = combiningMark(accent);
    const auto first = firstScalar(typed);
    if (mark && first) {
        // The base letter comes before the mark, the order that normalization composes: e and
        // U+0300 become one scalar.
        const uint32_t pair[2] = {*first, *mark};
        const QString composed =
            QString::fromUcs4(reinterpret_cast<const char32_t*>(pair), 2).normalized(QString::NormalizationForm_C);
        // More than one scalar means there is no precomposed character, as for x with a grave
        // accent; the accent and the text are then returned side by side.
        if (composed.toUcs4().size() == 1) {
            std::string rest(typed);
            // Only the first character took the accent; whatever follows it is kept as typed.
            rest.erase(0, utf8Text(*first).size());
            return utf8Text(composed) + rest;
        }
    }
    return utf8Text(accent) + std::string(typed);
}

// The text system's binding of a key to a command, none for keys that type.
std::optional<std::string_view> keyBinding(const TerminalKeyEventRecord& event)
{
    const bool shift = event.has(Flags::shift);
    const bool command = event.has(Flags::command);
    // These keys are recognised by key code, before their characters are looked at. The keys below
    // are known by the character the record gives them.
    switch (event.keyCode) {
    case KeyCode::returnKey:
    case 76: return "insertNewline:";
    case KeyCode::tab: return shift ? "insertBacktab:" : "insertTab:";
    case KeyCode::backspace: return "deleteBackward:";
    case KeyCode::escape: return "cancelOperation:";
    default: break;
    }
    const auto c = firstScalar(event.charactersIgnoringModifiers);
    if (!c)
        return std::nullopt;
    switch (*c) {
    case FunctionKeyCharacter::up: return shift ? "moveUpAndModifySelection:" : "moveUp:";
    case FunctionKeyCharacter::down: return shift ? "moveDownAndModifySelection:" : "moveDown:";
    case FunctionKeyCharacter::left:
        // Command is tested first, so it wins over Shift on the horizontal arrows.
        return command ? "moveToLeftEndOfLine:" : shift ? "moveLeftAndModifySelection:" : "moveLeft:";
    case FunctionKeyCharacter::right:
        return command ? "moveToRightEndOfLine:" : shift ? "moveRightAndModifySelection:" : "moveRight:";
    case FunctionKeyCharacter::home:
        return shift ? "moveToBeginningOfDocumentAndModifySelection:" : "scrollToBeginningOfDocument:";
    case FunctionKeyCharacter::end: return shift ? "moveToEndOfDocumentAndModifySelection:" : "scrollToEndOfDocument:";
    case FunctionKeyCharacter::pageUp: return shift ? "pageUpAndModifySelection:" : "scrollPageUp:";
    case FunctionKeyCharacter::pageDown: return shift ? "pageDownAndModifySelection:" : "scrollPageDown:";
    case FunctionKeyCharacter::deleteForward: return "deleteForward:";
    default: return std::nullopt;
    }
}

// Tab, Enter and Backspace as Unicode keys. keyUp leaves their releases out unless the program
// wants all keys as escape codes.
bool isTextlessReleaseKey(const KittyKey& key)
{
    return key.kind == KittyKey::Kind::unicode && (key.scalar == 0x09 || key.scalar == 0x0D || key.scalar == 0x7F);
}

} // namespace

// Only a reference is kept, so the view has to outlive this object.
TerminalViewKeyboard::TerminalViewKeyboard(TerminalView& view) : view_(view) {}

// ---------------------------------------------------------------- Qt events

void TerminalViewKeyboard::keyPressEvent(QKeyEvent& event)
{
    // Accepted whatever happens next, so Qt does not pass the key on to a parent widget.
    event.accept();
    const TerminalKeyEventRecord record = records_.record(event);
    switch (record.type) {
    case TerminalKeyEventRecord::Type::flagsChanged:
        // A held modifier is still one press, so its repeats are not reported.
        if (!record.isRepeat)
            flagsChanged(record);
        break;
    case TerminalKeyEventRecord::Type::keyDown: keyDown(record); break;
    case TerminalKeyEventRecord::Type::keyUp: break;
    }
}

void TerminalViewKeyboard::keyReleaseEvent(QKeyEvent& event)
{
    event.accept();
    // Auto-repeat sends releases between the repeats; the key is still down.
    if (event.isAutoRepeat())
        return;
    // Modifier keys go to flagsChanged for press and release alike; the record, not the Qt event,
    // says which it was.
    const TerminalKeyEventRecord record = records_.record(event);
    if (record.type == TerminalKeyEventRecord::Type::flagsChanged)
        flagsChanged(record);
    else
        keyUp(record);
}

bool TerminalViewKeyboard::wantsKeyBeforeShortcuts(const QKeyEvent& event)
{
    // Ctrl+Shift combinations are the application's shortcuts, and so are the desktop's terminal
    // keys Shift+Insert (paste) and F11 (full screen); every other key is the program's. A key
    // no shortcut takes still reaches the view.
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    // The keypad bit was masked off, so Insert on the keypad counts too. The modifiers have to
    // match exactly: Ctrl+F11 is still the program's.
    if ((event.key() == Qt::Key_Insert && mods == Qt::ShiftModifier)
        || (event.key() == Qt::Key_F11 && mods == Qt::NoModifier))
        return false;
    if (!(mods.testFlag(Qt::ControlModifier) && mods.testFlag(Qt::ShiftModifier)))
        return true;
    // A Ctrl+Shift key is claimed for the terminal only if keyboard flags are on and the host's
    // callback, asked below, agrees.
    if (activeFlags().isEmpty() || !shouldSendCommandKeyToTerminal)
        return false;
    TerminalKeyEventRecordBuilder probe = records_; // the real event still comes
    return shouldSendCommandKeyToTerminal(probe.record(event));
}

void TerminalViewKeyboard::focusLost()
{
    // Releases after the focus has gone may never arrive. Forgetting the presses keeps a later
    // release from being reported for a press made before the loss.
    kittyKeysWithReportedPress.clear();
    records_.reset();
}

// ---------------------------------------------------------------- key down

void TerminalViewKeyboard::keyDown(const TerminalKeyEventRecord& event)
{
    kittyComposingKeyCode.reset();
    // A new press starts with no release owed. A repeat keeps the entry, because the first press
    // was reported and its release is still to come.
    if (!event.isRepeat)
        kittyKeysWithReportedPress.erase(event.keyCode);
    const KittyKeyboardFlags flags = activeFlags();
    bool commandToTerminal = false;
    // The host's callback is asked only for Command keys while flags are on; otherwise the answer
    // stays false.
    if (!flags.isEmpty() && event.has(Flags::command) && shouldSendCommandKeyToTerminal)
        commandToTerminal = shouldSendCommandKeyToTerminal(event);
    // The menu's key equivalents are the application's shortcuts, which Qt offers the key to
    // before the view: a key that arrives here is one no shortcut took.
    if (scrollsView(event))
        return;
    // Lets sendKittyKeyEvent know which physical key is being handled. The earlier value is put
    // back rather than cleared, so a nested call does not lose the outer key.
    const auto saved = std::exchange(kittyKeyDownCode, event.keyCode);
    // Comes after the scroll test, so scrolling with Shift keeps the selection while other keys
    // end it.
    clearSelection();
    if (!flags.isEmpty())
        kittyKeyDown(event, flags, commandToTerminal);
    else
        legacyKeyDown(event);
    kittyKeyDownCode = saved;
}

bool TerminalViewKeyboard::scrollsView(const TerminalKeyEventRecord& event)
{
    // Shift with the page keys, Home and End scrolls the view; without Shift they are the program's.
    if (!event.has(Flags::shift) || event.has(Flags::control) || event.has(Flags::option) || event.has(Flags::command))
        return false;
    const auto key = functionalKey(event);
    if (!key)
        return false;
    switch (*key) {
    case Key::pageUp: view_.pageUp(); return true;
    case Key::pageDown: view_.pageDown(); return true;
    // Home goes to the first row and End to the last possible top. On the alternate screen the
    // view's paging methods send the page key to the program instead, and the key still counts as
    // handled here.
    case Key::home: view_.scrollTo(0, true); return true;
    case Key::end: view_.scrollToPosition(1.0); return true;
    default: return false;
    }
}

// Tries the encodings from the most specific to plain text. Each attempt ends the method only if
// the encoder produced bytes; otherwise the next one gets the key. The first step depends on
// Command and Option, and a key left over at the end goes to interpretKeyEvents.
void TerminalViewKeyboard::kittyKeyDown(const TerminalKeyEventRecord& event, KittyKeyboardFlags flags,
                                        bool commandToTerminal)
{
    const bool option = event.has(Flags::option);
    const bool command = event.has(Flags::command);
    const bool both = option && command;
    const std::string& ignoring = event.charactersIgnoringModifiers;
    enum class Step : uint8_t { encode, toggle, text };
    Step step = Step::text;
    if (!both) {
        // Command alone is encoded at once, and a key without Command goes straight to the text
        // steps. Command+Option+O toggles the Meta setting unless the host gave the key to the
        // terminal; other keys with both are encoded.
        step = command ? Step::encode : Step::text;
        if (!command)
            pendingKittyKeyEvent.reset();
    } else if (!ignoring.empty() && ignoring == "o" && !commandToTerminal) {
        pendingKittyKeyEvent.reset();
        step = Step::toggle;
    } else {
        step = Step::encode;
    }
    if (step == Step::encode) {
        const EventType type = event.isRepeat ? EventType::repeatPress : EventType::press;
        if (const auto v = kittyKeyEvent(event, type, std::nullopt); v && sendKittyKeyEvent(*v))
            return;
        pendingKittyKeyEvent.reset();
        // A key with both modifiers that could not be encoded may still be the toggle. If it is
        // not O, it carries on below like other keys.
        step = both ? Step::toggle : Step::text;
    }
    if (step == Step::toggle && ignoring == "o") {
        // Command+Option+O
        optionAsMetaKey = !optionAsMetaKey;
        return;
    }

    // A program that did not ask for event types sees each repeat as a new press.
    const EventType type = event.isRepeat && flags.contains(KittyKeyboardFlags::reportEventTypes)
                               ? EventType::repeatPress
                               : EventType::press;
    // During a composition the key goes to interpretKeyEvents unencoded. Its code is kept so that
    // a functional key sent from there can still be recorded as pressed.
    if (kittyIsComposing) {
        kittyComposingKeyCode = event.keyCode;
        interpretKeyEvents(event);
        return;
    }
    if (const auto key = functionalKey(event)) {
        const KittyKeyEvent v{KittyKey::functional(*key),
                              kittyModifiers(event),
                              type,
                              keypadText(*key, event),
                              std::nullopt,
                              std::nullopt,
                              kittyIsComposing};
        if (sendKittyKeyEvent(v))
            return;
    }
    // Option that picks another character is not Meta. It is left to the text step, where
    // insertText can send the character it made.
    const bool meta = option && optionActsAsMeta(event);
    if (meta && sendKittyTextlessKey(event, type))
        return;
    // Control and Meta keys are described by the key itself, with no text attached.
    if (event.has(Flags::control) || meta) {
        if (const auto v = kittyTextEventFrom(event, type, std::nullopt); v && sendKittyKeyEvent(*v))
            return;
    }
    // The repeat reaches insertText only if the program wants event types and all keys as escape
    // codes. In other cases the pending event is marked as a press.
    const bool repeatReported = event.isRepeat && flags.contains(KittyKeyboardFlags::reportEventTypes)
                                && flags.contains(KittyKeyboardFlags::reportAllKeysAsEscapeCodes);
    // Must be set before interpretKeyEvents, since doCommand reads the modifiers from it and
    // insertText the key.
    pendingKittyKeyEvent = PendingKittyKeyEvent{event, repeatReported ? EventType::repeatPress : EventType::press};
    interpretKeyEvents(event);
}

// The branches run in a fixed order and the first that handles the key ends it: Command, Option
// with arrows, functional keys through the encoder, Meta, Control, the function flag, and last
// interpretKeyEvents. Moving one changes which bytes a combination sends.
void TerminalViewKeyboard::legacyKeyDown(const TerminalKeyEventRecord& event)
{
    const bool shift = event.has(Flags::shift);
    const bool control = event.has(Flags::control);
    const bool option = event.has(Flags::option);
    const bool command = event.has(Flags::command);
    const bool both = option && command;
    const std::string& ignoring = event.charactersIgnoringModifiers;
    const EventType type = event.isRepeat ? EventType::repeatPress : EventType::press;

    // Command+Option+O is let through to the toggle below. Command with an arrow does nothing
    // here; the range test relies on the arrow codes lying between left and up.
    if (command && (!option || ignoring != "o")) {
        if (event.keyCode >= KeyCode::left && event.keyCode <= KeyCode::up)
            return;
        interpretKeyEvents(event);
        return;
    }
    // Option alone on the arrows: word motion, and the vertical arrows as they are.
    if (option && !shift && !control && !command && !kittyIsComposing) {
        switch (event.keyCode) {
        case KeyCode::left:
            // The literal is split because b is a hex digit and would be read as part of the
            // escape. The same holds for f.
            send("\x1b"
                 "b");
            return;
        case KeyCode::right:
            send("\x1b"
                 "f");
            return;
        // Sent through the view, so the arrow follows application cursor mode.
        case KeyCode::down: view_.sendKeyDown(); return;
        case KeyCode::up: view_.sendKeyUp(); return;
        default: break;
        }
    }
    if (!command && (!option || optionActsAsMeta(event))) {
        // With no flags set, the encoder is still asked first for functional keys. If it returns
        // nothing, the branches below decide.
        if (const auto key = functionalKey(event)) {
            uint32_t m = (shift ? Mods::shift : 0) | (control ? Mods::ctrl : 0);
            if (option && optionActsAsMeta(event))
                m |= Mods::alt;
            if (command)
                m |= Mods::super;
            if (event.has(Flags::capsLock))
                m |= Mods::capsLock;
            const KittyKeyEvent v{KittyKey::functional(*key),
                                  {m},
                                  type,
                                  keypadText(*key, event),
                                  std::nullopt,
                                  std::nullopt,
                                  kittyIsComposing};
            if (sendKittyKeyEvent(v))
                return;
        }
    }
    // Only Command+Option+O gets here, as the first branch took every other Command key.
    if (both) {
        if (ignoring == "o")
            optionAsMetaKey = !optionAsMetaKey;
        interpretKeyEvents(event);
        return;
    }
    if (option && optionActsAsMeta(event)) {
        // Meta: ESC before what the key types.
        if (sendKittyTextlessKey(event, type))
            return;
        if (ignoring.empty())
            return;
        // Left and Right become word motion, ESC b and ESC f. Another key sends ESC and then its
        // characters, so Meta with x sends 0x1B 0x78.
        const auto first = firstScalar(ignoring);
        if (first == FunctionKeyCharacter::right) {
            send("\x1b"
                 "f");
        } else if (first == FunctionKeyCharacter::left) {
            send("\x1b"
                 "b");
        } else {
            send(esc);
            send(ignoring);
        }
        return;
    }
    if (control) {
        if (event.keyCode == KeyCode::space) {
            // The length is given because a view made from the literal alone would stop at the
            // zero byte and be empty.
            send(std::string_view("\0", 1));
            return;
        }
        if (ignoring.empty()) {
            interpretKeyEvents(event);
            return;
        }
        const auto first = firstScalar(ignoring);
        if (first == FunctionKeyCharacter::right) {
            send("\x1b[1;5C");
            return;
        }
        if (first == FunctionKeyCharacter::left) {
            send("\x1b[1;5D");
            return;
        }
        // Three sources are tried in turn: the key's character, the control character already in
        // the event, and the US letter of the key.
        std::string bytes = controlBytes(ignoring);
        if (bytes.empty()) {
            // A DEL found here is Backspace, so it follows the view's choice between 0x08 and
            // 0x7F. Other control characters are sent as they are.
            if (const auto s = singleControlScalar(event.characters))
                bytes = std::string(
                    1, static_cast<char>(*s == 0x7F ? (view_.backspaceKeySendsControlH() ? 0x08 : 0x7F) : *s));
        }
        // Only a single character outside ASCII is looked up this way. Control with the Cyrillic
        // letter on the C key is treated as Control with c.
        if (bytes.empty() && first && *first >= 0x80 && scalarCount(ignoring) == 1) {
            // Control on a non-Latin layout: the key's US letter.
            if (const auto base = baseLayoutKey(event))
                bytes = controlBytes(utf8Text(*base));
        }
        // A Control key for which no byte was found ends here and types nothing.
        if (!bytes.empty())
            send(bytes);
        return;
    }
    if (event.has(Flags::function)) {
        const auto first = firstScalar(ignoring);
        if (!first)
            return;
        // The bound of 12 matches the length of the table: the F5 character is f1 + 4 and picks
        // entry 4, ESC [15~.
        if (*first >= FunctionKeyCharacter::f1 && *first < FunctionKeyCharacter::f1 + 12)
            send(functionKeySequences[*first - FunctionKeyCharacter::f1]);
        else if (*first == FunctionKeyCharacter::deleteForward)
            send("\x1b[3~");
        else if (*first == FunctionKeyCharacter::pageUp)
            view_.pageUp();
        else if (*first == FunctionKeyCharacter::pageDown)
            view_.pageDown();
        else
            interpretKeyEvents(event);
        return;
    }
    interpretKeyEvents(event);
}

// ---------------------------------------------------------------- key up and modifiers

void TerminalViewKeyboard::keyUp(const TerminalKeyEventRecord& event)
{
    // This key no longer belongs to the composition once it is up.
    if (kittyComposingKeyCode == event.keyCode)
        kittyComposingKeyCode.reset();
    // Only keys whose press was reported have their release reported.
    if (kittyKeysWithReportedPress.erase(event.keyCode) == 0)
        return;
    // Read after the entry was erased, so a program that turned the reports off in the meantime
    // leaves no stale entry behind.
    const KittyKeyboardFlags flags = activeFlags();
    if (!flags.contains(KittyKeyboardFlags::reportEventTypes))
        return;
    const auto v = kittyKeyEvent(event, EventType::release, std::nullopt);
    if (!v)
        return;
    if (!flags.contains(KittyKeyboardFlags::reportAllKeysAsEscapeCodes) && isTextlessReleaseKey(v->key))
        return;
    sendKittyKeyEvent(*v);
}

void TerminalViewKeyboard::flagsChanged(const TerminalKeyEventRecord& event)
{
    const KittyKeyboardFlags flags = activeFlags();
    // Modifier keys on their own are reported only when the program wants all keys as escape
    // codes, and not while text is being composed.
    if (!flags.contains(KittyKeyboardFlags::reportAllKeysAsEscapeCodes) || kittyIsComposing)
        return;
    const auto key = modifierKeyForCode(event.keyCode);
    if (!key)
        return;
    // No value means that the record does not tell whether the key is down; nothing is reported
    // then.
    const auto pressed = modifierKeyIsDown(*key, event);
    if (!pressed)
        return;
    if (!*pressed && !flags.contains(KittyKeyboardFlags::reportEventTypes))
        return;
    // Option counts as Alt here whatever the Meta setting says, because the modifier key itself is
    // being reported.
    const KittyKeyEvent v{KittyKey::functional(*key),
                          kittyModifiers(event, true),
                          *pressed ? EventType::press : EventType::release,
                          std::nullopt,
                          std::nullopt,
                          std::nullopt,
                          kittyIsComposing};
    sendKittyKeyEvent(v);
}

// ---------------------------------------------------------------- commands

void TerminalViewKeyboard::doCommand(std::string_view selector)
{
    const KittyKeyboardFlags flags = activeFlags();
    const bool composing = kittyIsComposing;
    // With flags on, a command during a composition is dropped, and its key with it, so that a
    // later commit is not mistaken for that key.
    if (!flags.isEmpty() && composing) {
        pendingKittyKeyEvent.reset();
        return;
    }
    // The command is first offered to the encoder as a functional key. If that gives no bytes, the
    // table further down sends the traditional ones.
    if (!composing) {
        KittyKeyboardModifiers m;
        // The selector does not carry modifiers, so they come from the key that led here. Without
        // a pending key there are none.
        if (pendingKittyKeyEvent)
            m = kittyModifiers(pendingKittyKeyEvent->event);
        std::optional<Key> key;
        if (selector == "insertNewline:") {
            key = Key::enter;
        } else if (selector == "cancelOperation:") {
            key = Key::escape;
        } else if (selector == "deleteBackward:") {
            key = Key::backspace;
        } else if (selector == "moveUp:") {
            key = Key::up;
        } else if (selector == "moveDown:") {
            key = Key::down;
        } else if (selector == "moveLeft:") {
            key = Key::left;
        } else if (selector == "moveRight:") {
            key = Key::right;
        } else if (selector == "insertTab:") {
            key = Key::tab;
        } else if (selector == "insertBacktab:") {
            key = Key::tab;
            // Back tab is the Tab key with Shift, which is set even if no pending key supplied it.
            m.rawValue |= Mods::shift;
        } else if (selector == "moveToBeginningOfLine:" || selector == "scrollToBeginningOfDocument:") {
            key = Key::home;
        } else if (selector == "moveToEndOfLine:" || selector == "scrollToEndOfDocument:") {
            key = Key::end;
        } else if (selector == "scrollPageUp:" || selector == "pageUp:") {
            // Outside application cursor mode the page keys are given to the view, so they are not
            // offered to the encoder.
            if (!applicationCursor()) {
                view_.pageUp();
                return;
            }
            key = Key::pageUp;
        } else if (selector == "scrollPageDown:" || selector == "pageDown:") {
            if (!applicationCursor()) {
                view_.pageDown();
                return;
            }
            key = Key::pageDown;
        }
        if (key && sendKittyFunctionalKey(*key, m, EventType::press))
            return;
    }

    // The view's own table.
    if (selector == "insertNewline:") {
        send("\r");
    } else if (selector == "cancelOperation:") {
        send(esc);
    } else if (selector == "deleteBackward:") {
        send(view_.backspaceKeySendsControlH() ? "\x08" : "\x7f");
    } else if (selector == "moveUp:") {
        // The arrows go through the view, which picks ESC O or ESC [ and, for left and right, may
        // swap them in right-to-left text.
        view_.sendKeyUp();
    } else if (selector == "moveDown:") {
        view_.sendKeyDown();
    } else if (selector == "moveLeft:") {
        view_.sendHorizontalKey(true);
    } else if (selector == "moveRight:") {
        view_.sendHorizontalKey(false);
    } else if (selector == "insertTab:") {
        send("\t");
    } else if (selector == "insertBacktab:") {
        send("\x1b[Z");
    } else if (selector == "moveToBeginningOfLine:" || selector == "scrollToBeginningOfDocument:") {
        // Application cursor mode changes Home and End in the same way as the arrows.
        send(applicationCursor() ? "\x1bOH" : "\x1b[H");
    } else if (selector == "moveToEndOfLine:" || selector == "scrollToEndOfDocument:") {
        send(applicationCursor() ? "\x1bOF" : "\x1b[F");
    } else if (selector == "scrollPageUp:" || selector == "pageUp:") {
        if (applicationCursor())
            send("\x1b[5~");
        else
            view_.pageUp();
    } else if (selector == "scrollPageDown:" || selector == "pageDown:" || selector == "pageDownAndModifySelection:") {
        // Shift+Page Down does what Page Down does.
        if (applicationCursor())
            send("\x1b[6~");
        else
            view_.pageDown();
    } else if (selector == "moveToLeftEndOfLine:") {
        send("\x1b"
             "b");
    } else if (selector == "moveToRightEndOfLine:") {
        send("\x1b"
             "f");
    } else {
        // Selectors without an entry end here, noop: among them. They send nothing, and the
        // pending key is dropped so that it does not attach to later text.
        pendingKittyKeyEvent.reset();
        corvane::systemLog("Unhandle selector " + std::string(selector));
    }
}

// ---------------------------------------------------------------- committed text

void TerminalViewKeyboard::insertText(std::string_view text, bool isPaste)
{
    // Remembered before the flag is cleared; the check for a lone DEL or backspace below needs to
    // know whether this text ended a composition.
    const bool wasComposing = kittyIsComposing;
    if (textInput_)
        textInput_->clearMarkedText();
    kittyIsComposing = false;
    deadKeyAccent_.reset();
    // Pasted text is not a key, so it never reaches the encoder. Without a paste handler it is
    // dropped.
    if (isPaste) {
        pendingKittyKeyEvent.reset();
        if (pasteHandler)
            pasteHandler(text);
        return;
    }
    const KittyKeyboardFlags flags = activeFlags();
    // With no flags set, the text goes out as plain bytes.
    if (flags.isEmpty()) {
        send(text);
        return;
    }
    // Taken out and cleared in one step, so a key explains only one piece of text.
    const std::optional<PendingKittyKeyEvent> pending = std::exchange(pendingKittyKeyEvent, std::nullopt);
    // An input method that ends its composition with a lone DEL or backspace.
    if (const auto code = committedControlCode(text); wasComposing && code && (*code == 127 || *code == 8))
        return;
    if (pending && !optionAsMetaKey) {
        const TerminalKeyEventRecord& key = pending->event;
        const bool functional = basicFunctionalKey(key) || functionalKey(key);
        // If Option serves as Meta for functional keys, such a key is not sent as plain text here;
        // it goes on to the encoder.
        const bool metaFunctional = optionAsMetaKeyForFunctionalKeys && !hasMarkedText() && functional;
        if (!metaFunctional && key.has(Flags::option) && !key.has(Flags::control) && !key.has(Flags::command)
            && isPrintableText(text)) {
            // A character composed with Option goes out as text.
            send(text);
            return;
        }
    }
    std::optional<KittyKeyEvent> v;
    // Only a single scalar can be matched to the key that was pressed. Longer text, such as a word
    // from an input method, is sent below as an event with text but no key.
    if (pending && scalarCount(text) == 1)
        v = kittyTextEventFrom(pending->event, pending->eventType, std::string(text));
    if (!v)
        v = KittyKeyEvent{KittyKey::none(), {}, EventType::press, std::string(text), std::nullopt, std::nullopt, false};
    const bool sent = sendKittyKeyEvent(*v);
    // Text may be committed after keyDown has returned, when kittyKeyDownCode no longer names the
    // key. The code is therefore also recorded from the pending event.
    if (sent && flags.contains(KittyKeyboardFlags::reportEventTypes) && pending && v->key.kind != KittyKey::Kind::none)
        kittyKeysWithReportedPress.insert(pending->event.keyCode);
}

void TerminalViewKeyboard::interpretKeyEvents(const TerminalKeyEventRecord& event)
{
    if (deadKeyAccent_ && !hasMarkedText())
        deadKeyAccent_.reset(); // the composition ended elsewhere
    if (event.deadKeyAccent) {
        // A second dead key first types the accent that was waiting. If it is a different one, it
        // then starts a composition of its own: acute and then circumflex types the acute and
        // leaves the circumflex waiting.
        if (const auto previous = std::exchange(deadKeyAccent_, std::nullopt)) {
            insertText(utf8Text(*previous));
            if (*previous == *event.deadKeyAccent)
                return; // the dead key twice types its accent
        }
        // The accent is shown as marked text until the next key. Without a text input object there
        // is nowhere to show it, and the dead key is ignored.
        if (textInput_) {
            textInput_->setMarkedText(QString::fromStdString(utf8Text(*event.deadKeyAccent)), {1, 0});
            deadKeyAccent_ = event.deadKeyAccent;
        }
        return;
    }
    const bool command = event.has(Flags::command);
    if (deadKeyAccent_) {
        // Taken out first, so the accent is used once whichever branch follows.
        const uint32_t accent = *std::exchange(deadKeyAccent_, std::nullopt);
        if (event.keyCode == KeyCode::backspace || event.keyCode == KeyCode::escape) {
            // Cancels the composition; nothing is typed.
            if (textInput_)
                textInput_->setMarkedText(QString(), {0, 0});
            return;
        }
        if (!command && isPrintableText(event.characters)) {
            insertText(composeAccent(accent, event.characters));
            return;
        }
        // A key that types nothing ends the composition with the accent alone.
        insertText(utf8Text(accent));
    }
    // A key that ended a composition is still handled itself: an acute accent and then Enter types
    // the accent and runs insertNewline:. Bindings come before text, so a bound key is not typed
    // as characters.
    if (const auto selector = keyBinding(event)) {
        doCommand(*selector);
        return;
    }
    // Unbound Command keys type no text, even if the event carries some.
    if (command) {
        doCommand("noop:");
        return;
    }
    const auto first = firstScalar(event.characters);
    // Function keys' private-use characters type nothing.
    if (isPrintableText(event.characters) && first && !(*first >= 0xF700 && *first <= 0xF8FF))
        insertText(event.characters);
}

// ---------------------------------------------------------------- kitty events

bool TerminalViewKeyboard::optionActsAsMeta(const TerminalKeyEventRecord& event) const
{
    if (optionAsMetaKey)
        return true;
    // The narrower setting covers functional keys only, and not while marked text is shown, as the
    // key then belongs to the composition.
    return optionAsMetaKeyForFunctionalKeys && !hasMarkedText()
           && (basicFunctionalKey(event).has_value() || functionalKey(event).has_value());
}

KittyKeyboardModifiers TerminalViewKeyboard::kittyModifiers(const TerminalKeyEventRecord& event,
                                                            bool altFromOptionAlways) const
{
    uint32_t m = 0;
    if (event.has(Flags::shift))
        m |= Mods::shift;
    // Option that only selected another character is not reported as Alt, unless the caller asks
    // for it regardless.
    if (event.has(Flags::option) && (altFromOptionAlways || optionActsAsMeta(event)))
        m |= Mods::alt;
    if (event.has(Flags::control))
        m |= Mods::ctrl;
    if (event.has(Flags::command))
        m |= Mods::super;
    if (event.has(Flags::capsLock))
        m |= Mods::capsLock;
    return {m};
}

bool TerminalViewKeyboard::sendKittyTextlessKey(const TerminalKeyEventRecord& event, KittyKeyboardEventType type)
{
    const auto key = basicFunctionalKey(event);
    if (!key)
        return false;
    // Reached by keys that the callers treat as Meta, so Option is always passed on as Alt.
    return sendKittyFunctionalKey(*key, kittyModifiers(event, true), type);
}

bool TerminalViewKeyboard::sendKittyKeyEvent(const KittyKeyEvent& event)
{
    // Flags and modes come from one locked read, so they fit together. The lock is released before
    // the bytes are sent.
    const EncoderInputs inputs = kittyEncoder();
    const auto bytes = encodeKittyKeyEvent(event, inputs.flags, inputs.modes);
    // False tells the caller that the event has no encoding under these flags and that it should
    // try its next way.
    if (!bytes)
        return false;
    view_.inputSender()->send(std::span<const uint8_t>(*bytes));
    // The release is owed only if the program asked for event types and a physical key is being
    // handled. Text without a key has no release to match.
    if (inputs.flags.contains(KittyKeyboardFlags::reportEventTypes) && event.eventType != EventType::release
        && kittyKeyDownCode && event.key.kind != KittyKey::Kind::none)
        kittyKeysWithReportedPress.insert(*kittyKeyDownCode);
    return true;
}

bool TerminalViewKeyboard::sendKittyFunctionalKey(KittyFunctionalKey key, KittyKeyboardModifiers modifiers,
                                                  KittyKeyboardEventType type)
{
    const KittyKeyEvent v{KittyKey::functional(key), modifiers, type, std::nullopt, std::nullopt, std::nullopt,
                          kittyIsComposing};
    if (!sendKittyKeyEvent(v))
        return false;
    // A command can also arrive after keyDown has finished, so the key is recorded from the
    // pending event too, and below from the composing key.
    if (type != EventType::release && pendingKittyKeyEvent
        && activeFlags().contains(KittyKeyboardFlags::reportEventTypes))
        kittyKeysWithReportedPress.insert(pendingKittyKeyEvent->event.keyCode);
    if (kittyComposingKeyCode && activeFlags().contains(KittyKeyboardFlags::reportEventTypes))
        kittyKeysWithReportedPress.insert(*kittyComposingKeyCode);
    return true;
}

std::optional<KittyKeyEvent> TerminalViewKeyboard::kittyKeyEvent(const TerminalKeyEventRecord& event,
                                                                 KittyKeyboardEventType type,
                                                                 std::optional<std::string> text) const
{
    // Functional keys are tried first; only keys that are none of them are described by their
    // character.
    if (const auto key = functionalKey(event))
        return KittyKeyEvent{KittyKey::functional(*key),
                             kittyModifiers(event),
                             type,
                             std::move(text),
                             std::nullopt,
                             std::nullopt,
                             kittyIsComposing};
    return kittyTextEventFrom(event, type, std::move(text));
}

std::optional<KittyKeyEvent> TerminalViewKeyboard::kittyTextEventFrom(const TerminalKeyEventRecord& event,
                                                                      KittyKeyboardEventType type,
                                                                      std::optional<std::string> text) const
{
    const bool control = event.has(Flags::control);
    // Control+Space is fixed to the space character, whatever characters the event carries.
    const bool controlSpace = control && event.keyCode == KeyCode::space;
    std::optional<uint32_t> base;
    if (controlSpace) {
        base = ' ';
    } else {
        // With Control held, the character without any modifiers is preferred as the base; the
        // other field is used if that one is empty.
        if (control)
            base = firstScalar(event.charactersWithoutModifiers);
        if (!base)
            base = firstScalar(event.charactersIgnoringModifiers);
    }
    if (!base)
        return std::nullopt;
    KittyKeyEvent out;
    // The key is named by its lowercase character and the shifted form goes in its own field:
    // Shift with a gives key 97 and shifted key 65.
    const uint32_t key = lowercased(*base);
    out.key = KittyKey::unicode(key);
    if (event.has(Flags::shift) && !controlSpace) {
        std::optional<uint32_t> shifted;
        // With Control held, the event's characters may be a control code, so the shifted form is
        // taken from the field that ignores modifiers. The plain characters are used if that is
        // empty.
        if (control)
            shifted = firstScalar(event.charactersIgnoringModifiers);
        if (!shifted || !control)
            shifted = firstScalar(event.characters);
        out.shiftedKey = shifted;
    }
    // The US layout key is added only if it differs: the Cyrillic letter 0x441 on the C key is
    // accompanied by 99, while a plain c needs nothing more.
    if (const auto layout = baseLayoutKey(event); layout && *layout != key)
        out.baseLayoutKey = layout;
    out.modifiers = kittyModifiers(event);
    out.eventType = type;
    out.text = std::move(text);
    out.composing = kittyIsComposing;
    return out;
}

// ---------------------------------------------------------------- terminal reads

TerminalViewKeyboard::EncoderInputs TerminalViewKeyboard::kittyEncoder() const
{
    const bool viewSendsControlH = view_.backspaceSendsControlH;
    ViewTerminal& terminal = view_.terminal();
    return terminal.terminalLock.withLock([&] {
        uint32_t modes = 0;
        if (terminal.modes.applicationCursor)
            modes |= KittyKeyEncodingModes::applicationCursor;
        if (terminal.modes.applicationKeypad)
            modes |= KittyKeyEncodingModes::applicationKeypad;
        // Either the terminal mode or the view's own setting is enough to make Backspace send BS.
        if (terminal.modes.backarrowKeyMode || viewSendsControlH)
            modes |= KittyKeyEncodingModes::backspaceSendsBS;
        return EncoderInputs{{terminal.kittyKeyboardFlags()}, {modes}};
    });
}

KittyKeyboardFlags TerminalViewKeyboard::activeFlags() const
{
    // Takes the terminal lock on each call, so a caller that needs flags and modes from the same
    // moment uses kittyEncoder instead.
    ViewTerminal& terminal = view_.terminal();
    return {terminal.terminalLock.withLock([&] { return terminal.kittyKeyboardFlags(); })};
}

bool TerminalViewKeyboard::applicationCursor() const
{
    ViewTerminal& terminal = view_.terminal();
    return terminal.terminalLock.withLock([&] { return terminal.modes.applicationCursor; });
}

// Without a text input object there is no composition, so the answer is false.
bool TerminalViewKeyboard::hasMarkedText() const { return textInput_ && textInput_->hasMarkedText(); }

void TerminalViewKeyboard::send(std::string_view bytes) { view_.inputSender()->send(bytes); }

void TerminalViewKeyboard::clearSelection()
{
    // The selection belongs to the session, so it is changed under the lock of that session's
    // terminal. Without a session or a selection there is nothing to clear.
    const auto session = view_.renderOwner().session();
    if (!session || !session->selection)
        return;
    session->terminal->terminalLock.withLock([&] { session->selection->setActive(false); });
}

} // namespace vorlith
