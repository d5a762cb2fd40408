#include "app/features/ports/LocalListeningPort.h"

#include "app/model/LocalizedCompare.h"
#include "common/Hex.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <cstring>
#include <mutex>
#include <netdb.h>

namespace corvane {

namespace {

std::vector<std::string_view> nonEmptyLines(std::string_view text)
{
    std::vector<std::string_view> out;
    for (auto line : text::lines(text))
        if (!line.empty())
            out.push_back(line);
    return out;
}

std::optional<std::int32_t> parsePid(std::string_view value)
{
    std::int32_t pid = 0;
    if (value.empty())
        return std::nullopt;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), pid);
    if (error != std::errc{} || end != value.data() + value.size())
        return std::nullopt;
    return pid;
}

// The digits right after the last colon, when they form a port from 1 to 65535.
std::optional<std::int64_t> portOfEndpoint(std::string_view endpoint)
{
    const auto colon = endpoint.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::size_t end = colon + 1;
    while (end < endpoint.size() && endpoint[end] >= '0' && endpoint[end] <= '9')
        ++end;
    const auto digits = endpoint.substr(colon + 1, end - colon - 1);
    if (digits.empty() || digits.size() > 6)
        return std::nullopt;
    std::int64_t port = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

std::string LocalListeningPort::id() const { return std::to_string(pid) + "-" + protocolName + "-" + endpoint; }

std::optional<std::string> LocalListeningPort::localURL() const
{
    if (port < 0 || port > 65535)
        return std::nullopt;
    return "http://127.0.0.1:" + std::to_string(port);
}

std::vector<std::string> LocalListeningPort::searchFields() const
{
    std::vector<std::string> fields{std::to_string(pid), command, protocolName, endpoint, std::to_string(port)};
    if (serviceName)
        fields.push_back(*serviceName);
    if (workingDirectory) {
        fields.push_back(*workingDirectory);
        fields.emplace_back(text::lastPathComponent(*workingDirectory));
    }
    return fields;
}

bool LocalListeningPort::matches(std::string_view query) const
{
    const auto pieces = text::tokens(query);
    if (pieces.empty())
        return true;
    std::string joined;
    for (const auto& field : searchFields()) {
        if (field.empty())
            continue;
        if (!joined.empty())
            joined += '\n';
        joined += field;
    }
    const auto haystack = text::lowercased(text::repairedUtf8(joined));
    return std::ranges::all_of(pieces, [&](std::string_view piece) {
        return haystack.find(text::lowercased(text::repairedUtf8(piece))) != std::string::npos;
    });
}

const std::vector<std::pair<std::int64_t, std::string>>& wellKnownServices()
{
    // Never destroyed: a scan still running on its own thread at exit reads it.
    static const auto& table = *new std::vector<std::pair<std::int64_t, std::string>>{
        {20, "ftp-data"},
        {21, "ftp"},
        {22, "ssh"},
        {25, "smtp"},
        {53, "dns"},
        {80, "http"},
        {110, "pop3"},
        {143, "imap"},
        {443, "https"},
        {465, "smtps"},
        {587, "smtp-submission"},
        {993, "imaps"},
        {995, "pop3s"},
        {3000, "node-dev"},
        {3306, "mysql"},
        {5000, "dev-server"},
        {5432, "postgres"},
        {5672, "amqp"},
        {5900, "vnc"},
        {6379, "redis"},
        {8000, "http-alt"},
        {8080, "http-alt"},
        {8443, "https-alt"},
        {9000, "app-server"},
        {9200, "elasticsearch"},
        {11211, "memcached"},
        {27017, "mongodb"},
        {24678, "vite-hmr"},
        {5173, "vite"},
        {5174, "vite"},
    };
    return table;
}

std::optional<std::string> lookUpServiceName(std::int64_t port, std::string_view protocolName)
{
    for (const auto& [known, name] : wellKnownServices())
        if (known == port)
            return name;
    if (port < 0 || port > 65535)
        return std::nullopt;
    // getservbyport shares one result buffer per process and reads the database on every
    // call, so its answers are kept.
    // Never destroyed, as the table above.
    static auto& lock = *new std::mutex;
    static auto& known = *new std::map<std::pair<std::int64_t, std::string>, std::optional<std::string>>;
    std::string protocol = text::lowercased(text::repairedUtf8(protocolName));
    std::lock_guard guard(lock);
    auto [slot, inserted] = known.try_emplace({port, std::move(protocol)});
    if (inserted) {
        const servent* entry = ::getservbyport(htons(static_cast<std::uint16_t>(port)), slot->first.second.c_str());
        if (entry && entry->s_name)
            slot->second = std::string(entry->s_name);
    }
    return slot->second;
}

std::string decodeLsofEscapes(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c != '\\') {
            bytes += c;
            ++i;
            continue;
        }
        if (i + 3 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') && hexDigitValue(text[i + 2]) >= 0
            && hexDigitValue(text[i + 3]) >= 0) {
            bytes += static_cast<char>(hexDigitValue(text[i + 2]) * 16 + hexDigitValue(text[i + 3]));
            i += 4;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7') {
            int value = text[i + 1] - '0';
            std::size_t next = i + 2;
            for (int extra = 0; extra < 2 && next < text.size() && text[next] >= '0' && text[next] <= '7'; ++extra)
                value = value * 8 + (text[next++] - '0');
            bytes += static_cast<char>(value % 256);
            i = next;
            continue;
        }
        bytes += '\\';
        ++i;
    }
    return text::repairedUtf8(bytes);
}

