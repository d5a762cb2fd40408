/*
 * Turns Markdown into HTML by parsing it with cmark-gfm and walking the tree, writing the tags
 * itself and showing raw HTML as escaped text. Images take their own path: they are embedded as
 * PNG data from the remote cache or the base folder, or else replaced by their alternative text.
 * The image count, the byte budget and the list of remote addresses live in the renderer and are
 * not reset by renderDocument, so they add up over several calls. page() wraps a finished body in
 * a document whose content policy admits images only as data.
 */
#include "app/features/preview/TerminalMarkdownRenderer.h"

#include "app/features/preview/TerminalPreviewLoader.h"
#include "app/platform/http/Url.h"
#include "common/Base64.h"
#include "common/Hex.h"
#include "common/Utf8.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace corvane {

namespace {

constexpr std::string_view placeholderMark = "\u25A7 ";

std::string literal(cmark_node* node)
{
    // Null for nodes that carry no text, and a std::string must not be built from null.
    const char* text = cmark_node_get_literal(node);
    return text ? text : "";
}

// Extension node types are registered at run time and cannot be case labels, so render() tells
// them apart by this name.
std::string typeName(cmark_node* node)
{
    const char* name = cmark_node_get_type_string(node);
    return name ? name : "";
}

// The scheme of a text that parses as a URL, lower-cased; empty for a relative reference;
// none when it is no URL at all.
std::optional<std::string> urlScheme(const char* text)
{
    // An empty destination counts as no URL here, not as a relative reference, so an image without
    // a source shows just its alternative text.
    if (!text || !*text)
        return std::nullopt;
    auto url = Url::parse(text);
    if (!url)
        return std::nullopt;
    return std::move(url->scheme);
}

// The text of inline children without their markup.
std::string plainText(cmark_node* node)
{
    std::string out;
    for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
        switch (cmark_node_get_type(child)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE: out += literal(child); break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK: out += ' '; break;
        // Emphasis, links and nested images add only the text inside them.
        default: out += plainText(child); break;
        }
    }
    return out;
}

// Percent-decoded text; none for a broken escape or a result that is not UTF-8.
std::optional<std::string> strictlyDecoded(std::string_view text)
{
    // Checks each percent sign first: "a%20b" passes, while "100%" and "%4" end too early and give
    // none.
    for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1))
        if (at + 2 >= text.size() || hexDigitValue(text[at + 1]) < 0 || hexDigitValue(text[at + 2]) < 0)
            return std::nullopt;
    auto out = percentDecoded(text);
    // Well-formed escapes can still give broken text: "%FF" decodes to a byte that is not valid
    // UTF-8.
    if (!isValidUtf8(out))
        return std::nullopt;
    return out;
}

// Symbolic links resolved where the path exists, "." and ".." removed either way.
std::string resolvedStandardPath(const std::string& path)
{
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer))
        return buffer;
    // Reached when realpath() fails, for example for a missing file. This works on the text alone,
    // so links stay unresolved.
    auto normal = std::filesystem::path(path).lexically_normal().string();
    // Normalizing "/a/b/.." leaves "/a/"; the slash is cut to match the form realpath() returns,
    // while a lone "/" stays.
    while (normal.size() > 1 && normal.ends_with('/'))
        normal.pop_back();
    return normal;
}

// Owns the parsed tree; freeing the root frees the nodes below it. It must not be copied, or the
// tree would be freed twice.
struct Document {
    cmark_node* root = nullptr;
    ~Document()
    {
        if (root)
            cmark_node_free(root);
    }
};

cmark_node* parse(std::string_view markdown)
{
    // Must come before the lookups below, which find only registered extensions.
    cmark_gfm_core_extensions_ensure_registered();
    std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)> parser(cmark_parser_new(CMARK_OPT_DEFAULT),
                                                                       cmark_parser_free);
    for (const char* name : {"table", "strikethrough", "autolink", "tagfilter", "tasklist"})
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
    // The finished tree belongs to the caller and outlives the parser, which is freed on return.
    return cmark_parser_finish(parser.get());
}

} // namespace

