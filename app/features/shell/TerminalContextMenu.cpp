#include "app/features/shell/TerminalContextMenu.h"

#include "app/features/shell/TerminalSelectionContext.h"
#include "app/features/shell/TerminalShellArgumentEscaper.h"
#include "runtime-core/text/RunbookSensitiveRedactor.h"

#include <filesystem>
#include <string_view>
#include <utility>

namespace corvane::TerminalContextMenu {

namespace {

using Item = TerminalContextMenuItem;
using Kind = Item::Kind;

Item makeItem(Kind kind, std::string_view titleKey, std::string payload = {})
{
    return {kind, std::string(titleKey), std::move(payload), {}};
}

Item makeCopyItem(std::string_view titleKey, std::string text)
{
    return makeItem(Kind::copyText, titleKey, std::move(text));
}
Item makeOpenURLItem(std::string_view titleKey, std::string url)
{
    return makeItem(Kind::openURL, titleKey, std::move(url));
}
Item makeTypeItem(std::string_view titleKey, std::string command)
{
    return makeItem(Kind::typeCommand, titleKey, std::move(command));
}
Item makeSubmenuItem(std::string_view titleKey, std::vector<Item> items)
{
    Item item = makeItem(Kind::submenu, titleKey);
    item.children = std::move(items);
    return item;
}
Item separator() { return {}; }

bool exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::vector<Item> pathItems(const TerminalSelectionContext& context, const std::string& e)
{
    std::vector<Item> items{
        makeCopyItem("terminal.context.copy_escaped_path", e),
        makeTypeItem("terminal.context.type_ls_path", "ls -la " + e),
        makeTypeItem("terminal.context.type_stat_path", "stat " + e),
        makeTypeItem("terminal.context.type_file_path", "file " + e),
    };
    if (auto remove = context.removeCommand())
        items.push_back(makeTypeItem("terminal.context.type_rm_path", std::move(*remove)));
    if (const auto resolved = context.resolvedPath(); resolved && exists(*resolved))
        items.insert(items.begin() + 1, makeItem(Kind::revealFile, "terminal.context.reveal_in_finder", *resolved));
    if (context.isExistingDirectory())
        items.insert(items.begin() + 1, makeTypeItem("terminal.context.type_cd_path", "cd " + e));
    return items;
}

std::vector<Item> portItems(std::int64_t port)
{
    const std::string p = std::to_string(port);
    const std::string url = "http://127.0.0.1:" + p;
    return {
        makeOpenURLItem("terminal.context.open_localhost_port", url),
        makeTypeItem("terminal.context.type_port_lsof", "lsof -nP -iTCP:" + p + " -sTCP:LISTEN"),
        makeCopyItem("terminal.context.copy_localhost_url", url),
    };
}

std::vector<Item> processItems(std::int32_t pid)
{
    const std::string n = std::to_string(pid);
    return {
        makeTypeItem("terminal.context.type_pid_ps", "ps -p " + n + " -o pid,ppid,stat,etime,pcpu,pmem,command"),
        makeTypeItem("terminal.context.type_pid_lsof", "lsof -p " + n),
        makeTypeItem("terminal.context.type_pid_kill", "kill " + n),
        makeTypeItem("terminal.context.type_pid_kill9", "kill -9 " + n),
    };
}

std::vector<Item> transformItems(const TerminalSelectionContext& context)
{
    std::vector<Item> items;
    if (auto encoded = context.urlEncodedText(); encoded && *encoded != context.trimmedText)
        items.push_back(makeCopyItem("terminal.context.copy_url_encoded", std::move(*encoded)));
    if (auto decoded = context.urlDecodedText())
        items.push_back(makeCopyItem("terminal.context.copy_url_decoded", std::move(*decoded)));
    items.push_back(makeCopyItem("terminal.context.copy_base64_encoded", context.base64EncodedText()));
    if (auto decoded = context.base64DecodedText())
        items.push_back(makeCopyItem("terminal.context.copy_base64_decoded", std::move(*decoded)));
    return items;
}

void appendSelectionItems(std::vector<Item>& menu, const std::optional<TerminalSelectionContext>& context)
{
    if (!context)
        return;
    const auto& c = *context;
    menu.push_back(separator());
    if (c.escapedPathArgument)
        menu.push_back(makeCopyItem("terminal.context.copy_escaped_selection", *c.escapedPathArgument));
    menu.push_back(
        makeCopyItem("terminal.context.copy_redacted_selection", RunbookSensitiveRedactor::redact(c.trimmedText)));
    menu.push_back(makeCopyItem("terminal.context.copy_markdown_selection", c.markdownCodeBlock()));
    menu.push_back(makeItem(Kind::previewMarkdown, "preview.selection_action", c.trimmedText));
    menu.push_back(makeCopyItem("terminal.context.copy_ai_prompt", c.aiPrompt()));
    if (c.normalizedURL) {
        const std::string curl = "curl -i " + TerminalShellArgumentEscaper::singleQuoted(*c.normalizedURL);
        menu.push_back(makeOpenURLItem("terminal.context.open_url", *c.normalizedURL));
        menu.push_back(makeCopyItem("terminal.context.copy_curl_command", curl));
        menu.push_back(makeTypeItem("terminal.context.type_curl_command", curl));
    }
    if (c.looksLikePath() && c.escapedPathArgument)
        menu.push_back(makeSubmenuItem("terminal.context.path_submenu", pathItems(c, *c.escapedPathArgument)));
    if (c.port)
        menu.push_back(makeSubmenuItem("terminal.context.port_submenu", portItems(*c.port)));
    if (c.pid)
        menu.push_back(makeSubmenuItem("terminal.context.pid_submenu", processItems(*c.pid)));
    if (c.gitHash)
        menu.push_back(
            makeSubmenuItem("terminal.context.git_submenu",
                            {makeTypeItem("terminal.context.type_git_show_stat", "git show --stat " + *c.gitHash),
                             makeTypeItem("terminal.context.type_git_show", "git show " + *c.gitHash)}));
    if (c.prettyJSON)
        menu.push_back(makeSubmenuItem("terminal.context.json_submenu",
                                       {makeCopyItem("terminal.context.copy_pretty_json", *c.prettyJSON),
                                        makeTypeItem("terminal.context.type_jq_command", "jq .")}));
    if (const auto pattern = c.ripgrepArgument())
        menu.push_back(makeTypeItem("terminal.context.type_rg_command", "rg " + *pattern));
    if (auto transforms = transformItems(c); !transforms.empty())
        menu.push_back(makeSubmenuItem("terminal.context.transform_submenu", std::move(transforms)));
}

} // namespace

std::vector<TerminalContextMenuItem> makeContextMenu(const std::optional<std::string>& selection)
{
    std::vector<Item> menu;
    menu.push_back(makeItem(Kind::typeEscapedSelection, "terminal.context.type_escaped_selection"));
    appendSelectionItems(menu, TerminalSelectionContext::make(selection));
    menu.push_back(separator());
    menu.push_back(makeItem(Kind::copy, "action.copy"));
    menu.push_back(makeItem(Kind::paste, "action.paste"));
    menu.push_back(makeItem(Kind::selectAll, "action.select_all"));
    return menu;
}

} // namespace corvane::TerminalContextMenu
