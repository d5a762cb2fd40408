#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace corvane {

// One table per enumeration gives both directions of its wire text:
//   template <> struct EnumTable<Kind> {
//       static constexpr std::array<std::pair<Kind, std::string_view>, 2> entries{{...}};
//   };
template <class E>
struct EnumTable;

template <class E>
concept TabledEnum = std::is_enum_v<E> && requires
{
    EnumTable<E>::entries;
};

template <TabledEnum E>
[[nodiscard]] constexpr std::string_view toString(E value)
{
    for (const auto& [e, text] : EnumTable<E>::entries)
        if (e == value)
            return text;
    return {};
}

// Exact, case-sensitive match; nullopt for any other text.
template <TabledEnum E>
[[nodiscard]] constexpr std::optional<E> fromString(std::string_view text)
{
    for (const auto& [e, t] : EnumTable<E>::entries)
        if (t == text)
            return e;
    return std::nullopt;
}

} // namespace corvane
