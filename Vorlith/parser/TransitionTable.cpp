/*
 * Fills the lookup table that tells the parser, for a state and an input byte, which action to run
 * and which state comes next. The constructor first lays shared rules over the states up to
 * dcsPassthrough, then writes each state's own rules over them, so a later write wins and the
 * order of the calls matters. Wide ranges therefore come before the single bytes that differ from
 * them. Parsers reach the finished table through shared().
 */
#include "Vorlith/parser/TransitionTable.h"

namespace vorlith {

namespace {
using S = ParserState;
using A = ParserAction;
} // namespace

const TransitionTable& TransitionTable::shared()
{
    // Built on the first call; C++ runs this initialisation once even when threads race to it, and
    // the reference stays valid until the program exits.
    static const TransitionTable table;
    return table;
}

void TransitionTable::set(ParserState state, std::uint8_t byte, ParserAction action, ParserState next)
{
    // Action and state share one byte, so each must fit in four bits. For [ in the escape state
    // this is clear (11) and csiEntry (3): 11 * 16 + 3 = 179, stored at 1 * 256 + 0x5B = 347.
    table[index(state, byte)] = static_cast<std::uint8_t>((static_cast<unsigned>(action) << 4)
                                                          | static_cast<unsigned>(next));
}

void TransitionTable::setRange(ParserState state, std::uint8_t first, std::uint8_t last, ParserAction action,
                               ParserState next)
{
    // The last byte is included. The counter is wider than a byte, so even a range up to 0xFF
    // would end instead of wrapping to 0.
    for (unsigned b = first; b <= last; ++b) {
        set(state, static_cast<std::uint8_t>(b), action, next);
    }
}

// C0 without CAN, SUB and ESC, which have rules of their own. EM (0x19) is an
// ordinary C0 byte here.
void TransitionTable::setC0(ParserState state, ParserAction action, ParserState next)
{
    setRange(state, 0x00, 0x17, action, next);
    set(state, 0x19, action, next);
    setRange(state, 0x1C, 0x1F, action, next);
}

TransitionTable::TransitionTable()
{
    // programStatusEscape is left out, as its whole row is written at the end.
    for (unsigned s = 0; s <= static_cast<unsigned>(S::dcsPassthrough); ++s) {
        const auto state = static_cast<S>(s);
        // Gives every column a defined entry: a byte that no later rule covers is an error and
        // returns to ground.
        setRange(state, 0x00, highColumn, A::error, S::ground);
        // Shared by every state but programStatusEscape.
        set(state, 0x18, A::execute, S::ground); // CAN
        set(state, 0x1A, A::execute, S::ground); // SUB
        set(state, 0x1B, A::clear, S::escape);   // ESC
        // 0x90 is skipped because it opens a DCS; 0x98 and 0x9B to 0x9F also get entries of their
        // own below.
        setRange(state, 0x80, 0x8F, A::execute, S::ground);
        setRange(state, 0x91, 0x97, A::execute, S::ground);
        set(state, 0x99, A::execute, S::ground);
        set(state, 0x9A, A::execute, S::ground);
        set(state, 0x90, A::clear, S::dcsEntry);        // DCS
        set(state, 0x98, A::ignore, S::sosPmApcString); // SOS
        set(state, 0x9E, A::ignore, S::sosPmApcString); // PM
        set(state, 0x9B, A::clear, S::csiEntry);        // CSI
        set(state, 0x9C, A::ignore, S::ground);         // ST
        set(state, 0x9D, A::oscStart, S::oscString);    // OSC
        set(state, 0x9F, A::oscStart, S::apcString);    // APC
        set(state, highColumn, A::error, S::ground);
    }

    setC0(S::ground, A::execute, S::ground);
    setRange(S::ground, 0x20, 0x7E, A::print, S::ground);
    set(S::ground, 0x7F, A::error, S::ground);

    setC0(S::escape, A::execute, S::escape);
    setRange(S::escape, 0x20, 0x2F, A::collect, S::escapeIntermediate);
    // Covers the string and CSI introducers too, so their single entries must come after it.
    setRange(S::escape, 0x30, 0x7E, A::escDispatch, S::ground);
    set(S::escape, 0x50, A::clear, S::dcsEntry);        // P
    set(S::escape, 0x58, A::ignore, S::sosPmApcString); // X
    set(S::escape, 0x5E, A::ignore, S::sosPmApcString); // ^
    set(S::escape, 0x5B, A::clear, S::csiEntry);        // [
    set(S::escape, 0x5D, A::oscStart, S::oscString);    // ]
    set(S::escape, 0x5F, A::oscStart, S::apcString);    // _
    set(S::escape, 0x7F, A::ignore, S::escape);

    setC0(S::escapeIntermediate, A::execute, S::escapeIntermediate);
    setRange(S::escapeIntermediate, 0x20, 0x2F, A::collect, S::escapeIntermediate);
    setRange(S::escapeIntermediate, 0x30, 0x7E, A::escDispatch, S::ground);
    set(S::escapeIntermediate, 0x7F, A::ignore, S::escapeIntermediate);

    setC0(S::csiEntry, A::execute, S::csiEntry);
    setRange(S::csiEntry, 0x20, 0x2F, A::collect, S::csiIntermediate);
    setRange(S::csiEntry, 0x30, 0x39, A::param, S::csiParam);
    set(S::csiEntry, 0x3A, A::error, S::ground);
    set(S::csiEntry, 0x3B, A::param, S::csiParam);
    // A private marker is accepted only here, before any parameter; in csiParam the same bytes
    // lead to csiIgnore.
    setRange(S::csiEntry, 0x3C, 0x3F, A::collect, S::csiParam);
    setRange(S::csiEntry, 0x40, 0x7E, A::csiDispatch, S::ground);
    set(S::csiEntry, 0x7F, A::ignore, S::csiEntry);

    setC0(S::csiParam, A::execute, S::csiParam);
    setRange(S::csiParam, 0x20, 0x2F, A::collect, S::csiIntermediate);
    // Unlike in csiEntry, the range takes in the colon (0x3A): 4:3 is collected, but a leading
    // colon is an error.
    setRange(S::csiParam, 0x30, 0x3B, A::param, S::csiParam);
    setRange(S::csiParam, 0x3C, 0x3F, A::ignore, S::csiIgnore);
    setRange(S::csiParam, 0x40, 0x7E, A::csiDispatch, S::ground);
    set(S::csiParam, 0x7F, A::ignore, S::csiParam);

    setC0(S::csiIntermediate, A::execute, S::csiIntermediate);
    setRange(S::csiIntermediate, 0x20, 0x2F, A::collect, S::csiIntermediate);
    // A parameter byte after an intermediate spoils the sequence, which is then swallowed up to
    // its final byte.
    setRange(S::csiIntermediate, 0x30, 0x3F, A::ignore, S::csiIgnore);
    setRange(S::csiIntermediate, 0x40, 0x7E, A::csiDispatch, S::ground);
    set(S::csiIntermediate, 0x7F, A::ignore, S::csiIntermediate);

    setC0(S::csiIgnore, A::execute, S::csiIgnore);
    setRange(S::csiIgnore, 0x20, 0x3F, A::ignore, S::csiIgnore);
    set(S::csiIgnore, 0x7F, A::ignore, S::csiIgnore);
    // The final byte ends the bad sequence without a dispatch, and the next byte is read in
    // ground.
    setRange(S::csiIgnore, 0x40, 0x7E, A::ignore, S::ground);

    // BEL is ignored with the other C0 bytes and does not end these strings; ESC, CAN, SUB and ST
    // leave through the shared rules.
    setC0(S::sosPmApcString, A::ignore, S::sosPmApcString);
    setRange(S::sosPmApcString, 0x20, 0x7F, A::ignore, S::sosPmApcString);

    for (const S string : {S::oscString, S::apcString}) {
        // Includes BEL, so the BEL entry has to follow.
        setC0(string, A::ignore, string);
        set(string, 0x07, A::oscEnd, S::ground); // BEL
        set(string, 0x18, A::oscEnd, S::ground); // CAN
        set(string, 0x1A, A::oscEnd, S::ground); // SUB
        set(string, 0x1B, A::oscEnd, S::ground); // ESC
        // 0x9C and the high column are payload as well, because UTF-8 text can contain them: C4 9C
        // is one character. The other C1 bytes keep the shared rules.
        setRange(string, 0x20, 0x7F, A::oscPut, string);
        set(string, 0x9C, A::oscPut, string);
        set(string, highColumn, A::oscPut, string);
    }

    setC0(S::dcsEntry, A::ignore, S::dcsEntry);
    setRange(S::dcsEntry, 0x20, 0x2F, A::collect, S::dcsIntermediate);
    setRange(S::dcsEntry, 0x30, 0x39, A::param, S::dcsParam);
    set(S::dcsEntry, 0x3A, A::ignore, S::dcsIgnore);
    set(S::dcsEntry, 0x3B, A::param, S::dcsParam);
    setRange(S::dcsEntry, 0x3C, 0x3F, A::collect, S::dcsParam);
    setRange(S::dcsEntry, 0x40, 0x7E, A::dcsHook, S::dcsPassthrough);
    set(S::dcsEntry, 0x7F, A::ignore, S::dcsEntry);

    setC0(S::dcsParam, A::ignore, S::dcsParam);
    setRange(S::dcsParam, 0x20, 0x2F, A::collect, S::dcsIntermediate);
    // The colon is left out: in a DCS it sends the string to dcsIgnore.
    setRange(S::dcsParam, 0x30, 0x39, A::param, S::dcsParam);
    set(S::dcsParam, 0x3A, A::ignore, S::dcsIgnore);
    set(S::dcsParam, 0x3B, A::param, S::dcsParam);
    setRange(S::dcsParam, 0x3C, 0x3F, A::ignore, S::dcsIgnore);
    setRange(S::dcsParam, 0x40, 0x7E, A::dcsHook, S::dcsPassthrough);
    set(S::dcsParam, 0x7F, A::ignore, S::dcsParam);

    // The string's data is dropped here until a shared rule, such as the one for ESC or ST, leads
    // out.
    setC0(S::dcsIgnore, A::ignore, S::dcsIgnore);
    setRange(S::dcsIgnore, 0x20, 0x7F, A::ignore, S::dcsIgnore);

    setC0(S::dcsIntermediate, A::ignore, S::dcsIntermediate);
    setRange(S::dcsIntermediate, 0x20, 0x2F, A::collect, S::dcsIntermediate);
    setRange(S::dcsIntermediate, 0x30, 0x3F, A::ignore, S::dcsIgnore);
    setRange(S::dcsIntermediate, 0x40, 0x7E, A::dcsHook, S::dcsPassthrough);
    set(S::dcsIntermediate, 0x7F, A::ignore, S::dcsIntermediate);

    // Control bytes are data here, except CAN and SUB, which keep the shared execute entry and so
    // leave without an unhook.
    setC0(S::dcsPassthrough, A::dcsPut, S::dcsPassthrough);
    setRange(S::dcsPassthrough, 0x20, 0x7E, A::dcsPut, S::dcsPassthrough);
    set(S::dcsPassthrough, 0x1B, A::dcsUnhook, S::ground);
    set(S::dcsPassthrough, 0x7F, A::ignore, S::dcsPassthrough);
    set(S::dcsPassthrough, 0x9C, A::dcsUnhook, S::ground);

    // Whatever byte follows the ESC, the action is escDispatch and the next state is ground.
    setRange(S::programStatusEscape, 0x00, highColumn, A::escDispatch, S::ground);
}

} // namespace vorlith
