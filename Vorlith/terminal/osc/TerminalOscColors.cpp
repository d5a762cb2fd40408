/*
 * Applies and answers colour requests from the program and tells the host about changes. The
 * indexed colours live in palette.ansiColors, and resets copy from defaultAnsiColors. Items of a
 * sequence take effect one by one, so a bad item does not undo those before it. Queries are
 * answered through sendOscReply, while the two colour-scheme methods send a report only if
 * palette.colorSchemeUpdatesEnabled is set.
 */
#include "Vorlith/terminal/Terminal.h"

// OSC 4, 104, 10, 11 and 12, and when the colour-scheme report goes out unasked.

namespace vorlith {

// OSC 4 ; index ; spec|? [; index ; spec|? ...]
void Terminal::handleSetPaletteColors(std::span<const uint8_t> payload)
{
    // Pairs act as they are read: in "1;?;300;red" the query for colour 1 is answered, then 300
    // ends the whole sequence.
    const std::string_view text = osc::textOf(payload);
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t semicolon = text.find(';', pos);
        if (semicolon == std::string_view::npos)
            return;
        const std::string_view digits = text.substr(pos, semicolon - pos);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return;
        int64_t index = 0;
        for (const char c : digits) {
            index = index * 10 + (c - '0');
            // Checking after each digit also keeps a long run of digits from overflowing index.
            if (index > 255)
                return;
        }
        pos = semicolon + 1;
        if (pos < text.size() && text[pos] == '?') {
            // An index up to 255 can still lie beyond the palette, so its size is checked before
            // each access.
            if (static_cast<size_t>(index) < palette.ansiColors.size())
                sendOscReply("4;" + std::to_string(index) + ";"
                             + palette.ansiColors[static_cast<size_t>(index)].rgbSpec());
            ++pos;
            if (pos < text.size() && text[pos] == ';')
                ++pos;
            continue;
        }
        // The last spec has no semicolon after it; min turns npos into the end of the text.
        const size_t end = std::min(text.find(';', pos), text.size());
        const auto color = Color::parseColor(text.substr(pos, end - pos));
        // A spec that does not parse skips only its own pair, unlike a bad index, which stops the
        // loop.
        if (color && static_cast<size_t>(index) < palette.ansiColors.size()) {
            palette.ansiColors[static_cast<size_t>(index)] = *color;
            if (const auto host = tdel.lock())
                host->colorChanged(*this, index);
        }
        pos = end < text.size() ? end + 1 : end;
    }
}

// OSC 104 [; index ...]
void Terminal::handleResetPaletteColors(std::span<const uint8_t> payload)
{
    if (payload.empty()) {
        resetPalette();
        return;
    }
    const auto text = osc::asciiText(payload);
    if (!text)
        return;
    for (const std::string_view item : osc::split(*text, ';', true))
        if (const auto index = osc::parseDecimal(item))
            resetPaletteColor(*index);
}

// OSC 104 without indexes and DECSTR.
void Terminal::resetPalette()
{
    palette.ansiColors = palette.defaultAnsiColors;
    // An empty index tells the host that the whole palette changed, not one entry.
    if (const auto host = tdel.lock())
        host->colorChanged(*this, std::nullopt);
}

void Terminal::resetPaletteColor(int64_t index)
{
    // The index comes straight from the payload and the two tables are checked separately, as one
    // is read and the other written.
    if (index < 0 || index >= static_cast<int64_t>(palette.ansiColors.size())
        || index >= static_cast<int64_t>(palette.defaultAnsiColors.size()))
        return;
    palette.ansiColors[static_cast<size_t>(index)] = palette.defaultAnsiColors[static_cast<size_t>(index)];
    if (const auto host = tdel.lock())
        host->colorChanged(*this, index);
}

// OSC 10, 11, 12: item i addresses colour first + i (foreground, background, cursor).
void Terminal::handleDynamicColors(std::span<const uint8_t> payload, int64_t first)
{
    const auto items = osc::split(osc::textOf(payload), ';', true);
    if (items.empty())
        return;
    const auto host = tdel.lock();
    // Read once before any item is applied, so a cursor query that falls back to the foreground
    // reports the one from before this sequence. Without a host the terminal's own colours answer.
    const TerminalColors current = host ? host->queryColors(*this)
                                        : TerminalColors{foregroundColor(), backgroundColor()};
    for (size_t i = 0; i < items.size(); ++i) {
        // With first = 1, two items address background and cursor; a third would be 3 and ends the
        // loop.
        const int64_t k = first + static_cast<int64_t>(i);
        if (k > 2)
            break;
        if (items[i].front() == '?') {
            const Color& color = k == 0   ? current.foreground
                                 : k == 1 ? current.background
                                          : cursorColor().value_or(current.foreground);
            sendOscReply(std::to_string(10 + k) + ";" + color.rgbSpec());
            continue;
        }
        const auto color = Color::parseColor(items[i]);
        // A bad item still uses up its position: with first = 0, an unreadable first item and a
        // valid second one change only the background.
        if (!color)
            continue;
        // The setter tells the host, and the host hears of it once more below.
        const auto target = tdel.lock();
        switch (k) {
        case 0:
            setForegroundColor(*color);
            if (target)
                target->setForegroundColor(*this, *color);
            break;
        case 1:
            setBackgroundColor(*color);
            if (target)
                target->setBackgroundColor(*this, *color);
            break;
        default:
            setCursorColor(*color);
            if (target)
                target->setCursorColor(*this, *color);
            break;
        }
    }
}

// The scheme is stored before the report goes out and also when notify is false.
void Terminal::setColorScheme(TerminalColorScheme scheme, bool notify)
{
    palette.colorScheme = scheme;
    if (notify && palette.colorSchemeUpdatesEnabled)
        reportColorScheme();
}

// Stores nothing, so palette.colorScheme must be set elsewhere if it is to change.
void Terminal::colorSchemeDidChange()
{
    if (palette.colorSchemeUpdatesEnabled)
        reportColorScheme();
}

} // namespace vorlith
