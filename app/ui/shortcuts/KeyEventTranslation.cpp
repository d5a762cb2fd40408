/*
 * Translates keys both ways between Qt and the application's bindings. A press becomes modifier
 * flags plus a key name or a character; a binding is resolved to a chord, then to a Qt key
 * sequence, from which its display text is made. Both directions share one table of named keys,
 * and no state is kept between calls.
 */
#include "app/ui/shortcuts/KeyEventTranslation.h"

#include <QKeyEvent>

namespace corvane::ui {

namespace {

struct NamedKey {
    Qt::Key key;
    const char* name;
};

// The names must be spelled as in a chord's key, which keySequence compares with them directly.
constexpr NamedKey namedKeys[] = {
    {Qt::Key_Left, "left"}, {Qt::Key_Right, "right"}, {Qt::Key_Up, "up"},         {Qt::Key_Down, "down"},
    {Qt::Key_Home, "home"}, {Qt::Key_End, "end"},     {Qt::Key_PageUp, "pageup"}, {Qt::Key_PageDown, "pagedown"},
};

std::optional<std::string> namedKeyOf(int key)
{
    for (const auto& n : namedKeys)
        if (n.key == key)
            return std::string(n.name);
    return std::nullopt;
}

} // namespace

TerminalKeyEvent terminalKeyEvent(const QKeyEvent& event)
{
    TerminalKeyEvent out;
    const auto mods = event.modifiers();
    out.ctrl = mods.testFlag(Qt::ControlModifier);
    out.shift = mods.testFlag(Qt::ShiftModifier);
    out.alt = mods.testFlag(Qt::AltModifier);
    out.meta = mods.testFlag(Qt::MetaModifier);
    const int key = event.key();
    out.namedKey = namedKeyOf(key);
    if (out.namedKey)
        return out;
    // With Ctrl held the text is a control character; the key code names the key instead.
    if (key >= 0x20 && key < Qt::Key_Escape && key != Qt::Key_Space) {
        // Lower case whatever Shift says: C with or without Shift gives "c", and the shift flag
        // carries the difference.
        out.characters = QString(QChar(key)).toLower().toStdString();
    } else if (!event.text().isEmpty() && event.text().at(0).isPrint()) {
        out.characters = event.text().toStdString();
    } else if (key == Qt::Key_Space) {
        out.characters = " ";
    }
    return out;
}

QKeySequence keySequence(const TerminalKeyBinding& binding)
{
    const auto chord = TerminalKeyBinding::chord(binding);
    int key = 0;
    for (const auto& n : namedKeys)
        if (chord.key == n.name)
            key = n.key;
    if (key == 0 && chord.key == "plus")
        key = Qt::Key_Plus;
    if (key == 0 && chord.key.starts_with("char:")) {
        // "char:p" leaves "p", which becomes 'P', the code Qt uses for that key in either case.
        // Two units are accepted when they form a surrogate pair, one character; longer text
        // leaves the key at 0.
        const QString c = QString::fromStdString(chord.key.substr(5));
        if (c.size() == 1 || (c.size() == 2 && c.at(0).isHighSurrogate()))
            key = static_cast<int>(c.toUpper().toUcs4().value(0));
    }
    // An unknown key gives an empty sequence, not one made of modifiers alone.
    if (key == 0)
        return {};
    Qt::KeyboardModifiers mods;
    if (chord.ctrl)
        mods |= Qt::ControlModifier;
    if (chord.shift)
        mods |= Qt::ShiftModifier;
    if (chord.alt)
        mods |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(key)));
}

QKeySequence keySequence(const std::string& storageText)
{
    const auto binding = TerminalKeyBinding::parse(storageText);
    return binding ? keySequence(*binding) : QKeySequence();
}

QString shortcutText(const TerminalKeyBinding& binding)
{
    return keySequence(binding).toString(QKeySequence::NativeText);
}

} // namespace corvane::ui