TerminalMarkdownRenderer::TerminalMarkdownRenderer(std::optional<std::string> base,
                                                   TerminalPreviewRemoteCache remoteCache)
    : base_(std::move(base)), remoteCache_(std::move(remoteCache))
{}

std::string TerminalMarkdownRenderer::renderDocument(std::string_view markdown)
{
    Document document{parse(markdown)};
    // The document node has no case of its own in render(), so it passes its children through
    // without a tag.
    return document.root ? render(document.root, 0) : std::string();
}

// Covers both element text and quoted attribute values, so links and alternative texts use it too.
// Working by byte is fine for UTF-8, whose multi-byte characters contain no ASCII bytes.
std::string TerminalMarkdownRenderer::escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(c); break;
        }
    }
    return out;
}

std::string TerminalMarkdownRenderer::children(cmark_node* node, int depth)
{
    std::string inner;
    for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child))
        inner += render(child, depth + 1);
    return inner;
}

std::string TerminalMarkdownRenderer::render(cmark_node* node, int depth)
{
    // Bounds the recursion on deeply nested input; whatever lies below the limit is left out of
    // the output.
    if (depth > maxDepth)
        return {};
    // Nodes that need no rendered children are finished here. Images belong to this group because
    // their children become a plain attribute text, not HTML.
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT: return escape(literal(node));
    case CMARK_NODE_CODE: return "<code>" + escape(literal(node)) + "</code>";
    case CMARK_NODE_CODE_BLOCK: return "<pre><code>" + escape(literal(node)) + "</code></pre>";
    case CMARK_NODE_HTML_BLOCK: return "<pre>" + escape(literal(node)) + "</pre>";
    case CMARK_NODE_HTML_INLINE: return escape(literal(node));
    case CMARK_NODE_IMAGE: return renderImage(node);
    case CMARK_NODE_THEMATIC_BREAK: return "<hr>";
    case CMARK_NODE_LINEBREAK: return "<br>";
    case CMARK_NODE_SOFTBREAK: return "\n";
    default: break;
    }
    const std::string type = typeName(node);
    // Has to come before children() is called: table() sets the column alignments before its cells
    // are rendered.
    if (type == "table")
        return table(node, depth);
    const std::string inner = children(node, depth);
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_HEADING: {
        const auto level = std::to_string(cmark_node_get_heading_level(node));
        return "<h" + level + ">" + inner + "</h" + level + ">";
    }
    case CMARK_NODE_PARAGRAPH: return "<p>" + inner + "</p>";
    case CMARK_NODE_STRONG: return "<strong>" + inner + "</strong>";
    case CMARK_NODE_EMPH: return "<em>" + inner + "</em>";
    case CMARK_NODE_BLOCK_QUOTE: return "<blockquote>" + inner + "</blockquote>";
    case CMARK_NODE_LIST:
        if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST)
            return "<ol start=\"" + std::to_string(cmark_node_get_list_start(node)) + "\">" + inner + "</ol>";
        return "<ul>" + inner + "</ul>";
    case CMARK_NODE_ITEM: {
        std::string box;
        // A task item keeps the ordinary item node type and differs only in its type name.
        if (type == "tasklist")
            box = cmark_gfm_extensions_get_tasklist_item_checked(node) ? "\u2611 " : "\u2610 ";
        return "<li>" + box + inner + "</li>";
    }
    case CMARK_NODE_LINK: {
        const char* destination = cmark_node_get_url(node);
        const auto scheme = urlScheme(destination);
        // Other schemes and relative references lose the link and keep their text.
        if (scheme && (*scheme == "https" || *scheme == "http" || *scheme == "mailto"))
            return "<a href=\"" + escape(destination) + "\">" + inner + "</a>";
        return inner;
    }
    default: break;
    }
    if (type == "strikethrough")
        return "<del>" + inner + "</del>";
    if (type == "table_cell") {
        // The column's alignment from the table's delimiter row (":--", ":-:", "--:").
        std::size_t column = 0;
        // Counts the cells to the left, so the third cell gets column 2.
        for (cmark_node* before = cmark_node_previous(node); before; before = cmark_node_previous(before))
            ++column;
        const char align = column < tableAlignments_.size() ? tableAlignments_[column] : 0;
        const char* name = align == 'l' ? "left" : align == 'c' ? "center" : align == 'r' ? "right" : nullptr;
        // The class names are the ones styled in page().
        return (name ? std::string("<td class=\"align-") + name + "\">" : std::string("<td>")) + inner + "</td>";
    }
    if (type == "table_row" || type == "table_header")
        return "<tr>" + inner + "</tr>";
    // The document node and unknown node types end up here and add no tag of their own.
    return inner;
}

