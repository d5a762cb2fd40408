/*
 * Turns one key event into the bytes that a terminal program reads: typed text as UTF-8, the
 * legacy control bytes and sequences, or the protocol's CSI forms. Each call builds an Encoder,
 * whose constructor boils the event down to a modifier value, an event type switch and a summary
 * of the text. run then drops events that are not reported and takes the first rule that fits, so
 * the order of its checks is part of the result. What it leaves over goes to remaining, which
 * picks between a legacy form and an escape code.
 */
#include "Vorlith/protocols/KittyKeyboard.h"

#include "Vorlith/unicode/Unicode.h"

#include <unicode/uchar.h>

#include <string_view>

namespace vorlith {

namespace {

using Key = KittyFunctionalKey;
using Mods = KittyKeyboardModifiers;
using Flags = KittyKeyboardFlags;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t ESC = 0x1B;

// How a functional key is written as an escape code.
enum class Form : uint8_t { letter, tilde, code };

// Pairs the shape of a sequence with its one number. Callers must look at form before they use
// value: a letter ends the sequence, while a tilde number or key code comes first after CSI.
struct EscapeForm {
    Form form;
    uint32_t value; // the letter, the tilde number or the key code
};

// Both ends count as inside. The test follows the order of the enum, so a range is right only
// while its keys stay next to each other there.
constexpr bool isBetween(Key key, Key first, Key last) noexcept
{
    return static_cast<int>(key) >= static_cast<int>(first) && static_cast<int>(key) <= static_cast<int>(last);
}

constexpr int offset(Key key, Key first) noexcept { return static_cast<int>(key) - static_cast<int>(first); }

// Keys with their own number are in the switch; the long runs are worked out from the enum order.
// F15 is two after F13 and so gets 57376 + 2 = 57378. A new key put inside one of these runs would
// shift the codes of the keys after it.
EscapeForm escapeForm(Key key) noexcept
{
    switch (key) {
    case Key::up: return {Form::letter, 'A'};
    case Key::down: return {Form::letter, 'B'};
    case Key::right: return {Form::letter, 'C'};
    case Key::left: return {Form::letter, 'D'};
    case Key::home: return {Form::letter, 'H'};
    case Key::end: return {Form::letter, 'F'};
    case Key::f1: return {Form::letter, 'P'};
    case Key::f2: return {Form::letter, 'Q'};
    case Key::f4: return {Form::letter, 'S'};
    case Key::insert: return {Form::tilde, 2};
    case Key::delete_: return {Form::tilde, 3};
    case Key::pageUp: return {Form::tilde, 5};
    case Key::pageDown: return {Form::tilde, 6};
    // F3 takes the tilde form while F1, F2 and F4 take letters, because CSI with a final R would
    // look like a cursor position report.
    case Key::f3: return {Form::tilde, 13};
    case Key::f5: return {Form::tilde, 15};
    case Key::f6: return {Form::tilde, 17};
    case Key::f7: return {Form::tilde, 18};
    case Key::f8: return {Form::tilde, 19};
    case Key::f9: return {Form::tilde, 20};
    case Key::f10: return {Form::tilde, 21};
    case Key::f11: return {Form::tilde, 23};
    case Key::f12: return {Form::tilde, 24};
    case Key::escape: return {Form::code, 27};
    case Key::enter: return {Form::code, 13};
    case Key::tab: return {Form::code, 9};
    case Key::backspace: return {Form::code, 127};
    case Key::capsLock: return {Form::code, 57358};
    case Key::scrollLock: return {Form::code, 57359};
    case Key::numLock: return {Form::code, 57360};
    case Key::printScreen: return {Form::code, 57361};
    case Key::pause: return {Form::code, 57362};
    case Key::menu: return {Form::code, 57363};
    default: break;
    }
    if (isBetween(key, Key::f13, Key::f35))
        return {Form::code, 57376u + static_cast<uint32_t>(offset(key, Key::f13))};
    if (isBetween(key, Key::keypad0, Key::keypadBegin))
        return {Form::code, 57399u + static_cast<uint32_t>(offset(key, Key::keypad0))};
    if (isBetween(key, Key::mediaPlay, Key::volumeMute))
        return {Form::code, 57428u + static_cast<uint32_t>(offset(key, Key::mediaPlay))};
    // Reached by a key in no case and no range above, so it counts on that key being leftShift or
    // one that follows it in the enum.
    return {Form::code, 57441u + static_cast<uint32_t>(offset(key, Key::leftShift))};
}

// Scroll lock is not in this group, so run does not hold it back with the modifier keys.
bool isModifierKey(Key key) noexcept
{
    return key == Key::capsLock || key == Key::numLock || isBetween(key, Key::leftShift, Key::isoLevel5Shift);
}

bool isControl(uint32_t scalar) noexcept { return scalar < 32 || (scalar >= 127 && scalar <= 159); }

void appendText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

void appendNumber(Bytes& out, uint64_t value)
{
    // Twenty digits hold the largest 64-bit value, 18446744073709551615. They are produced lowest
    // first and so read back from the end; the do-while still gives one digit for zero.
    char digits[20];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        out.push_back(static_cast<uint8_t>(digits[--n]));
}

// UTF-8 of a scalar value the caller has checked.
void appendScalar(Bytes& out, uint32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<uint8_t>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<uint8_t>(0xC0 | (c >> 6)));
        out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC shows the split: 0x20AC >> 12 is 2, giving E2; the middle six bits are 2, giving
        // 82; the low six are 0x2C, giving AC.
        out.push_back(static_cast<uint8_t>(0xE0 | (c >> 12)));
        out.push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<uint8_t>(0xF0 | (c >> 18)));
        out.push_back(static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    }
}

