#pragma once

#include "runtime-core/codec/EnumTable.h"

#include <vector>

namespace corvane {

// Every case of a tabled enumeration, in its table's (declaration) order.
template <TabledEnum E>
[[nodiscard]] std::vector<E> allCasesOf()
{
    std::vector<E> out;
    for (const auto& [value, text] : EnumTable<E>::entries)
        out.push_back(value);
    return out;
}

} // namespace corvane