// A table is its head (the header row) and its body (the other rows): the head at one level
// below the table, the body's rows at two.
std::string TerminalMarkdownRenderer::table(cmark_node* node, int depth)
{
    std::vector<char> alignments;
    // The array belongs to the node and holds one letter per column, so it is copied.
    if (const auto* given = cmark_gfm_extensions_get_table_alignments(node))
        alignments.assign(given, given + cmark_gfm_extensions_get_table_columns(node));
    // Cells look up their alignment in this member while the rows are rendered; the previous value
    // is put back at the end.
    const auto outer = std::exchange(tableAlignments_, std::move(alignments));
    std::string head;
    std::string body;
    for (cmark_node* row = cmark_node_first_child(node); row; row = cmark_node_next(row)) {
        if (typeName(row) == "table_header") {
            // The header row skips render() and its depth check, so the check is repeated here.
            if (depth + 1 <= maxDepth)
                head += "<thead><tr>" + children(row, depth + 1) + "</tr></thead>";
        } else {
            body += render(row, depth + 2);
        }
    }
    // At depth equal to maxDepth both head and body are dropped and an empty table remains.
    if (depth + 1 <= maxDepth)
        body = "<tbody>" + body + "</tbody>";
    else
        body.clear();
    tableAlignments_ = outer;
    return "<div class=\"table\"><table>" + head + body + "</table></div>";
}

// Gives one of three results: the embedded image, a marked placeholder, or the bare alternative
// text when the image limit is reached or the source is no URL.
std::string TerminalMarkdownRenderer::renderImage(cmark_node* node)
{
    const std::string alternative = escape(plainText(node));
    const std::string bare = "<span>" + alternative + "</span>";
    const std::string placeholder = "<span class=\"image-placeholder\">" + std::string(placeholderMark) + alternative
                                    + "</span>";
    if (embeddedCount_ > maxImageNodes - 1)
        return bare;
    // Counted before the source is looked at, so images that end as placeholders use up the limit
    // as well.
    ++embeddedCount_;
    const char* source = cmark_node_get_url(node);
    const auto scheme = urlScheme(source);
    // Also catches a null source, so the code below may treat it as a string.
    if (!scheme)
        return bare;
    if (*scheme == "https" || *scheme == "http") {
        const std::string address(source);
        // Each address is noted once, cached or not. The cap limits this list only: an image
        // beyond it is still embedded if the cache holds it.
        if (std::find(remoteImages_.begin(), remoteImages_.end(), address) == remoteImages_.end()
            && remoteImages_.size() < maxRemoteImages)
            remoteImages_.push_back(address);
        const auto cached = remoteCache_.find(address);
        // Nothing is fetched here; a miss just shows the placeholder.
        if (cached == remoteCache_.end())
            return placeholder;
        return embedded(alternative, cached->second);
    }
    if (!scheme->empty())
        return placeholder;
    // An empty scheme means a relative reference, looked up in the base folder.
    const auto bytes = localImage(source);
    return bytes ? embedded(alternative, *bytes) : placeholder;
}

bool TerminalMarkdownRenderer::isInsideFolder(std::string_view path, std::string_view folder)
{
    // The added slash keeps "/docs-old/a.png" from counting as inside "/docs". The folder itself
    // does not count either, as the path must be longer than the prefix.
    const std::string prefix = folder.ends_with('/') ? std::string(folder) : std::string(folder) + "/";
    return path.size() > prefix.size() && path.starts_with(prefix);
}