Bytes csi() { return {ESC, '['}; }
Bytes ss3(uint8_t letter) { return {ESC, 'O', letter}; }

// The 46 legacy control characters of ctrl + a key.
std::optional<uint8_t> controlByte(uint32_t c) noexcept
{
    // Letters map by position: a is 1, i is 9 (the same byte as Tab) and z is 26. Capitals are not
    // matched, so the caller lowers them first.
    if (c >= 'a' && c <= 'z')
        return static_cast<uint8_t>(c - 'a' + 1);
    switch (c) {
    case ' ':
    case '@':
    case '2': return 0x00;
    case '3':
    case '[': return 0x1B;
    case '4':
    case '\\': return 0x1C;
    case '5':
    case ']': return 0x1D;
    case '6':
    case '^':
    case '~': return 0x1E;
    case '7':
    case '/':
    case '_': return 0x1F;
    case '8':
    case '?': return 0x7F;
    // These digits go out as themselves. That differs from nullopt, as the caller sends the byte
    // and looks no further.
    case '0':
    case '1':
    case '9': return static_cast<uint8_t>(c);
    default: return std::nullopt;
    }
}

// The state one encode call works with.
class Encoder {
public:
    // Holds the event by reference, so the event must outlive the Encoder; encodeKittyKeyEvent
    // sees to that by building and running it in one expression.
    Encoder(const KittyKeyEvent& event, Flags flags, KittyKeyEncodingModes modes)
        : event_(event), flags_(flags), modes_(modes)
    {
        // The lock modifiers count only once a flag is set.
        modifiers_ = flags.isEmpty() ? event.modifiers.rawValue & ~Mods::locks : event.modifiers.rawValue;
        // A plain press is never marked, since the protocol reads a missing event type as a press.
        // Only repeats and releases add the :type part, and only when the flag asks for it.
        eventReported_ = flags.contains(Flags::reportEventTypes) && event.eventType != KittyKeyboardEventType::press;
        if (event.text)
            forEachUtf8Scalar(*event.text, [&](uint32_t c) {
                // The first scalar and the count are enough to tell a single typed character from
                // a longer string, which codeForm and the keyless branch of run need to know.
                if (textScalarCount_++ == 0)
                    firstTextScalar_ = c;
                textHasControl_ = textHasControl_ || isControl(c);
            });
    }