void sortListeningPorts(std::vector<LocalListeningPort>& ports)
{
    std::ranges::stable_sort(ports, [](const LocalListeningPort& a, const LocalListeningPort& b) {
        if (a.port != b.port)
            return a.port < b.port;
        if (a.command == b.command)
            return a.pid < b.pid;
        return localizedCaseInsensitiveCompare(a.command, b.command) < 0;
    });
}

std::vector<LocalListeningPort> parseListeningPorts(std::string_view text)
{
    std::optional<std::int32_t> pid;
    std::string command;
    std::string protocol = "TCP";
    std::vector<LocalListeningPort> out;
    std::set<std::string> taken;
    for (const auto line : nonEmptyLines(text)) {
        const auto value = line.substr(1);
        switch (line.front()) {
        case 'p':
            pid = parsePid(value);
            command.clear();
            protocol = "TCP";
            break;
        case 'c': command = decodeLsofEscapes(value); break;
        case 'P': protocol = std::string(value); break;
        case 'n': {
            if (!pid)
                break;
            const auto port = portOfEndpoint(value);
            if (!port)
                break;
            LocalListeningPort record{.pid = *pid,
                                      .command = command,
                                      .protocolName = protocol.empty() ? "TCP" : protocol,
                                      .endpoint = std::string(value),
                                      .port = *port};
            if (taken.insert(record.id()).second)
                out.push_back(std::move(record));
            break;
        }
        default: break;
        }
    }
    sortListeningPorts(out);
    return out;
}

std::map<std::int32_t, std::string> parseWorkingDirectories(std::string_view text)
{
    std::map<std::int32_t, std::string> out;
    std::optional<std::int32_t> pid;
    for (const auto line : nonEmptyLines(text)) {
        const auto value = line.substr(1);
        if (line.front() == 'p')
            pid = parsePid(value);
        else if (line.front() == 'n' && pid && !value.empty())
            out[*pid] = decodeLsofEscapes(value);
    }
    return out;
}

