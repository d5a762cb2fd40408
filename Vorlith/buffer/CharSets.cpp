/*
 * Maps bytes to the UTF-8 text they print as under a national or line-drawing character set. The
 * tables are built on the first call of all() and hold just the bytes that differ from ASCII, so a
 * byte without an entry prints as itself. lookup() turns a designator into a table pointer or
 * null, and translate() accepts either, which lets a caller keep the pointer and treat null as
 * plain ASCII.
 */
#include "Vorlith/buffer/CharSets.h"

#include "Vorlith/unicode/Unicode.h"

#include <initializer_list>
#include <utility>

namespace vorlith {

namespace {

// Encodes each scalar once, while the table is built, so that translate() has finished text to
// copy. emplace keeps the first entry if a byte is listed twice.
CharSets::Table table(std::initializer_list<std::pair<uint8_t, uint32_t>> entries)
{
    CharSets::Table t;
    for (const auto& [byte, scalar] : entries) {
        std::string text;
        appendUtf8(text, scalar);
        t.emplace(byte, std::move(text));
    }
    return t;
}

} // namespace

// The tables and the map are function statics: initialized once, even with several threads
// calling, and kept until the program ends, so the pointers handed out stay valid until then. A
// new table has to be declared above sets, which takes its address.
const std::map<uint8_t, const CharSets::Table*>& CharSets::all()
{
    // Covers each byte from 0x60 to 0x7E, so lowercase letters draw instead of print: l, q, k
    // (0x6C, 0x71, 0x6B) give U+250C, U+2500, U+2510, the top edge of a box.
    static const Table decSpecial = table(
        {{0x60, 0x25C6}, {0x61, 0x2592}, {0x62, 0x2409}, {0x63, 0x240C}, {0x64, 0x240D}, {0x65, 0x240A}, {0x66, 0x00B0},
         {0x67, 0x00B1}, {0x68, 0x2424}, {0x69, 0x240B}, {0x6A, 0x2518}, {0x6B, 0x2510}, {0x6C, 0x250C}, {0x6D, 0x2514},
         {0x6E, 0x253C}, {0x6F, 0x23BA}, {0x70, 0x23BB}, {0x71, 0x2500}, {0x72, 0x23BC}, {0x73, 0x23BD}, {0x74, 0x251C},
         {0x75, 0x2524}, {0x76, 0x2534}, {0x77, 0x252C}, {0x78, 0x2502}, {0x79, 0x2264}, {0x7A, 0x2265}, {0x7B, 0x03C0},
         {0x7C, 0x2260}, {0x7D, 0x00A3}, {0x7E, 0x00B7}});
    static const Table unitedKingdom = table({{0x23, 0x00A3}});
    // Empty because this set is ASCII itself; lookup() reports it as null, the same as an unknown
    // designator.
    static const Table unitedStates;
    // An entry's text can be longer than the byte it replaces: 0x5B becomes the scalar U+0133,
    // stored as the two bytes C4 B3.
    static const Table dutch = table({{0x23, 0x00A3},
                                      {0x40, 0x00BE},
                                      {0x5B, 0x0133},
                                      {0x5C, 0x00BD},
                                      {0x5D, 0x007C},
                                      {0x7B, 0x00A8},
                                      {0x7C, 0x0066},
                                      {0x7D, 0x00BC},
                                      {0x7E, 0x00B4}});
    static const Table finnish = table({{0x5B, 0x00C4},
                                        {0x5C, 0x00D6},
                                        {0x5D, 0x00C5},
                                        {0x5E, 0x00DC},
                                        {0x60, 0x00E9},
                                        {0x7B, 0x00E4},
                                        {0x7C, 0x00F6},
                                        {0x7D, 0x00E5},
                                        {0x7E, 0x00FC}});
    // Shares five entries with the French Canadian table (0x40, 0x5C, 0x7B, 0x7C, 0x7D). Of the
    // two, only this one replaces 0x23.
    static const Table french = table({{0x23, 0x00A3},
                                       {0x40, 0x00E0},
                                       {0x5B, 0x00B0},
                                       {0x5C, 0x00E7},
                                       {0x5D, 0x00A7},
                                       {0x7B, 0x00E9},
                                       {0x7C, 0x00F9},
                                       {0x7D, 0x00E8},
                                       {0x7E, 0x00A8}});
    static const Table frenchCanadian = table({{0x40, 0x00E0},
                                               {0x5B, 0x00E2},
                                               {0x5C, 0x00E7},
                                               {0x5D, 0x00EA},
                                               {0x5E, 0x00EE},
                                               {0x60, 0x00F4},
                                               {0x7B, 0x00E9},
                                               {0x7C, 0x00F9},
                                               {0x7D, 0x00E8},
                                               {0x7E, 0x00FB}});
    // Brackets, backslash, braces and bar turn into umlauts, so a[0] prints as aÄ0Ü through this
    // table. 0x23, 0x5E and 0x60 keep their ASCII form.
    static const Table german = table({{0x40, 0x00A7},
                                       {0x5B, 0x00C4},
                                       {0x5C, 0x00D6},
                                       {0x5D, 0x00DC},
                                       {0x7B, 0x00E4},
                                       {0x7C, 0x00F6},
                                       {0x7D, 0x00FC},
                                       {0x7E, 0x00DF}});
    static const Table italian = table({{0x23, 0x00A3},
                                        {0x40, 0x00A7},
                                        {0x5B, 0x00B0},
                                        {0x5C, 0x00E7},
                                        {0x5D, 0x00E9},
                                        {0x60, 0x00F9},
                                        {0x7B, 0x00E0},
                                        {0x7C, 0x00F2},
                                        {0x7D, 0x00E8},
                                        {0x7E, 0x00EC}});
    static const Table norwegianDanish = table({{0x40, 0x00C4},
                                                {0x5B, 0x00C6},
                                                {0x5C, 0x00D8},
                                                {0x5D, 0x00C5},
                                                {0x5E, 0x00DC},
                                                {0x60, 0x00E4},
                                                {0x7B, 0x00E6},
                                                {0x7C, 0x00F8},
                                                {0x7D, 0x00E5},
                                                {0x7E, 0x00FC}});
    static const Table spanish = table({{0x23, 0x00A3},
                                        {0x40, 0x00A7},
                                        {0x5B, 0x00A1},
                                        {0x5C, 0x00D1},
                                        {0x5D, 0x00BF},
                                        {0x7B, 0x00B0},
                                        {0x7C, 0x00F1},
                                        {0x7D, 0x00E7}});
    // The Finnish entries plus 0x40, which prints as U+00C9 here and stays an at sign there, so
    // the two can't share one table.
    static const Table swedish = table({{0x40, 0x00C9},
                                        {0x5B, 0x00C4},
                                        {0x5C, 0x00D6},
                                        {0x5D, 0x00C5},
                                        {0x5E, 0x00DC},
                                        {0x60, 0x00E9},
                                        {0x7B, 0x00E4},
                                        {0x7C, 0x00F6},
                                        {0x7D, 0x00E5},
                                        {0x7E, 0x00FC}});
    // The one table that replaces the underscore (0x5F). 0x23 gives U+00F9 here, not the pound
    // sign it gives in the United Kingdom, Dutch, French, Italian and Spanish tables.
    static const Table swiss = table({{0x23, 0x00F9},
                                      {0x40, 0x00E0},
                                      {0x5B, 0x00E9},
                                      {0x5C, 0x00E7},
                                      {0x5D, 0x00EA},
                                      {0x5E, 0x00EE},
                                      {0x5F, 0x00E8},
                                      {0x60, 0x00F4},
                                      {0x7B, 0x00E4},
                                      {0x7C, 0x00F6},
                                      {0x7D, 0x00FC},
                                      {0x7E, 0x00FB}});
    // Some sets answer to two designators: 0 and 2, 5 and C, 6 and E, 7 and H each share a table.
    // The keys are character codes, so '4' is 0x34 and not the number 4.
    static const std::map<uint8_t, const Table*> sets = {
        {'0', &decSpecial}, {'2', &decSpecial},      {'A', &unitedKingdom},   {'B', &unitedStates},   {'4', &dutch},
        {'5', &finnish},    {'C', &finnish},         {'R', &french},          {'Q', &frenchCanadian}, {'K', &german},
        {'Y', &italian},    {'6', &norwegianDanish}, {'E', &norwegianDanish}, {'Z', &spanish},        {'7', &swedish},
        {'H', &swedish},    {'=', &swiss},
    };
    return sets;
}

// Null means that no byte needs translating, whether the designator is B or isn't in the map. A
// caller that must tell the two apart has to search all() itself.
const CharSets::Table* CharSets::lookup(uint8_t designator)
{
    const auto& sets = all();
    const auto found = sets.find(designator);
    if (found == sets.end() || found->second->empty())
        return nullptr;
    return found->second;
}

// With the table for 'A', 0x23 gives the two bytes C2 A3, while 0x24 has no entry and comes back
// as it is.
std::string CharSets::translate(const Table* table, uint8_t byte)
{
    if (table && byte < 0x7F)
        if (const auto entry = table->find(byte); entry != table->end())
            return entry->second;
    // Also reached with a null table. The byte is returned raw, so a value from 0x80 up comes back
    // as a single char and not as a UTF-8 sequence.
    return std::string(1, static_cast<char>(byte));
}

} // namespace vorlith