    std::optional<Bytes> run();

private:
    // True when at least one of the bits is down. It reads the event's own modifiers, locks
    // included, and not the filtered modifiers_.
    [[nodiscard]] bool held(uint32_t bits) const noexcept { return (event_.modifiers.rawValue & bits) != 0; }
    [[nodiscard]] bool hasText() const noexcept { return event_.text && !event_.text->empty(); }
    // Decides whether a sequence carries a modifier field. A reported repeat or release needs one
    // even with no modifier down, because the event type is attached to it.
    [[nodiscard]] bool withParameters() const noexcept { return modifiers_ != 0 || eventReported_; }
    [[nodiscard]] bool disambiguating() const noexcept { return flags_.contains(Flags::disambiguateEscapeCodes); }
    [[nodiscard]] bool isRelease() const noexcept { return event_.eventType == KittyKeyboardEventType::release; }

    void appendModifierField(Bytes& out, bool force) const;
    Bytes codeForm(uint32_t code, bool alternates, bool withText) const;
    Bytes letterForm(uint8_t letter) const;
    Bytes tildeForm(uint32_t number) const;
    Bytes functionalForm(Key key, bool withText) const;
    std::optional<Bytes> legacyFunctional(Key key) const;
    std::optional<Bytes> legacyText(uint32_t scalar) const;
    std::optional<Bytes> remaining();

    const KittyKeyEvent& event_;
    Flags flags_;
    KittyKeyEncodingModes modes_;
    uint32_t modifiers_ = 0;
    bool eventReported_ = false;
    bool askText_ = false;
    size_t textScalarCount_ = 0;
    uint32_t firstTextScalar_ = 0;
    bool textHasControl_ = false;
};

void Encoder::appendModifierField(Bytes& out, bool force) const
{
    if (!force && !withParameters())
        return;
    out.push_back(';');
    // The protocol counts from 1, so no modifiers is written as 1: a release of a bare key still
    // gives ;1: and the type number. The sum is made in 64 bits so that it cannot wrap.
    appendNumber(out, uint64_t{modifiers_} + 1);
    if (eventReported_) {
        out.push_back(':');
        appendNumber(out, static_cast<uint64_t>(event_.eventType));
    }
}

// CSI code[:shifted[:base]][;m[:type]][;text]u
Bytes Encoder::codeForm(uint32_t code, bool alternates, bool withText) const
{
    Bytes out = csi();
    appendNumber(out, code);
    // Codes below 32 and code 127 belong to keys such as Enter (13) and Backspace (127), which are
    // sent without alternates.
    if (alternates && flags_.contains(Flags::reportAlternateKeys) && code >= 32 && code != 127) {
        const bool shifted = held(Mods::shift) && event_.shiftedKey && *event_.shiftedKey != code;
        // The base layout key is left out when it would only repeat the one character typed, or
        // when the text is longer than one scalar.
        const bool textIsBaseAlone = textScalarCount_ == 1 && event_.baseLayoutKey
                                     && firstTextScalar_ == *event_.baseLayoutKey;
        const bool base = event_.baseLayoutKey && *event_.baseLayoutKey != code && !textIsBaseAlone
                          && textScalarCount_ <= 1;
        if (shifted) {
            out.push_back(':');
            appendNumber(out, *event_.shiftedKey);
        }
        if (base) {
            // An empty shifted slot must still be marked, or the base key would be read as the
            // shifted one. Key 1089 with base 99 gives 1089::99; with shifted key 1057 as well it
            // gives 1089:1057:99.
            appendText(out, shifted ? ":" : "::");
            appendNumber(out, *event_.baseLayoutKey);
        }
    }
    const bool modifierField = withParameters();
    appendModifierField(out, false);
    if (withText && event_.text) {
        bool first = true;
        forEachUtf8Scalar(*event_.text, [&](uint32_t c) {
            if (isControl(c))
                return;
            // Text is the third field, so without a modifier field a second semicolon keeps the
            // second one empty: the key a with its own text is 97;;97. Further scalars follow
            // after colons. If all scalars are control characters, no separator is written.
            appendText(out, !first ? ":" : modifierField ? ";" : ";;");
            appendNumber(out, c);
            first = false;
        });
    }
    out.push_back('u');
    return out;
}

