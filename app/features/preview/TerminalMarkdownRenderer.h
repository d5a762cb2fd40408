#pragma once

#include "app/features/preview/TerminalPreviewContent.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct cmark_node;

namespace corvane {

// Turns Markdown into a self-contained page for the preview's web view: GitHub Markdown
// parsed by cmark-gfm and walked here (the parser's own HTML is never used), every text
// escaped, raw HTML shown as text, links only for https, http and mailto, and images only as
// data: URLs of PNG (local ones from inside the Markdown file's folder, web ones once
// downloaded). A content security policy in the page forbids scripts, remote loads, forms and
// base URLs. One renderer per rendering.
class TerminalMarkdownRenderer {
public:
    static constexpr int maxDepth = 127;
    static constexpr std::size_t maxImageNodes = 32;
    static constexpr std::size_t maxRemoteImages = 32;

    TerminalMarkdownRenderer(std::optional<std::string> base, TerminalPreviewRemoteCache remoteCache);

    // Parses the text and renders its document node.
    [[nodiscard]] std::string renderDocument(std::string_view markdown);
    [[nodiscard]] std::string render(cmark_node* node, int depth);
    [[nodiscard]] std::string renderImage(cmark_node* node);
    [[nodiscard]] const std::vector<std::string>& remoteImages() const { return remoteImages_; }
    [[nodiscard]] std::size_t embeddedBytes() const { return embeddedBytes_; }
    [[nodiscard]] std::size_t embeddedCount() const { return embeddedCount_; }

    [[nodiscard]] static std::string escape(std::string_view text);
    [[nodiscard]] static std::string page(std::string_view body);
    // Whether a resolved path lies below a resolved folder ("/" holds every other path).
    [[nodiscard]] static bool isInsideFolder(std::string_view path, std::string_view folder);

private:
    [[nodiscard]] std::string children(cmark_node* node, int depth);
    [[nodiscard]] std::string table(cmark_node* node, int depth);
    [[nodiscard]] std::optional<std::string> localImage(const std::string& source);
    [[nodiscard]] std::string embedded(const std::string& alternative, std::string_view bytes);

    std::optional<std::string> base_;
    TerminalPreviewRemoteCache remoteCache_;
    std::vector<std::string> remoteImages_{};
    std::size_t embeddedBytes_ = 0;
    std::size_t embeddedCount_ = 0;
    // The columns' alignments of the table being rendered: 'l', 'c', 'r' or 0.
    std::vector<char> tableAlignments_{};
};

} // namespace corvane
