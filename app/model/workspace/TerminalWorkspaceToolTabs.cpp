#include "app/model/L10n.h"
#include "app/model/workspace/TerminalWorkspace.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace corvane {

namespace {

std::string trimmed(const std::string& text)
{
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(text.begin(), text.end(), space);
    auto end = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), space).base();
    return std::string(begin, end);
}

std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A decimal integer with an optional sign and nothing else, within 64 bits.
std::optional<std::int64_t> integer(const std::string& text)
{
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty() || (digits.front() == '-' && digits.size() == 1))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

} // namespace

TerminalTabNotFound::TerminalTabNotFound(std::string tab)
    : std::runtime_error(L10n::format("tools.error.tab_not_found", {tab})), tab(std::move(tab))
{}

std::shared_ptr<TerminalSession> TerminalWorkspace::resolveTab(const std::optional<std::string>& spec) const
{
    const std::string s = spec ? trimmed(*spec) : std::string();
    const auto& list = tabs();
    if (s.empty() || s == "selected") {
        if (auto selected = selectedSession())
            return selected;
        if (list.empty())
            throw TerminalTabNotFound("selected");
        return list.front();
    }
    if (const auto id = Uuid::parse(s)) {
        const auto& sessions = sessionRegistry.sessions();
        if (const auto it = sessions.find(*id); it != sessions.end())
            return it->second;
    }
    if (const auto n = integer(s); n && *n >= 1 && static_cast<std::uint64_t>(*n) <= list.size())
        return list[static_cast<std::size_t>(*n - 1)];
    for (const auto& tab : list)
        if (tab->id.toString() == s)
            return tab;
    const auto prefix = lowercased(s);
    for (const auto& tab : list)
        if (lowercased(tab->id.toString()).starts_with(prefix))
            return tab;
    for (const auto& tab : list)
        if (tab->displayTitle() == s || tab->resolvedTitle() == s)
            return tab;
    throw TerminalTabNotFound(s);
}

} // namespace corvane
