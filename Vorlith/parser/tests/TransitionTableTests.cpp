/*
 * Checks the parser's transition table against a second table built here from readable byte
 * ranges. expectedTable() first lays down the transitions shared by states 0 to 14, then each
 * state's own rows on top, so a later row replaces an earlier one for the same byte. The first
 * test then compares action and next state for all 16 states and 256 byte values. The second
 * covers the flat index, the packing of an entry and the single shared instance.
 */
#include <gtest/gtest.h>

#include <array>

#include "Vorlith/parser/TransitionTable.h"

using namespace vorlith;

namespace {

using S = ParserState;
using A = ParserAction;

// Negative so that it cannot equal a state's number; apply() replaces it with the row's own state.
constexpr int stay = -1;

// One transition rule for an inclusive byte range, first to last.
struct Row {
    S state;
    unsigned first;
    unsigned last;
    A action;
    int next; // a state, or stay
};

// The defaults are what a byte gets when no row names it: error, then ground. Examples are 0x7F in
// ground and 0x3A in csiEntry.
struct Expected {
    A action = A::error;
    S next = S::ground;
};

// C0 as the table treats it: everything below 0x20 but CAN, SUB and ESC.
bool isC0(unsigned b) { return b < 0x20 && b != 0x18 && b != 0x1A && b != 0x1B; }

// The rows of the state machine, read from the VT500 model this parser follows.
std::array<std::array<Expected, 0xA1>, 16> expectedTable()
{
    // The 0xA1 columns are bytes 0x00 to 0x9F plus one, 0xA0, that stands for everything from 0xA0
    // to 0xFF.
    std::array<std::array<Expected, 0xA1>, 16> t{};
    auto apply = [&](const Row& r) {
        for (unsigned b = r.first; b <= r.last; ++b) {
            t[static_cast<int>(r.state)][b] = {r.action, r.next == stay ? r.state : static_cast<S>(r.next)};
        }
    };
    // Skips CAN, SUB and ESC so that the rows from the shared loop below survive; a plain 0x00 to
    // 0x1F range would overwrite them.
    auto applyC0 = [&](S state, A action, int next) {
        for (unsigned b = 0; b < 0x20; ++b) {
            if (isC0(b)) {
                apply({state, b, b, action, next});
            }
        }
    };
    // Stops at 14 because state 15, programStatusEscape, treats all bytes alike and gets its
    // single row at the end.
    for (int s = 0; s <= 14; ++s) {
        const S st = static_cast<S>(s);
        for (const Row& r :
             {Row{st, 0x18, 0x18, A::execute, int(S::ground)}, Row{st, 0x1A, 0x1A, A::execute, int(S::ground)},
              Row{st, 0x1B, 0x1B, A::clear, int(S::escape)}, Row{st, 0x80, 0x8F, A::execute, int(S::ground)},
              Row{st, 0x91, 0x97, A::execute, int(S::ground)}, Row{st, 0x99, 0x9A, A::execute, int(S::ground)},
              Row{st, 0x90, 0x90, A::clear, int(S::dcsEntry)}, Row{st, 0x98, 0x98, A::ignore, int(S::sosPmApcString)},
              Row{st, 0x9E, 0x9E, A::ignore, int(S::sosPmApcString)}, Row{st, 0x9B, 0x9B, A::clear, int(S::csiEntry)},
              Row{st, 0x9C, 0x9C, A::ignore, int(S::ground)}, Row{st, 0x9D, 0x9D, A::oscStart, int(S::oscString)},
              Row{st, 0x9F, 0x9F, A::oscStart, int(S::apcString)}}) {
            apply(r);
        }
    }
    applyC0(S::ground, A::execute, stay);
    apply({S::ground, 0x20, 0x7E, A::print, stay});

    applyC0(S::escape, A::execute, stay);
    // The gaps in the escDispatch ranges are the bytes that open a longer sequence. Each matches
    // the C1 byte 0x40 higher: ESC [ is 0x5B and acts like 0x9B, clearing and entering csiEntry.
    // 0x5C is the exception, dispatched here while 0x9C is ignored.
    for (const Row& r :
         {Row{S::escape, 0x20, 0x2F, A::collect, int(S::escapeIntermediate)},
          Row{S::escape, 0x30, 0x4F, A::escDispatch, int(S::ground)},
          Row{S::escape, 0x51, 0x57, A::escDispatch, int(S::ground)},
          Row{S::escape, 0x59, 0x5A, A::escDispatch, int(S::ground)},
          Row{S::escape, 0x5C, 0x5C, A::escDispatch, int(S::ground)},
          Row{S::escape, 0x60, 0x7E, A::escDispatch, int(S::ground)},
          Row{S::escape, 0x50, 0x50, A::clear, int(S::dcsEntry)},
          Row{S::escape, 0x58, 0x58, A::ignore, int(S::sosPmApcString)},
          Row{S::escape, 0x5E, 0x5E, A::ignore, int(S::sosPmApcString)},
          Row{S::escape, 0x5B, 0x5B, A::clear, int(S::csiEntry)},
          Row{S::escape, 0x5D, 0x5D, A::oscStart, int(S::oscString)},
          Row{S::escape, 0x5F, 0x5F, A::oscStart, int(S::apcString)}, Row{S::escape, 0x7F, 0x7F, A::ignore, stay}}) {
        apply(r);
    }
    applyC0(S::escapeIntermediate, A::execute, stay);
    apply({S::escapeIntermediate, 0x20, 0x2F, A::collect, stay});
    apply({S::escapeIntermediate, 0x30, 0x7E, A::escDispatch, int(S::ground)});
    apply({S::escapeIntermediate, 0x7F, 0x7F, A::ignore, stay});

    applyC0(S::csiEntry, A::execute, stay);
    apply({S::csiEntry, 0x20, 0x2F, A::collect, int(S::csiIntermediate)});
    apply({S::csiEntry, 0x30, 0x39, A::param, int(S::csiParam)});
    apply({S::csiEntry, 0x3B, 0x3B, A::param, int(S::csiParam)});
    // The bytes < = > ? are collected only as the first byte after the introducer. CSI ? 25 h is
    // collect, param, param, csiDispatch, while CSI 2 ? h falls into csiIgnore at the question
    // mark.
    apply({S::csiEntry, 0x3C, 0x3F, A::collect, int(S::csiParam)});
    apply({S::csiEntry, 0x40, 0x7E, A::csiDispatch, int(S::ground)});
    apply({S::csiEntry, 0x7F, 0x7F, A::ignore, stay});

    applyC0(S::csiParam, A::execute, stay);
    apply({S::csiParam, 0x20, 0x2F, A::collect, int(S::csiIntermediate)});
    // Includes the colon, 0x3A, which csiEntry leaves at error: a colon is accepted once a
    // parameter has begun, but not as the first byte.
    apply({S::csiParam, 0x30, 0x3B, A::param, stay});
    apply({S::csiParam, 0x3C, 0x3F, A::ignore, int(S::csiIgnore)});
    apply({S::csiParam, 0x40, 0x7E, A::csiDispatch, int(S::ground)});
    apply({S::csiParam, 0x7F, 0x7F, A::ignore, stay});

    applyC0(S::csiIntermediate, A::execute, stay);
    apply({S::csiIntermediate, 0x20, 0x2F, A::collect, stay});
    // Parameter bytes may not follow an intermediate; the rest of the sequence is then dropped.
    apply({S::csiIntermediate, 0x30, 0x3F, A::ignore, int(S::csiIgnore)});
    apply({S::csiIntermediate, 0x40, 0x7E, A::csiDispatch, int(S::ground)});
    apply({S::csiIntermediate, 0x7F, 0x7F, A::ignore, stay});

    applyC0(S::csiIgnore, A::execute, stay);
    apply({S::csiIgnore, 0x20, 0x3F, A::ignore, stay});
    apply({S::csiIgnore, 0x7F, 0x7F, A::ignore, stay});
    // The final byte still ends the sequence but is ignored rather than dispatched, so a malformed
    // CSI produces no csiDispatch.
    apply({S::csiIgnore, 0x40, 0x7E, A::ignore, int(S::ground)});

    applyC0(S::sosPmApcString, A::ignore, stay);
    // No byte in this range leaves the state; the exits are the shared rows, such as 0x9C to
    // ground or ESC to escape.
    apply({S::sosPmApcString, 0x20, 0x7F, A::ignore, stay});

    for (S string : {S::oscString, S::apcString}) {
        applyC0(string, A::ignore, stay);
        // Must come after applyC0, which has just marked 0x07 as ignored. CAN, SUB and ESC replace
        // their shared rows too, so ESC ends the string and goes to ground, not to escape.
        for (unsigned end : {0x07u, 0x18u, 0x1Au, 0x1Bu}) {
            apply({string, end, end, A::oscEnd, int(S::ground)});
        }
        apply({string, 0x20, 0x7F, A::oscPut, stay});
        // Replaces the shared row, so 0x9C is string data here and does not end the string.
        apply({string, 0x9C, 0x9C, A::oscPut, stay});
        // Column 0xA0 covers 0xA0 to 0xFF, so those high bytes are kept as string content.
        apply({string, 0xA0, 0xA0, A::oscPut, stay});
    }

    // Unlike in the CSI states, C0 controls inside a DCS header are ignored, not executed.
    applyC0(S::dcsEntry, A::ignore, stay);
    apply({S::dcsEntry, 0x20, 0x2F, A::collect, int(S::dcsIntermediate)});
    apply({S::dcsEntry, 0x30, 0x39, A::param, int(S::dcsParam)});
    // A colon spoils a DCS, at the start or after a parameter, whereas csiParam accepts it.
    apply({S::dcsEntry, 0x3A, 0x3A, A::ignore, int(S::dcsIgnore)});
    apply({S::dcsEntry, 0x3B, 0x3B, A::param, int(S::dcsParam)});
    apply({S::dcsEntry, 0x3C, 0x3F, A::collect, int(S::dcsParam)});
    // The final byte of the header hooks the handler, and the bytes after it are passed on as
    // data.
    apply({S::dcsEntry, 0x40, 0x7E, A::dcsHook, int(S::dcsPassthrough)});
    apply({S::dcsEntry, 0x7F, 0x7F, A::ignore, stay});

    applyC0(S::dcsParam, A::ignore, stay);
    apply({S::dcsParam, 0x20, 0x2F, A::collect, int(S::dcsIntermediate)});
    apply({S::dcsParam, 0x30, 0x39, A::param, stay});
    apply({S::dcsParam, 0x3B, 0x3B, A::param, stay});
    apply({S::dcsParam, 0x3A, 0x3A, A::ignore, int(S::dcsIgnore)});
    apply({S::dcsParam, 0x3C, 0x3F, A::ignore, int(S::dcsIgnore)});
    apply({S::dcsParam, 0x40, 0x7E, A::dcsHook, int(S::dcsPassthrough)});
    apply({S::dcsParam, 0x7F, 0x7F, A::ignore, stay});

    applyC0(S::dcsIgnore, A::ignore, stay);
    // Final bytes do not end this state as they do csiIgnore, because the DCS data still has to be
    // skipped.
    apply({S::dcsIgnore, 0x20, 0x7F, A::ignore, stay});

    applyC0(S::dcsIntermediate, A::ignore, stay);
    apply({S::dcsIntermediate, 0x20, 0x2F, A::collect, stay});
    apply({S::dcsIntermediate, 0x30, 0x3F, A::ignore, int(S::dcsIgnore)});
    apply({S::dcsIntermediate, 0x40, 0x7E, A::dcsHook, int(S::dcsPassthrough)});
    apply({S::dcsIntermediate, 0x7F, 0x7F, A::ignore, stay});

    // C0 controls are payload here, so a line feed inside the data reaches the handler.
    applyC0(S::dcsPassthrough, A::dcsPut, stay);
    apply({S::dcsPassthrough, 0x20, 0x7E, A::dcsPut, stay});
    // Replaces the shared row that would clear and enter escape: the handler is unhooked first and
    // the parser returns to ground.
    apply({S::dcsPassthrough, 0x1B, 0x1B, A::dcsUnhook, int(S::ground)});
    apply({S::dcsPassthrough, 0x7F, 0x7F, A::ignore, stay});
    apply({S::dcsPassthrough, 0x9C, 0x9C, A::dcsUnhook, int(S::ground)});

    apply({S::programStatusEscape, 0x00, 0xA0, A::escDispatch, int(S::ground)});
    return t;
}

} // namespace

