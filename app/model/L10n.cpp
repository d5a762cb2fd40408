#include "app/model/L10n.h"

#include "common/Log.h"

#include <nlohmann/json.hpp>

#include <map>

namespace corvane::L10nResources {
// The English string table (app/resources/strings/en.json), embedded at build time.
extern const char* const englishStrings;
} // namespace corvane::L10nResources

namespace corvane::L10n {

namespace {

const std::map<std::string, std::string, std::less<>>& table()
{
    static const auto strings = [] {
        std::map<std::string, std::string, std::less<>> out;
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

std::string textOf(const Argument& argument)
{
    if (const auto* text = std::get_if<std::string>(&argument))
        return *text;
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
        if (digitsEnd > j && digitsEnd < pattern.size() && pattern[digitsEnd] == '$') {
            position = std::stoul(pattern.substr(j, digitsEnd - j));
            j = digitsEnd + 1;
        }
        while (j < pattern.size() && (pattern[j] == 'l' || pattern[j] == 'q'))
            ++j;
        if (j >= pattern.size() || std::string_view("@sdiu").find(pattern[j]) == std::string_view::npos) {
            out += pattern[i];
            continue;
        }
        const std::size_t index = position > 0 ? position - 1 : next++;
        if (index < arguments.size())
            out += textOf(arguments[index]);
        else
            out.append(pattern, i, j + 1 - i);
        i = j;
    }
    return out;
}

} // namespace corvane::L10n
