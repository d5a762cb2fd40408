#include "app/features/tunnel/SessionTunnelFrameCodec.h"

#include "common/Base64.h"
#include "common/Utf8.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <limits>

namespace corvane::SessionTunnelFrameCodec {

namespace {

// A JSON string: quotes, backslashes and control characters escaped, "/" as "\/", the rest as is.
void appendString(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const char* escape = nullptr;
        switch (c) {
        case '"': escape = "\\\""; break;
        case '\\': escape = "\\\\"; break;
        case '/': escape = "\\/"; break;
        case '\b': escape = "\\b"; break;
        case '\f': escape = "\\f"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        case '\t': escape = "\\t"; break;
        default: break;
        }
        if (!escape && c >= 0x20)
            continue;
        out.append(text.substr(plain, i - plain));
        plain = i + 1;
        if (escape) {
            out += escape;
        } else {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    out.append(text.substr(plain));
    out += '"';
}

bool isWordCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isBase64Character(char c) { return isWordCharacter(c) ? c != '_' : c == '+' || c == '/' || c == '='; }

// Lines exactly as the tunnel's own writers print them: {"v":N,"token":"..","type":".." and then
// optionally "channel" and "data", without spaces. Anything else is left to the JSON reader,
// which gives the same frame for these lines.
std::optional<SessionTunnelProtocolMessage> decodeCanonical(std::string_view line)
{
    std::size_t at = 0;
    const auto literal = [&](std::string_view expected) {
        if (line.substr(at, expected.size()) != expected)
            return false;
        at += expected.size();
        return true;
    };
    const auto number = [&](std::size_t maxDigits, std::uint64_t& value) {
        const std::size_t start = at;
        value = 0;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9' && at - start < maxDigits)
            value = value * 10 + static_cast<std::uint64_t>(line[at++] - '0');
        const std::size_t digits = at - start;
        return digits > 0 && !(digits > 1 && line[start] == '0')
               && (at == line.size() || line[at] < '0' || line[at] > '9');
    };
    const auto word = [&](std::string& out) {
        const std::size_t start = at;
        while (at < line.size() && isWordCharacter(line[at]))
            ++at;
        out.assign(line.substr(start, at - start));
    };

    SessionTunnelProtocolMessage frame;
    std::uint64_t value = 0;
    if (!literal(R"({"v":)") || !number(18, value))
        return std::nullopt;
    frame.version = static_cast<std::int64_t>(value);
    if (!literal(R"(,"token":")"))
        return std::nullopt;
    word(frame.token);
    if (!literal(R"(","type":")"))
        return std::nullopt;
    word(frame.type);
    if (!literal("\""))
        return std::nullopt;
    if (literal(R"(,"channel":)")) {
        if (!number(10, value) || value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
        frame.channel = static_cast<std::uint32_t>(value);
    }
    if (literal(R"(,"data":")")) {
        std::string data;
        data.reserve(line.size() - at);
        for (;;) {
            const std::size_t start = at;
            while (at < line.size() && isBase64Character(line[at]))
                ++at;
            data.append(line.substr(start, at - start));
            if (at < line.size() && line[at] == '"')
                break;
            if (!literal("\\/"))
                return std::nullopt;
            data += '/';
        }
        ++at;
        frame.data = std::move(data);
    }
    if (!literal("}") || at != line.size())
        return std::nullopt;
    return frame;
}

std::optional<std::string> optionalText(const nlohmann::json& object, const char* key, bool& ok)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string()) {
        ok = false;
        return std::nullopt;
    }
    return it->get<std::string>();
}

} // namespace

std::optional<std::string> encode(const SessionTunnelProtocolMessage& message)
{
    for (const auto* text : {&message.token, &message.type})
        if (!isValidUtf8(*text))
            return std::nullopt;
    for (const auto* text : {&message.data, &message.message})
        if (*text && !isValidUtf8(**text))
            return std::nullopt;
    std::string out;
    out.reserve(64 + message.token.size() + (message.data ? message.data->size() * 9 / 8 : 0));
    out += R"({"v":)";
    out += std::to_string(message.version);
    out += R"(,"token":)";
    appendString(out, message.token);
    out += R"(,"type":)";
    appendString(out, message.type);
    if (message.channel) {
        out += R"(,"channel":)";
        out += std::to_string(*message.channel);
    }
    if (message.data) {
        out += R"(,"data":)";
        appendString(out, *message.data);
    }
    if (message.message) {
        out += R"(,"message":)";
        appendString(out, *message.message);
    }
    out += "}\n";
    return out;
}

void appendDataFrame(std::string& out, std::string_view token, std::uint32_t channel, std::string_view bytes)
{
    out += R"({"v":1,"token":")";
    out += token;
    out += R"(","type":"data","channel":)";
    out += std::to_string(channel);
    out += R"(,"data":")";
    // The base64 text, each "/" written as "\/".
    const std::string text = base64Encode(bytes);
    std::size_t plain = 0;
    for (std::size_t slash = text.find('/'); slash != std::string::npos; slash = text.find('/', slash + 1)) {
        out.append(text, plain, slash - plain);
        out += "\\/";
        plain = slash + 1;
    }
    out.append(text, plain);
    out += "\"}\n";
}

std::optional<SessionTunnelProtocolMessage> Decoder::decodeLine(std::string_view line)
{
    if (auto frame = decodeCanonical(line))
        return frame;
    const auto json = nlohmann::json::parse(line, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const auto version = json.find("v");
    const auto token = json.find("token");
    const auto type = json.find("type");
    if (version == json.end() || !version->is_number_integer() || token == json.end() || !token->is_string()
        || type == json.end() || !type->is_string())
        return std::nullopt;
    SessionTunnelProtocolMessage frame;
    if (version->is_number_unsigned()) {
        if (version->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
    }
    frame.version = version->get<std::int64_t>();
    frame.token = token->get<std::string>();
    frame.type = type->get<std::string>();
    if (const auto channel = json.find("channel"); channel != json.end() && !channel->is_null()) {
        if (!channel->is_number_unsigned() || channel->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
        frame.channel = static_cast<std::uint32_t>(channel->get<std::uint64_t>());
    }
    bool ok = true;
    frame.data = optionalText(json, "data", ok);
    frame.message = optionalText(json, "message", ok);
    if (!ok)
        return std::nullopt;
    return frame;
}

std::vector<SessionTunnelProtocolMessage> Decoder::feed(std::string_view chunk)
{
    std::vector<SessionTunnelProtocolMessage> frames;
    if (chunk.empty())
        return frames;
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    const std::size_t scanFrom = buffer_.size();
    buffer_.append(chunk);
    if (buffer_.size() - start_ > maximumBufferedBytes) {
        buffer_.clear(); // keeps its room
        start_ = 0;
        return frames;
    }
    std::size_t newline = buffer_.find('\n', scanFrom);
    while (newline != std::string::npos) {
        std::string_view line(buffer_.data() + start_, newline - start_);
        start_ = newline + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            if (auto frame = decodeLine(line))
                frames.push_back(std::move(*frame));
        newline = buffer_.find('\n', start_);
    }
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > 0 && start_ * 2 >= buffer_.size()) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    return frames;
}

} // namespace corvane::SessionTunnelFrameCodec
