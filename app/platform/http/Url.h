#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

// A URL reference split into its parts (RFC 3986), each kept in its fully encoded form: what
// the application's requests and links need of URL handling, in plain C++. The scheme and an
// ASCII host are kept in lower case; text outside ASCII is kept as percent-encoded UTF-8, but
// for a host, which stays as it is (the HTTP client gives it its ACE form).
struct Url {
    std::string scheme{}; // empty for a relative reference
    bool hasAuthority = false;
    std::optional<std::string> userInfo{};
    std::string host{};
    std::optional<int> port{};
    std::string path{};
    std::optional<std::string> query{};
    std::optional<std::string> fragment{};

    // Strict reading: none for spaces, control characters, any of "\"<>\\^`{|}", a '%' not
    // followed by two hex digits, a bad host or port, or a relative path whose first segment
    // holds a ':'. Tolerant reading encodes those characters and such a '%' instead.
    enum class Reading { strict, tolerant };
    [[nodiscard]] static std::optional<Url> parse(std::string_view text, Reading reading = Reading::strict);
    // A file URL of an absolute local path.
    [[nodiscard]] static Url fromLocalFile(std::string_view path);

    // The whole reference, fully encoded.
    [[nodiscard]] std::string toString() const;
    // Sets the path, encoding what may not stand in one as it is.
    void setPath(std::string_view encodedPath);

    [[nodiscard]] bool isLocalFile() const { return scheme == "file"; }
    // The decoded path of a file URL; the empty text for any other.
    [[nodiscard]] std::string toLocalFile() const;
    [[nodiscard]] std::string decodedPath() const;
    // The query's items split at '&' and the first '=', still encoded.
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> queryItems() const;

    friend bool operator==(const Url&, const Url&) = default;
};

// Every byte but the unreserved characters (letters, digits, "-._~") and those in `keep`
// as %XX with upper-case hex digits.
[[nodiscard]] std::string percentEncoded(std::string_view bytes, std::string_view keep = {});
// %XX sequences as their bytes; anything else as it is.
[[nodiscard]] std::string percentDecoded(std::string_view text);
// "name=value" items joined by '&', names and values fully encoded.
[[nodiscard]] std::string queryText(const std::vector<std::pair<std::string, std::string>>& items);

} // namespace corvane