std::vector<LocalListeningPort> parseSsListeners(std::string_view text)
{
    // State Recv-Q Send-Q Local-Address:Port Peer-Address:Port Process
    // LISTEN 0 511 127.0.0.1:3000 0.0.0.0:* users:(("node",pid=4321,fd=20),("node",pid=4322,fd=20))
    std::vector<LocalListeningPort> out;
    std::set<std::string> taken;
    for (const auto line : nonEmptyLines(text)) {
        const auto words = text::tokens(line);
        if (words.size() < 5 || words[0] != "LISTEN")
            continue;
        std::string endpoint(words[3]);
        // ss writes the any address as "*:80", "0.0.0.0:80" or "[::]:80"; lsof as "*:80".
        if (endpoint.starts_with("0.0.0.0:") || endpoint.starts_with("[::]:"))
            endpoint = "*" + endpoint.substr(endpoint.rfind(':'));
        const auto port = portOfEndpoint(endpoint);
        if (!port)
            continue;
        const auto rest = words.size() > 5 ? line.substr(words[5].data() - line.data()) : std::string_view{};
        for (std::size_t at = rest.find("(\""); at != std::string_view::npos; at = rest.find("(\"", at + 1)) {
            const auto nameEnd = rest.find("\",", at + 2);
            const auto pidAt = rest.find("pid=", at);
            if (nameEnd == std::string_view::npos || pidAt == std::string_view::npos)
                break;
            auto pidEnd = pidAt + 4;
            while (pidEnd < rest.size() && rest[pidEnd] >= '0' && rest[pidEnd] <= '9')
                ++pidEnd;
            const auto pid = parsePid(rest.substr(pidAt + 4, pidEnd - pidAt - 4));
            if (!pid)
                continue;
            LocalListeningPort record{.pid = *pid,
                                      .command = decodeLsofEscapes(rest.substr(at + 2, nameEnd - at - 2)),
                                      .endpoint = endpoint,
                                      .port = *port};
            if (taken.insert(record.id()).second)
                out.push_back(std::move(record));
        }
    }
    sortListeningPorts(out);
    return out;
}

std::vector<ProcListeningSocket> parseProcNetTcp(std::string_view text, bool ipv6)
{
    //   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode
    //    0: 0100007F:0BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 12345 ...
    std::vector<ProcListeningSocket> out;
    for (const auto line : nonEmptyLines(text)) {
        const auto words = text::tokens(line);
        if (words.size() < 10 || words[3] != "0A")
            continue;
        const auto local = words[1];
        const auto colon = local.find(':');
        if (colon == std::string_view::npos)
            continue;
        const auto address = local.substr(0, colon);
        unsigned portValue = 0;
        const auto portText = local.substr(colon + 1);
        if (std::from_chars(portText.data(), portText.data() + portText.size(), portValue, 16).ec != std::errc{}
            || portValue == 0 || portValue > 65535)
            continue;
        std::uint64_t inode = 0;
        if (std::from_chars(words[9].data(), words[9].data() + words[9].size(), inode).ec != std::errc{} || inode == 0)
            continue;
        // The address is the kernel's 32-bit words in host order, written in hex.
        const std::size_t wordCount = ipv6 ? 4 : 1;
        if (address.size() != wordCount * 8)
            continue;
        unsigned char bytes[16] = {};
        bool valid = true;
        for (std::size_t w = 0; w < wordCount && valid; ++w) {
            std::uint32_t value = 0;
            const auto piece = address.substr(w * 8, 8);
            valid = std::from_chars(piece.data(), piece.data() + 8, value, 16).ec == std::errc{};
            std::memcpy(bytes + w * 4, &value, 4);
        }
        if (!valid)
            continue;
        const bool any = std::all_of(bytes, bytes + wordCount * 4, [](unsigned char b) { return b == 0; });
        std::string host;
        if (any) {
            host = "*";
        } else {
            char buffer[INET6_ADDRSTRLEN] = {};
            if (!::inet_ntop(ipv6 ? AF_INET6 : AF_INET, bytes, buffer, sizeof buffer))
                continue;
            host = ipv6 ? "[" + std::string(buffer) + "]" : std::string(buffer);
        }
        out.push_back({.inode = inode, .endpoint = host + ":" + std::to_string(portValue), .port = portValue});
    }
    return out;
}

} // namespace corvane