// CSI X, or CSI 1;m[:type] X
Bytes Encoder::letterForm(uint8_t letter) const
{
    Bytes out = csi();
    // The modifier field is the second parameter, so a 1 has to fill the first.
    if (withParameters()) {
        out.push_back('1');
        appendModifierField(out, true);
    }
    out.push_back(letter);
    return out;
}

// CSI n~, or CSI n;m[:type]~
Bytes Encoder::tildeForm(uint32_t number) const
{
    Bytes out = csi();
    appendNumber(out, number);
    appendModifierField(out, false);
    out.push_back('~');
    return out;
}

// Only the key code form can carry text; for letter and tilde keys withText has no effect.
Bytes Encoder::functionalForm(Key key, bool withText) const
{
    const EscapeForm form = escapeForm(key);
    switch (form.form) {
    case Form::letter: return letterForm(static_cast<uint8_t>(form.value));
    case Form::tilde: return tildeForm(form.value);
    case Form::code: break;
    }
    return codeForm(form.value, true, withText);
}

// Works down a list: events to drop, text with no key, committed text, report-all, typed text, and
// last remaining. Each step counts on the cases before it being gone, so moving one changes the
// result.
std::optional<Bytes> Encoder::run()
{
    const KittyKey& key = event_.key;
    const bool isFunctional = key.kind == KittyKey::Kind::functional;
    const Key fkey = key.functionalKey;
    const bool reportAll = flags_.contains(Flags::reportAllKeysAsEscapeCodes);
    const bool enterTabBackspace = isFunctional && (fkey == Key::enter || fkey == Key::tab || fkey == Key::backspace);
    const bool modifierKey = isFunctional && isModifierKey(fkey);

    // Events that are not reported at all.
    if (isRelease() && !flags_.contains(Flags::reportEventTypes))
        return std::nullopt;
    // Releases of Enter, Tab and Backspace need report-all as well as the event type flag; the
    // release of an arrow key needs only the latter.
    if (isRelease() && !reportAll && enterTabBackspace)
        return std::nullopt;
    // Keys are held back while text is being composed. Only modifier keys get through, and only
    // under report-all.
    if (event_.composing && !(modifierKey && reportAll))
        return std::nullopt;
    if (!reportAll && modifierKey)
        return std::nullopt;

    // Associated text goes only with unmodified (or shifted) presses and repeats.
    askText_ = reportAll && flags_.contains(Flags::reportAssociatedText) && !isRelease()
               && (event_.modifiers.rawValue & ~(Mods::shift | Mods::locks)) == 0;

    // Text without a key.
    if (key.kind == KittyKey::Kind::none) {
        if (isRelease() || !hasText())
            return std::nullopt;
        // One character typed with such a modifier is treated as that character's key. The new
        // event is given no text, so the second pass encodes the key with its modifiers, and it
        // does not come back here because it now has a key.
        if (held(Mods::alt | Mods::ctrl | Mods::super | Mods::hyper | Mods::meta) && textScalarCount_ == 1) {
            KittyKeyEvent again;
            again.key = KittyKey::unicode(firstTextScalar_);
            again.modifiers = event_.modifiers;
            again.eventType = event_.eventType;
            again.shiftedKey = event_.shiftedKey;
            again.baseLayoutKey = event_.baseLayoutKey;
            return encodeKittyKeyEvent(again, flags_, modes_);
        }
        // Key code 0 stands for text without a key: a plain press that yields U+00E4 gives CSI
        // 0;;228u.
        if (askText_)
            return codeForm(0, false, true);
        Bytes out;
        appendText(out, *event_.text);
        return out;
    }

    // Enter or backspace that types text (an input method's commit).
    if (isFunctional && (fkey == Key::enter || fkey == Key::backspace) && hasText() && !textHasControl_) {
        if (fkey == Key::backspace)
            return std::nullopt;
        Bytes out;
        appendText(out, *event_.text);
        return out;
    }

    // Every key as an escape code.
    if (reportAll) {
        if (key.kind == KittyKey::Kind::unicode)
            return codeForm(key.scalar, true, askText_);
        return functionalForm(fkey, fkey != Key::escape && askText_);
    }

    // A character key that types text.
    if (key.kind == KittyKey::Kind::unicode && hasText()) {
        const bool altOrCtrl = held(Mods::alt | Mods::ctrl);
        // Text alone will do unless it would hide something: alt or ctrl under disambiguation, or
        // a reported repeat with alt or ctrl. With no flags, alt + a that arrives with text is
        // sent as that text, with no ESC in front.
        const bool escaped = (disambiguating() && altOrCtrl)
                             || (eventReported_ && event_.eventType == KittyKeyboardEventType::repeatPress
                                 && altOrCtrl);
        if (!escaped) {
            if (isRelease())
                return std::nullopt;
            Bytes out;
            appendText(out, *event_.text);
            return out;
        }
    }

    return remaining();
}

