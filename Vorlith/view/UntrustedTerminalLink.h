#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlith {

// A link found in terminal output (OSC 8 or recognised text). Programs write it, so it is
// classified before anything opens it: web links with a host open at once, mail and other
// schemes ask first, and malformed or hidden-character targets and local files that can run
// code are refused. Headless (QtCore only); reads the file system for file targets.
struct UntrustedTerminalLink {
    enum class DenialReason : uint8_t { malformedURL, unsafeCharacters, invalidWebURL, inaccessibleFile, unsafeFile };

    struct Decision {
        enum class Kind : uint8_t { allow, confirm, deny };
        Kind kind = Kind::deny;
        std::string url; // allow, confirm: the URL to open
        DenialReason reason = DenialReason::malformedURL;

        static Decision allow(std::string url) { return {Kind::allow, std::move(url), DenialReason::malformedURL}; }
        static Decision confirm(std::string url) { return {Kind::confirm, std::move(url), DenialReason::malformedURL}; }
        static Decision deny(DenialReason reason) { return {Kind::deny, {}, reason}; }

        friend bool operator==(const Decision& a, const Decision& b)
        {
            if (a.kind != b.kind)
                return false;
            return a.kind == Kind::deny ? a.reason == b.reason : a.url == b.url;
        }
    };

    std::string string;

    [[nodiscard]] Decision decision() const;

    friend bool operator==(const UntrustedTerminalLink&, const UntrustedTerminalLink&) = default;
};

// The text shown in the blocked alert for a reason.
[[nodiscard]] const char* denialExplanation(UntrustedTerminalLink::DenialReason reason) noexcept;

// Scalars that hide or reorder text or break lines: never opened, always shown escaped.
[[nodiscard]] bool isUnsafeLinkScalar(uint32_t scalar) noexcept;
[[nodiscard]] bool containsUnsafeLinkCharacter(std::string_view text);

// The text to classify: explicit links and texts with a scheme as they are; a plain path
// (with "~" and an optional ":line[:column]" suffix) as the file URL of an existing file.
[[nodiscard]] std::string resolvedLinkText(const std::string& text, bool isExplicit);

// A plain path as a file URL when such a file exists; a text with a scheme as itself.
[[nodiscard]] std::optional<std::string> localFileURL(const std::string& linkText);

// What the alerts show: a file's resolved path or the URL text, with unsafe characters
// written as \u{HEX}.
[[nodiscard]] std::string linkDisplayText(const std::string& text);

} // namespace vorlith