TEST(TransitionTableTest, everyByteInEveryStateHasItsActionAndNextState)
{
    const auto expected = expectedTable();
    const TransitionTable& table = TransitionTable::shared();
    for (int s = 0; s < 16; ++s) {
        for (unsigned b = 0; b <= 0xFF; ++b) {
            const auto state = static_cast<S>(s);
            // Folds bytes from 0xA0 up onto the shared last column, so 0xFF is compared with
            // column 0xA0.
            const Expected& e = expected[s][b < 0xA0 ? b : 0xA0];
            const std::uint8_t entry = table.entry(state, static_cast<std::uint8_t>(b));
            EXPECT_EQ(TransitionTable::action(entry), e.action) << "state " << s << " byte " << b;
            EXPECT_EQ(TransitionTable::nextState(entry), e.next) << "state " << s << " byte " << b;
        }
    }
}

TEST(TransitionTableTest, layoutIsOneFlatSharedTable)
{
    // 4095 is 15 * 256 + 255, while the highest index in use is 15 * 256 + 160 = 4000.
    EXPECT_EQ(TransitionTable::size, 4095u);
    EXPECT_EQ(&TransitionTable::shared(), &TransitionTable::shared());
    // Bytes 0xA0-0xFF share the column 0xA0; the last state's last entry fits.
    EXPECT_EQ(TransitionTable::index(S::ground, 0xFF), TransitionTable::index(S::ground, 0xA0));
    EXPECT_EQ(TransitionTable::index(S::programStatusEscape, 0xFF), 15u * 256 + 0xA0);
    EXPECT_LT(TransitionTable::index(S::programStatusEscape, 0xFF), TransitionTable::size);
    // Entry = action * 16 + next state.
    const std::uint8_t entry = TransitionTable::shared().entry(S::escape, '[');
    // Both halves share one byte, so neither the action nor the state may exceed 15.
    EXPECT_EQ(entry, static_cast<std::uint8_t>(static_cast<int>(A::clear) * 16 + static_cast<int>(S::csiEntry)));
}