// Functional keys, character keys without text and character keys that must be escaped.
std::optional<Bytes> Encoder::remaining()
{
    const KittyKey& key = event_.key;
    if (key.kind == KittyKey::Kind::unicode) {
        // Legacy bytes are ambiguous, as ctrl + i would send 9 just like Tab, so this flag skips
        // them for keys without text too.
        if (disambiguating())
            return codeForm(key.scalar, true, false);
        // Legacy bytes cannot carry an event type, so a reported repeat or release skips them. A
        // press with no legacy form, such as super + a, falls through to CSI u even when no flag
        // is set.
        if (event_.eventType == KittyKeyboardEventType::press || !eventReported_)
            if (auto legacy = legacyText(key.scalar))
                return legacy;
        return codeForm(key.scalar, true, false);
    }

    const Key fkey = key.functionalKey;
    if (flags_.isEmpty())
        return legacyFunctional(fkey);
    if (fkey == Key::enter || fkey == Key::tab || fkey == Key::backspace) {
        // Without parameters these keys stay plain bytes even under disambiguation: Enter alone is
        // 0x0D, while ctrl + Enter starts with CSI 13;.
        if (disambiguating() && withParameters())
            return codeForm(escapeForm(fkey).value, false, false);
        return legacyFunctional(fkey);
    }
    if (fkey == Key::escape) {
        if (disambiguating())
            return codeForm(27, false, false);
        return legacyFunctional(fkey);
    }
    const EscapeForm form = escapeForm(fkey);
    switch (form.form) {
    case Form::tilde: return tildeForm(form.value);
    case Form::code: return codeForm(form.value, true, false);
    case Form::letter: break;
    }
    // The SS3 form has no place for parameters, and disambiguation avoids it altogether, even in
    // application cursor mode.
    if (disambiguating() || withParameters())
        return letterForm(static_cast<uint8_t>(form.value));
    const bool cursorKey = fkey == Key::up || fkey == Key::down || fkey == Key::left || fkey == Key::right
                           || fkey == Key::home || fkey == Key::end;
    if ((cursorKey && modes_.contains(KittyKeyEncodingModes::applicationCursor)) || !cursorKey)
        return ss3(static_cast<uint8_t>(form.value)); // f1, f2 and f4 always take SS3
    return letterForm(static_cast<uint8_t>(form.value));
}

