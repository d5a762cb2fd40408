/*
 * Sets up and tears down the terminal's shared state and keeps its colours and current attribute
 * consistent. The constructor links two buffers to one cell arena and one set of modes, and the
 * destructor cuts those links again. Colour setters store the value, tell the host and, for
 * strategies that depend on it, rebuild the palette from the installed colours. The delegate is
 * held weakly, so notifications are skipped once the host is gone.
 */
#include "Vorlith/terminal/Terminal.h"

#include "Vorlith/base/TinyAtom.h"
#include "Vorlith/base/ChildEnvironment.h"

#include <algorithm>

namespace vorlith {

namespace {

constexpr int64_t arenaCapacity = 65535;

// Only the two lab strategies use the background and foreground; xterm depends on the installed
// colours alone.
std::vector<Color> buildPalette(Ansi256PaletteStrategy strategy, const std::vector<Color>& installed,
                                const Color& background, const Color& foreground)
{
    switch (strategy) {
    case Ansi256PaletteStrategy::xterm: return Color::xterm256Palette(installed);
    case Ansi256PaletteStrategy::base16Lab: return Color::lab256Palette(installed, background, foreground, false);
    case Ansi256PaletteStrategy::base16LabHarmonious:
        return Color::lab256Palette(installed, background, foreground, true);
    }
    return Color::xterm256Palette(installed);
}

} // namespace

// The parser's limit is read from _options because the parameter has already been moved from;
// _options is declared before parser and so is initialised first.
Terminal::Terminal(std::weak_ptr<TerminalDelegate> delegate, TerminalOptions options)
    : _options(std::move(options)), tdel(std::move(delegate)), cellArena(CellArena::make(arenaCapacity, arenaCapacity)),
      parser(_options.maximumOscBytes)
{
    defaultCursorStyle = _options.cursorStyle;
    _currentBidiState = _options.initialBidiState;
    modes.bidiArrowKeySwap = _options.initialBidiArrowKeySwap;

    palette.installedColors = Color::defaultPalette();
    palette.defaultAnsiColors = buildPalette(_options.ansi256PaletteStrategy, palette.installedColors, _backgroundColor,
                                             _foregroundColor);
    palette.ansiColors = palette.defaultAnsiColors;

    // Only the normal buffer gets a scrollback; the alternate one is given none.
    normalBuffer = std::make_shared<Buffer>(_cols, _rows, tabStopWidth, std::optional<int64_t>(normalScrollback()),
                                            cellArena, _currentBidiState);
    normalBuffer->fillViewport(Attribute::defaultAttribute());
    altBuffer = std::make_shared<Buffer>(_cols, _rows, tabStopWidth, std::nullopt, cellArena, _currentBidiState);

    _buffer = normalBuffer;
    cc.send8bit = false;
    // These are plain back pointers into this object, which the destructor must clear.
    normalBuffer->terminal = this;
    altBuffer->terminal = this;
    normalBuffer->setModes(&modes);
    altBuffer->setModes(&modes);
    normalBuffer->setupTabStops(-1, tabStopWidth);
    altBuffer->setupTabStops(-1, tabStopWidth);

    // Runs last because the reset works on the buffers, modes and palette set up above.
    resetToInitialState(false);
}

Terminal::~Terminal()
{
    // Both objects are held through shared pointers and may outlive the terminal, so they are
    // detached explicitly.
    if (kittyClipboardProtocol)
        kittyClipboardProtocol->detach();
    if (kittyGraphics)
        kittyGraphics->detach(); // its animation timer stops before the state it reads goes
    // Give back the payload atoms (hyperlinks) this terminal still holds.
    std::vector<uint16_t> held;
    // Visits only the set bits: the lowest one is found, recorded and then cleared. Bit 5 of word
    // 2 is code 133.
    for (size_t word = 0; word < payloads->held.size(); ++word)
        for (uint64_t bits = payloads->held[word]; bits != 0; bits &= bits - 1)
            held.push_back(static_cast<uint16_t>(word * 64 + static_cast<size_t>(__builtin_ctzll(bits))));
    // The codes are gathered first so that the shared table is locked only once.
    if (!held.empty())
        TinyAtom::table().withLock([&](TinyAtom::State& state) { TinyAtom::release(state, held); });
    // Lines (kept by render snapshots) may outlive us; they must not reach back.
    for (Buffer* buffer : {normalBuffer.get(), altBuffer.get()}) {
        if (buffer) {
            buffer->terminal = nullptr;
            buffer->setModes(nullptr);
        }
    }
}

// A buffer's ring holds rows + scrollback lines; a negative scrollback counts as none and the
// sum stays representable.
int64_t Terminal::normalScrollback() const noexcept
{
    // With 25 rows the upper limit is 2147483622, which makes the sum exactly INT32_MAX.
    return std::clamp<int64_t>(_options.scrollback, 0, INT32_MAX - _rows);
}

std::optional<Color> Terminal::paletteColor(uint64_t index) const
{
    if (index >= palette.ansiColors.size())
        return std::nullopt;
    return palette.ansiColors[index];
}

void Terminal::markScreenDirty() noexcept
{
    refreshRanges.refreshStart = 0;
    refreshRanges.refreshEnd = _rows;
    // The same span shifted by yDisp, so it stays tied to the lines as the screen scrolls.
    refreshRanges.scrollInvariantRefreshStart = _buffer->yDisp();
    refreshRanges.scrollInvariantRefreshEnd = _buffer->yDisp() + _rows;
}

void Terminal::setForegroundColor(const Color& color)
{
    // Stored before the guard is tested: if the host sets the colour again from its callback, the
    // new value is kept but no second notification starts.
    _foregroundColor = color;
    if (palette.settingFgColor)
        return;
    palette.settingFgColor = true;
    if (const auto host = tdel.lock())
        host->setForegroundColor(*this, _foregroundColor);
    palette.settingFgColor = false;
    // The lab palettes are derived from this colour and would be stale without a rebuild.
    if (_options.ansi256PaletteStrategy != Ansi256PaletteStrategy::xterm)
        rebuildAnsiPalette(true);
}

void Terminal::setBackgroundColor(const Color& color)
{
    _backgroundColor = color;
    if (palette.settingBgColor)
        return;
    // This guard is separate from the foreground's, so a host that changes the foreground from
    // this callback is still notified of that change.
    palette.settingBgColor = true;
    if (const auto host = tdel.lock())
        host->setBackgroundColor(*this, _backgroundColor);
    palette.settingBgColor = false;
    if (_options.ansi256PaletteStrategy != Ansi256PaletteStrategy::xterm)
        rebuildAnsiPalette(true);
}

void Terminal::setCursorColor(const std::optional<Color>& color)
{
    // No rebuild follows, since no palette strategy takes the cursor colour.
    _cursorColor = color;
    if (palette.settingCursorColor)
        return;
    palette.settingCursorColor = true;
    if (const auto host = tdel.lock())
        host->setCursorColor(*this, _cursorColor);
    palette.settingCursorColor = false;
}

void Terminal::rebuildAnsiPalette(bool notify)
{
    palette.defaultAnsiColors = buildPalette(_options.ansi256PaletteStrategy, palette.installedColors, _backgroundColor,
                                             _foregroundColor);
    // Replaces the whole current palette, so colours changed one by one since the last rebuild are
    // lost.
    palette.ansiColors = palette.defaultAnsiColors;
    if (notify) {
        if (const auto host = tdel.lock())
            host->colorChanged(*this, std::nullopt);
    }
}

} // namespace vorlith

namespace vorlith {

void Terminal::setCurrentAttribute(const Attribute& attribute)
{
    const uint32_t id = cellArena->internAttribute(attribute);
    // When the arena cannot intern the attribute, the default with style 0 takes its place, so
    // curAttr and curStyleID still describe the same style.
    if (id == CellArena::notInterned) {
        curAttr = Attribute::defaultAttribute();
        curStyleID = 0;
    } else {
        curAttr = attribute;
        curStyleID = static_cast<uint16_t>(id);
    }
    // Derived from curAttr, not the argument, so that the key and the erase cells follow the
    // fallback too.
    curAttrKey = InternedAttributeKey::of(curAttr);
    updateEraseCells(curStyleID);
}

std::vector<std::string> Terminal::childEnvironment(std::optional<std::string> termName, bool trueColor)
{
    // The qualification is needed: the bare name would find this member and call itself.
    return vorlith::childEnvironment(std::move(termName), trueColor);
}

} // namespace vorlith
