/*
 * Carries out window requests from programs, either by passing a command to the host or by
 * answering from the terminal's own size. windowManipulation matches the parameter list by count
 * and values and hands size queries to windowReport, which asks the host first and computes a
 * reply only if the host gives none. Titles are saved on two separate stacks, one for the window
 * and one for the icon, filled through push and emptied by popTitle. windowManipulation needs a
 * live host: without one, even the title stacks stay untouched.
 */
#include "Vorlith/terminal/Terminal.h"

#include <climits>

// Window manipulation (CSI ... t), window reports, title stacks and the title modes.

namespace vorlith {

namespace {

// Programs push titles without bound; each stack keeps only its newest entries within
// these bounds.
constexpr size_t maximumTitleStackDepth = 4096;
// Counts title bytes only, 1048576 per stack, not the cost of the string objects.
constexpr size_t maximumTitleStackBytes = 1 << 20;

// Returns INT64_MAX when the product does not fit, since plain signed overflow is undefined in
// C++.
int64_t product(int64_t a, int64_t b) noexcept
{
    int64_t result = 0;
    return __builtin_mul_overflow(a, b, &result) ? INT64_MAX : result;
}

// The count must match as well, which is why 22;0 and 22;0;0 are tested separately.
bool matches(const CsiParameters& p, std::initializer_list<int64_t> values)
{
    if (p.count() != static_cast<int64_t>(values.size()))
        return false;
    int64_t i = 0;
    for (const int64_t v : values)
        if (p[i++] != v)
            return false;
    return true;
}

// Drops the oldest entries past either bound. A title larger than the byte bound empties the
// stack: keeping older entries under it would have a later pop restore the wrong title.
void push(std::vector<std::string>& stack, const std::string& title)
{
    if (title.size() > maximumTitleStackBytes) {
        stack.clear();
        return;
    }
    // Starts at 1 to count the new title. The loop walks from newest to oldest and stops at the
    // first entry that would break a bound. A full stack of 4096 short titles keeps 4095 and is
    // back at 4096 after the push.
    size_t kept = 1;
    size_t bytes = title.size();
    for (auto it = stack.rbegin(); it != stack.rend() && kept < maximumTitleStackDepth; ++it, ++kept) {
        if (bytes + it->size() > maximumTitleStackBytes)
            break;
        bytes += it->size();
    }
    // The last kept - 1 entries survive. When all of them fit, the range is empty and nothing is
    // erased.
    stack.erase(stack.begin(), stack.end() - static_cast<std::ptrdiff_t>(kept - 1));
    stack.push_back(title);
}

// One request may list several modes. An empty list changes nothing, and unknown numbers are
// skipped.
void applyTitleModes(Terminal& t, const CsiParameters& p, bool on)
{
    for (const int64_t v : p) {
        switch (v) {
        case 0: t.titles.xtermTitleSetHex = on; break;
        case 1: t.titles.xtermTitleQueryHex = on; break;
        case 2: t.titles.xtermTitleSetUtf = on; break;
        case 3: t.titles.xtermTitleQueryUtf = on; break;
        default: break;
        }
    }
}

} // namespace

void Terminal::setTitleModes(const CsiParameters& p) { applyTitleModes(*this, p, true); }

void Terminal::resetTitleModes(const CsiParameters& p) { applyTitleModes(*this, p, false); }

void Terminal::windowReport(WindowManipulationCommand::Kind kind)
{
    const auto host = tdel.lock();
    // The replay check is needed here because the host's own answer below goes straight to send,
    // past the check in sendResponse.
    if (!host || replayingHistory)
        return;
    // An answer from the host is sent as it stands, without an added introducer; the code below
    // runs only when there is none.
    if (const auto answer = host->windowManipulation(*this, WindowManipulationCommand::plain(kind))) {
        host->send(*this, *answer);
        return;
    }
    const auto hostCell = host->cellPixelSize(*this);
    // The cell size comes from pixelGeometry if present, then from the host, then from the
    // fallback of 10 wide and 16 high.
    CellPixelSize a{10, 16};
    if (pixelGeometry)
        a = {pixelGeometry->cellWidth, pixelGeometry->cellHeight};
    else if (hostCell)
        a = *hostCell;
    // The screen report leaves pixelGeometry out, so it can differ from the text area report when
    // the host has another cell size.
    const CellPixelSize b = hostCell.value_or(CellPixelSize{10, 16});
    const auto n = [](int64_t v) { return std::to_string(v); };
    std::string text;
    using K = WindowManipulationCommand::Kind;
    switch (kind) {
    case K::reportTextAreaPixelDimension:
    case K::reportTerminalWindowPixelDimension:
        // Height comes before width: 24 rows and 80 columns of 10 by 16 cells give 4;384;800t.
        // Text area and window share this reply when it is computed here.
        text = "4;" + n(product(_rows, a.height)) + ";" + n(product(_cols, a.width)) + "t";
        break;
    case K::reportSizeOfScreenInPixels:
        text = "5;" + n(product(_rows, b.height)) + ";" + n(product(_cols, b.width)) + "t";
        break;
    case K::reportCellSizeInPixels: text = "6;" + n(a.height) + ";" + n(a.width) + "t"; break;
    case K::reportTextAreaCharacters: text = "8;" + n(_rows) + ";" + n(_cols) + "t"; break;
    case K::reportScreenSizeCharacters: text = "9;" + n(_rows) + ";" + n(_cols) + "t"; break;
    default: return;
    }
    sendResponse(controlSequenceIntroducer(), text, {});
}

void Terminal::popTitle(bool window)
{
    std::vector<std::string>& stack = window ? titles.terminalTitleStack : titles.terminalIconStack;
    // Popping an empty stack leaves the current title as it is and tells the host nothing.
    if (stack.empty())
        return;
    std::string title = std::move(stack.back());
    stack.pop_back();
    if (window)
        titles.terminalTitle = title;
    else
        titles.iconTitle = title;
    // The stored title is already updated at this point, so it is right even when there is no host
    // to tell.
    if (const auto host = tdel.lock()) {
        if (window)
            host->setTerminalTitle(*this, title);
        else
            host->setTerminalIconTitle(*this, title);
    }
}

void Terminal::windowManipulation(const CsiParameters& p)
{
    const auto host = tdel.lock();
    if (!host)
        return;
    using C = WindowManipulationCommand;
    using K = C::Kind;
    // The host's return value is dropped, because these commands send no reply.
    const auto command = [&](const C& c) { (void)host->windowManipulation(*this, c); };
    const std::vector<uint8_t> osc = cc.send8bit ? std::vector<uint8_t>{0x9D} : std::vector<uint8_t>{0x1B, ']'};
    const std::vector<uint8_t> st = cc.send8bit ? std::vector<uint8_t>{0x9C} : std::vector<uint8_t>{0x1B, '\\'};
    const int64_t first = p.valueOr(0, 0);

    if (p.count() == 1) {
        switch (first) {
        case 1: command(C::plain(K::deiconifyWindow)); return;
        case 2: command(C::plain(K::iconifyWindow)); return;
        case 5: command(C::plain(K::bringToFront)); return;
        case 6: command(C::plain(K::sendToBack)); return;
        case 7: command(C::plain(K::refreshWindow)); return;
        case 14: windowReport(K::reportTextAreaPixelDimension); return;
        case 15: windowReport(K::reportSizeOfScreenInPixels); return;
        case 16: windowReport(K::reportCellSizeInPixels); return;
        case 18: windowReport(K::reportTextAreaCharacters); return;
        case 19: windowReport(K::reportScreenSizeCharacters); return;
        // Queries 20 and 21 are answered with only the letter that marks the kind of title,
        // without any title text.
        case 20: sendResponse(osc, "L", st); return;
        case 21: sendResponse(osc, "l", st); return;
        default:
            // From 24 up the number is itself the wanted row count and the width stays: 50 asks
            // for 50 rows at the current columns.
            if (first >= 24) {
                command(C::resizeTerminal(_cols, C::clampedCells(first)));
                return;
            }
            break;
        }
    } else if (p.count() == 3 && first == 3) {
        command(C::moveWindowTo(p[1], p[2]));
        return;
    } else if (p.count() == 3 && first == 4) {
        // Requests give height before width while the command takes width first, so the parameters
        // are swapped: 4;600;800 asks for 800 wide and 600 high. The cell resize below does the
        // same, with 8;24;80 asking for 80 columns and 24 rows.
        command(C::resizeWindowTo(C::clampedPixels(p[2]), C::clampedPixels(p[1])));
        return;
    } else if (p.count() == 3 && first == 8) {
        command(C::resizeTerminal(C::clampedCells(p[2]), C::clampedCells(p[1])));
        return;
    } else if (p.count() == 2 && first == 9 && p[1] <= 3) {
        // p[1] is the index, so the order of the entries is part of the protocol: 0 restores, 1
        // maximises, 2 does so vertically and 3 horizontally.
        static constexpr K kinds[] = {K::restoreMaximizedWindow, K::maximizeWindow, K::maximizeWindowVertically,
                                      K::maximizeWindowHorizontally};
        command(C::plain(kinds[p[1]]));
        return;
    } else if (p.count() == 2 && first == 10 && p[1] <= 2) {
        static constexpr K kinds[] = {K::undoFullScreen, K::switchToFullScreen, K::toggleFullScreen};
        command(C::plain(kinds[p[1]]));
        return;
    } else if (matches(p, {14, 2})) {
        windowReport(K::reportTerminalWindowPixelDimension);
        return;
    } else if (matches(p, {22, 0}) || matches(p, {22, 0, 0})) {
        // 0 covers both titles, and each goes on its own stack so that either can be popped alone
        // later.
        push(titles.terminalTitleStack, titles.terminalTitle);
        push(titles.terminalIconStack, titles.iconTitle);
        return;
    } else if (matches(p, {22, 1})) {
        push(titles.terminalIconStack, titles.iconTitle);
        return;
    } else if (matches(p, {22, 2})) {
        push(titles.terminalTitleStack, titles.terminalTitle);
        return;
    } else if (matches(p, {23, 0}) || matches(p, {23, 0, 0})) {
        popTitle(true);
        popTitle(false);
        return;
    } else if (matches(p, {23, 1})) {
        popTitle(false);
        return;
    } else if (matches(p, {23, 2})) {
        popTitle(true);
        return;
    }
    // Known numbers also end up here when their parameter count or value does not fit, such as
    // 9;4.
    logInfo("Unhandled Window command: " + parameterText(p));
}

} // namespace vorlith