std::optional<std::string> TerminalMarkdownRenderer::localImage(const std::string& source)
{
    if (source.starts_with('/') || !base_)
        return std::nullopt;
    // The folder is resolved like the candidate; otherwise a link in the base path would make the
    // two prefixes differ.
    const std::string folder = resolvedStandardPath(*base_);
    // "my%20pic.png" becomes "my pic.png", while a name such as "100%.png" is no valid escape and
    // is used as written. Decoding comes before resolving so that encoded dots are seen as dots.
    const std::string relative = strictlyDecoded(source).value_or(source);
    const std::string candidate = resolvedStandardPath((folder.ends_with('/') ? folder : folder + "/") + relative);
    // Nothing outside the folder: not through "..", links or encoded characters.
    if (!isInsideFolder(candidate, folder) || !TerminalPreviewLoader::previewKind(candidate))
        return std::nullopt;
    // Keeps the remaining budget passed to readLimited() above zero.
    if (embeddedBytes_ >= TerminalPreviewLoader::imageByteLimit)
        return std::nullopt;
    try {
        return TerminalPreviewLoader::readLimited(candidate, TerminalPreviewLoader::imageByteLimit - embeddedBytes_);
    } catch (const std::exception&) {
        return std::nullopt; // unreadable or over the budget left: a placeholder
    }
}

// Expects an alternative text that is already escaped, and puts it in the output as it stands.
std::string TerminalMarkdownRenderer::embedded(const std::string& alternative, std::string_view bytes)
{
    std::string png;
    try {
        png = TerminalPreviewLoader::normalizedImage(bytes);
    } catch (const std::exception&) {
        return "<span class=\"image-placeholder\">" + std::string(placeholderMark) + alternative + "</span>";
    }
    // Checked after conversion because the PNG can be larger than the bytes it came from. The
    // budget counts PNG bytes; their base64 form is a third longer, 3 bytes becoming 4 characters.
    if (embeddedBytes_ + png.size() > TerminalPreviewLoader::imageByteLimit)
        return "<span class=\"image-placeholder\">" + std::string(placeholderMark) + alternative + "</span>";
    // Only images that are really embedded are charged.
    embeddedBytes_ += png.size();
    return "<img alt=\"" + alternative + "\" src=\"data:image/png;base64," + base64Encode(png) + "\">";
}

// Inserts the body unescaped, so it must be finished HTML such as renderDocument() returns.
std::string TerminalMarkdownRenderer::page(std::string_view body)
{
    // Images must be embedded because the policy loads them from data addresses only, and it
    // allows no scripts. The rule for the first paragraph of a list item puts a task's check mark
    // on the same line as its text.
    static constexpr std::string_view head =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
        "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">"
        "<style>"
        ":root{color-scheme:light dark}"
        "body{font:14px system-ui,-apple-system,\"Segoe UI\",sans-serif;line-height:1.65;margin:24px;"
        "overflow-wrap:anywhere}"
        "h1,h2,h3{line-height:1.3}h1{font-size:26px}h2{font-size:21px}"
        "a{color:#6e9bea}"
        "code{font:12px ui-monospace,monospace}"
        "pre{padding:14px;background:rgba(128,128,128,.13);border-radius:8px;overflow:auto}"
        "blockquote{border-left:3px solid #8492aa;margin-left:0;padding-left:14px;opacity:.85}"
        ".table{overflow:auto}"
        "table{border-collapse:collapse;width:100%}"
        "td{border:1px solid #8888;padding:7px 10px}"
        "thead{font-weight:600}"
        ".align-left{text-align:left}.align-center{text-align:center}.align-right{text-align:right}"
        "img{max-width:100%;height:auto;border-radius:6px}"
        "li>p:first-child{display:inline}"
        ".image-placeholder{opacity:.6}"
        "hr{border:0;border-top:1px solid #8885}"
        "</style></head><body>";
    std::string out;
    // The closing tags take 14 bytes, so 16 spare bytes let the page be built in one allocation.
    out.reserve(head.size() + body.size() + 16);
    out += head;
    out += body;
    out += "</body></html>";
    return out;
}

} // namespace corvane
