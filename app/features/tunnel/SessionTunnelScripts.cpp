#include "app/features/tunnel/SessionTunnelScripts.h"

namespace corvane::SessionTunnelScripts {

std::string fill(std::string_view text, const std::map<std::string_view, std::string>& values)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto open = text.find('@', at);
        if (open == std::string_view::npos)
            break;
        const auto close = text.find('@', open + 1);
        if (close == std::string_view::npos)
            break;
        const auto value = values.find(text.substr(open + 1, close - open - 1));
        if (value == values.end()) {
            out.append(text.substr(at, close - at));
            at = close;
            continue;
        }
        out.append(text.substr(at, open - at));
        out += value->second;
        at = close + 1;
    }
    out.append(text.substr(at));
    return out;
}

std::string joinedLines(std::string_view script)
{
    while (!script.empty() && script.back() == '\n')
        script.remove_suffix(1);
    std::string out(script);
    for (auto& c : out)
        if (c == '\n')
            c = ';';
    return out;
}

} // namespace corvane::SessionTunnelScripts
