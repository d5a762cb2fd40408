#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vorlith {

// The designatable 94-character sets, keyed by the final byte of their designation.
struct CharSets {
    using Table = std::map<uint8_t, std::string>;

    // Every known designator (the United States set maps to an empty table).
    static const std::map<uint8_t, const Table*>& all();
    // The table designated by a final byte; none for unknown bytes and for the empty table.
    static const Table* lookup(uint8_t designator);
    // The text that byte prints as through a table: its entry for bytes below 0x7F, else itself.
    static std::string translate(const Table* table, uint8_t byte);
};

} // namespace vorlith