// Returns none when the old scheme cannot express the event, as with releases and with super,
// hyper or meta, rather than send bytes that would pass for another key.
std::optional<Bytes> Encoder::legacyFunctional(Key key) const
{
    if (isRelease() || held(Mods::super | Mods::hyper | Mods::meta))
        return std::nullopt;
    // Taken from the event and not from modifiers_, which keeps the lock bits once a flag is set.
    const uint32_t mods = event_.modifiers.rawValue & ~Mods::locks;
    const bool alt = (mods & Mods::alt) != 0;
    // Legacy forms with an explicit modifier value (never an event type).
    const auto letter = [&](uint8_t x, uint32_t m) {
        Bytes out = csi();
        if (m != 0) {
            appendText(out, "1;");
            appendNumber(out, uint64_t{m} + 1);
        }
        out.push_back(x);
        return out;
    };
    const auto tilde = [&](uint32_t n, uint32_t m) {
        Bytes out = csi();
        appendNumber(out, n);
        if (m != 0) {
            out.push_back(';');
            appendNumber(out, uint64_t{m} + 1);
        }
        out.push_back('~');
        return out;
    };
    // Where a key has no modifier parameter, alt is shown by an ESC in front: alt + Enter is 1B
    // 0D.
    const auto prefixed = [&](Bytes body) {
        if (alt)
            body.insert(body.begin(), ESC);
        return body;
    };

    if (isBetween(key, Key::keypad0, Key::keypadBegin)) {
        if (modes_.contains(KittyKeyEncodingModes::applicationKeypad) && mods == 0) {
            // The letters start with p for 0, so keypad 5 is u. The navigation keys below share
            // the letter of their digit: End gives q, like 1.
            static constexpr std::string_view digits = "pqrstuvwxy";
            if (isBetween(key, Key::keypad0, Key::keypad9))
                return ss3(static_cast<uint8_t>(digits[static_cast<size_t>(offset(key, Key::keypad0))]));
            switch (key) {
            case Key::keypadDecimal:
            case Key::keypadDelete: return ss3('n');
            case Key::keypadDivide: return ss3('o');
            case Key::keypadMultiply: return ss3('j');
            case Key::keypadSubtract: return ss3('m');
            case Key::keypadAdd: return ss3('k');
            case Key::keypadEnter: return ss3('M');
            case Key::keypadEqual: return ss3('X');
            case Key::keypadSeparator: return ss3('l');
            case Key::keypadEnd: return ss3('q');
            case Key::keypadDown: return ss3('r');
            case Key::keypadPageDown: return ss3('s');
            case Key::keypadLeft: return ss3('t');
            case Key::keypadBegin: return ss3('u');
            case Key::keypadRight: return ss3('v');
            case Key::keypadHome: return ss3('w');
            case Key::keypadUp: return ss3('x');
            case Key::keypadPageUp: return ss3('y');
            case Key::keypadInsert: return ss3('p');
            default: break;
            }
        }
        // Outside application mode Enter is a carriage return whatever its text. Other keypad keys
        // prefer their text; without it, navigation keys send the same sequences as on the main
        // keyboard.
        if (key == Key::keypadEnter)
            return prefixed({0x0D});
        if (hasText()) {
            Bytes body;
            appendText(body, *event_.text);
            return prefixed(std::move(body));
        }
        switch (key) {
        case Key::keypadLeft: return letter('D', mods);
        case Key::keypadRight: return letter('C', mods);
        case Key::keypadUp: return letter('A', mods);
        case Key::keypadDown: return letter('B', mods);
        case Key::keypadHome: return letter('H', mods);
        case Key::keypadEnd: return letter('F', mods);
        case Key::keypadPageUp: return tilde(5, mods);
        case Key::keypadPageDown: return tilde(6, mods);
        case Key::keypadInsert: return tilde(2, mods);
        case Key::keypadDelete: return tilde(3, mods);
        default: return std::nullopt;
        }
    }

    switch (key) {
    case Key::escape: return prefixed({ESC});
    case Key::enter: return prefixed({0x0D});
    // shift + Tab is CSI Z, and ctrl leaves no trace. With alt the extra ESC precedes the whole
    // sequence: ESC ESC [ Z.
    case Key::tab: return prefixed((mods & Mods::shift) != 0 ? Bytes{ESC, '[', 'Z'} : Bytes{0x09});
    case Key::backspace: {
        // ctrl and the mode do not cancel out: either one, or both, gives 0x08.
        const bool bs = (mods & Mods::ctrl) != 0 || modes_.contains(KittyKeyEncodingModes::backspaceSendsBS);
        return prefixed({static_cast<uint8_t>(bs ? 0x08 : 0x7F)});
    }
    case Key::insert:
    case Key::delete_:
    case Key::pageUp:
    case Key::pageDown: return tilde(escapeForm(key).value, mods);
    case Key::up:
    case Key::down:
    case Key::right:
    case Key::left:
    case Key::home:
    case Key::end: {
        const auto x = static_cast<uint8_t>(escapeForm(key).value);
        // Application mode applies to the bare key only; a modifier needs the CSI 1;m form to be
        // seen.
        if (mods == 0 && modes_.contains(KittyKeyEncodingModes::applicationCursor))
            return ss3(x);
        return letter(x, mods);
    }
    default: break;
    }

    if (isBetween(key, Key::f1, Key::f35)) {
        // F13-F24 are shift + F1-F12 and F25-F35 ctrl + F1-F11; their own modifiers are dropped.
        int index = offset(key, Key::f1);
        uint32_t m = mods;
        // F13 has index 12, becomes 0 and is sent as F1 with shift. F35 has index 34, becomes 10
        // and takes 23, the number of F11, with ctrl.
        if (index >= 24) {
            index -= 24;
            m = Mods::ctrl;
        } else if (index >= 12) {
            index -= 12;
            m = Mods::shift;
        }
        // F3 is R here, unlike the 13~ that escapeForm gives it once a flag is set.
        if (index < 4) {
            static constexpr std::string_view letters = "PQRS";
            const auto x = static_cast<uint8_t>(letters[static_cast<size_t>(index)]);
            return m == 0 ? ss3(x) : letter(x, m);
        }
        // The numbers skip 16 and 22, so they are listed. Index 4 (F5) takes the first entry and
        // index 11 (F12) the last.
        static constexpr uint32_t numbers[] = {15, 17, 18, 19, 20, 21, 23, 24};
        return tilde(numbers[index - 4], m);
    }
    return std::nullopt;
}

