#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/model/preferences/AIProviderKind.h"

namespace corvane {

enum class AICommandComposerKeyAction { submit, insertNewline, passthrough };

// What Return and the keypad's Enter do in the composer's query field: alone they ask for
// suggestions, with Shift alone they break the line, with anything else they pass through.
namespace AICommandComposerKeyResolver {

constexpr std::uint16_t returnKeyCode = 36;
constexpr std::uint16_t keypadEnterKeyCode = 76;
[[nodiscard]] const std::set<std::uint16_t>& submitKeyCodes();
[[nodiscard]] AICommandComposerKeyAction resolve(std::uint16_t keyCode, std::uint64_t modifierFlags);

} // namespace AICommandComposerKeyResolver

// The model names the model menu offers: the discovered ones, then the provider's default and
// the current model when new, each trimmed, without empty names or repeats.
[[nodiscard]] std::vector<std::string> modelMenuOptions(const std::vector<std::string>& discovered,
                                                        AIProviderKind provider, const std::string& current);

} // namespace corvane
