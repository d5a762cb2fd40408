#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// What a terminal selection is (path, web address, port, process id, git hash, JSON), judged
// once when the context menu is built, and the texts the menu's actions type or copy.
struct TerminalSelectionContext {
    std::string rawText;
    std::string trimmedText; // never empty
    std::optional<std::string> singleLineText;
    std::optional<std::string> escapedPathArgument;
    std::optional<std::string> normalizedURL;
    std::optional<std::int64_t> port;
    std::optional<std::int32_t> pid;
    std::optional<std::string> gitHash;
    std::optional<std::string> prettyJSON;

    // None for an absent or blank selection.
    [[nodiscard]] static std::optional<TerminalSelectionContext> make(const std::optional<std::string>& selection);

    // These ask the file system when called.
    [[nodiscard]] bool looksLikePath() const;
    [[nodiscard]] bool isExistingDirectory() const;
    [[nodiscard]] std::optional<std::string> resolvedPath() const;

    [[nodiscard]] std::optional<std::string> urlEncodedText() const;
    [[nodiscard]] std::optional<std::string> urlDecodedText() const;
    [[nodiscard]] std::string base64EncodedText() const;
    [[nodiscard]] std::optional<std::string> base64DecodedText() const;
    [[nodiscard]] std::string markdownCodeBlock() const;
    [[nodiscard]] std::optional<std::string> removeCommand() const;
    [[nodiscard]] std::optional<std::string> ripgrepArgument() const;
    [[nodiscard]] std::string aiPrompt() const;

    bool operator==(const TerminalSelectionContext&) const = default;

    // The rules, for the menu and for tests.
    struct ParsedURL {
        std::string text;
        std::optional<std::int64_t> port;
    };
    [[nodiscard]] static std::optional<ParsedURL> urlForText(const std::optional<std::string>& text);
    [[nodiscard]] static bool looksLikeFileName(std::string_view text);
    [[nodiscard]] static std::optional<std::string> expandPath(std::string_view text);
    [[nodiscard]] static std::optional<std::string> unquotedShellText(std::string_view text);
    [[nodiscard]] static std::optional<std::string> prettyPrintedJSON(std::string_view text);
};

} // namespace corvane