// Returning none lets remaining fall back to CSI u. ctrl + shift is refused because a control byte
// cannot show shift: ctrl + a and ctrl + shift + a would both be 01.
std::optional<Bytes> Encoder::legacyText(uint32_t scalar) const
{
    if (isRelease() || !isUnicodeScalar(scalar) || held(Mods::super | Mods::hyper | Mods::meta)
        || (held(Mods::ctrl) && held(Mods::shift)))
        return std::nullopt;
    Bytes out;
    if (held(Mods::alt))
        out.push_back(ESC);
    if (held(Mods::ctrl)) {
        // Lowered first because controlByte knows only small letters. Where no control byte
        // exists, ctrl is dropped and the character itself is sent, as with ctrl + semicolon.
        const auto lower = static_cast<uint32_t>(u_tolower(static_cast<UChar32>(scalar)));
        if (auto byte = controlByte(lower)) {
            out.push_back(*byte);
            return out;
        }
        if (auto byte = controlByte(scalar)) {
            out.push_back(*byte);
            return out;
        }
    }
    if (hasText())
        appendText(out, *event_.text);
    else if (held(Mods::shift) && event_.shiftedKey && isUnicodeScalar(*event_.shiftedKey))
        appendScalar(out, *event_.shiftedKey);
    else
        appendScalar(out, scalar);
    return out;
}

} // namespace

std::optional<std::vector<uint8_t>> encodeKittyKeyEvent(const KittyKeyEvent& event, KittyKeyboardFlags flags,
                                                        KittyKeyEncodingModes modes)
{
    return Encoder(event, flags, modes).run();
}

} // namespace vorlith
