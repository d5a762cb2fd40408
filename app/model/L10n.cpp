/*
 * Turns localization keys into display texts and fills in their placeholders. The embedded JSON is
 * parsed on first use into one map that both public functions read and nothing changes afterwards.
 * format() fetches its pattern through string(), walks it once from left to right and has textOf()
 * write each argument. If the JSON cannot be read the map stays empty, and keys then come back as
 * their own text.
 */
#include "app/model/L10n.h"

#include "common/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>

namespace corvane::L10nResources {
// The English string table (app/resources/strings/en.json), embedded at build time.
extern const char* const englishStrings;
} // namespace corvane::L10nResources

namespace corvane::L10n {

namespace {

// The static's initializer runs once, even when several threads make the first call together. The
// transparent std::less<> lets find() take a string_view without building a string.
const std::map<std::string, std::string, std::less<>>& table()
{
    static const auto strings = [] {
        std::map<std::string, std::string, std::less<>> out;
        // With exceptions turned off, malformed text gives a discarded value, which is not an
        // object and so takes the logging path below.
        const auto json = nlohmann::json::parse(L10nResources::englishStrings, nullptr, false);
        if (!json.is_object()) {
            systemLog("Corvane could not read its string table");
            return out;
        }
        for (auto it = json.begin(); it != json.end(); ++it)
            if (it.value().is_string())
                out.emplace(it.key(), it.value().get<std::string>());
        return out;
    }();
    return strings;
}

std::optional<double> numberOf(const Argument& argument)
{
    if (const auto* value = std::get_if<double>(&argument))
        return *value;
    if (const auto* value = std::get_if<std::int64_t>(&argument))
        return static_cast<double>(*value);
    return std::nullopt;
}

// %f and %e without the C library, whose decimal separator follows the process's locale.
std::string floatingText(double value, char conversion, std::optional<int> precision)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    const auto format = conversion == 'e' ? std::chars_format::scientific : std::chars_format::fixed;
    char buffer[400];
    // Without a precision six decimals are written, as printf does: 0.5 becomes "0.500000".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision.value_or(6));
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
}

std::string textOf(const Argument& argument, char conversion, std::optional<int> precision)
{
    if (conversion == 'f' || conversion == 'e') {
        const auto number = numberOf(argument);
        // numberOf() fails only for a text, so the std::get here cannot throw; the text is
        // inserted as it is.
        return number ? floatingText(*number, conversion, precision) : std::get<std::string>(argument);
    }
    if (const auto* text = std::get_if<std::string>(&argument))
        return *text;
    if (const auto* value = std::get_if<double>(&argument))
        return std::to_string(static_cast<std::int64_t>(*value));
    return std::to_string(std::get<std::int64_t>(argument));
}

} // namespace

std::string string(std::string_view key)
{
    const auto it = table().find(key);
    return it == table().end() ? std::string(key) : it->second;
}

std::string format(std::string_view key, const std::vector<Argument>& arguments)
{
    const std::string pattern = string(key);
    std::string out;
    // Counts the placeholders without a position only. In "%2$@ %@" the first takes arguments[1]
    // and the second still takes arguments[0].
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        if (pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::size_t position = 0;
        std::size_t digitsEnd = j;
        while (digitsEnd < pattern.size() && pattern[digitsEnd] >= '0' && pattern[digitsEnd] <= '9')
            ++digitsEnd;
        // Digits count as a position only when a '$' follows. In "%5d" j stays on the 5, which is
        // no conversion, so the text is kept as written.
        if (digitsEnd > j && digitsEnd < pattern.size() && pattern[digitsEnd] == '$') {
            position = std::stoul(pattern.substr(j, digitsEnd - j));
            j = digitsEnd + 1;
        }
        std::optional<int> precision;
        if (j + 1 < pattern.size() && pattern[j] == '.' && pattern[j + 1] >= '0' && pattern[j + 1] <= '9') {
            int digits = 0;
            for (++j; j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9'; ++j)
                digits = std::min(digits * 10 + (pattern[j] - '0'), 99);
            precision = digits;
        }
        while (j < pattern.size() && (pattern[j] == 'l' || pattern[j] == 'q'))
            ++j;
        const std::string_view conversions = precision ? "fe" : "@sdiufe";
        if (j >= pattern.size() || conversions.find(pattern[j]) == std::string_view::npos) {
            // Only the percent sign is written here; the loop then copies what follows it as
            // ordinary text.
            out += pattern[i];
            continue;
        }
        const std::size_t index = position > 0 ? position - 1 : next++;
        if (index < arguments.size())
            out += textOf(arguments[index], pattern[j], precision);
        else
            out.append(pattern, i, j + 1 - i);
        // The loop's own ++i then steps past the conversion letter.
        i = j;
    }
    return out;
}

} // namespace corvane::L10n
