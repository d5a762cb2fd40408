#include "app/features/scripting/CorvaneScriptRecords.h"

#include "app/features/scripting/CorvaneScriptingRegistry.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace corvane {

double CorvaneScriptCommandRecord::durationSeconds() const
{
    const auto ms = block.durationMilliseconds();
    return ms ? static_cast<double>(*ms) / 1000.0 : -1;
}

} // namespace corvane

namespace corvane::CorvaneScriptRecords {

namespace {

std::map<Uuid, std::shared_ptr<CorvaneScriptTab>>& tabObjects()
{
    static std::map<Uuid, std::shared_ptr<CorvaneScriptTab>> objects;
    return objects;
}

std::string withoutNul(std::string text)
{
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

// An optional sign and one or more decimal digits, nothing else.
std::optional<std::int64_t> decimalInteger(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return negative ? -value : value;
}

// The selected tab, else the first: scripts always have one while there are tabs.
std::shared_ptr<TerminalSession> selectedSession(const TerminalWorkspace& workspace)
{
    if (auto selected = workspace.selectedSession())
        return selected;
    return workspace.tabs().empty() ? nullptr : workspace.tabs().front();
}

std::optional<Target> live(const std::shared_ptr<CorvaneScriptTab>& tab)
{
    auto session = tab ? tab->session.lock() : nullptr;
    if (!session)
        return std::nullopt;
    return Target{tab, std::move(session)};
}

} // namespace

std::shared_ptr<CorvaneScriptTab> tabObject(const std::shared_ptr<TerminalSession>& session)
{
    auto& objects = tabObjects();
    if (const auto found = objects.find(session->id); found != objects.end() && found->second->session.lock())
        return found->second;
    auto object = std::make_shared<CorvaneScriptTab>(CorvaneScriptTab{session->id, session});
    objects[session->id] = object;
    return object;
}

std::shared_ptr<CorvaneScriptTab> tabObject(const Uuid& sessionID)
{
    if (const auto workspace = CorvaneScriptingRegistry::workspace()) {
        for (const auto& tab : workspace->tabs())
            if (tab->id == sessionID)
                return tabObject(tab);
    }
    auto& objects = tabObjects();
    if (const auto found = objects.find(sessionID); found != objects.end())
        return found->second;
    return std::make_shared<CorvaneScriptTab>(CorvaneScriptTab{sessionID, {}});
}

std::vector<std::shared_ptr<CorvaneScriptTab>> allTabObjects()
{
    const auto workspace = CorvaneScriptingRegistry::workspace();
    if (!workspace)
        return {};
    std::set<Uuid> ids;
    for (const auto& tab : workspace->tabs())
        ids.insert(tab->id);
    std::erase_if(tabObjects(), [&](const auto& entry) { return !ids.contains(entry.first); });
    std::vector<std::shared_ptr<CorvaneScriptTab>> out;
    for (const auto& tab : workspace->tabs())
        out.push_back(tabObject(tab));
    return out;
}

std::shared_ptr<CorvaneScriptTab> selectedTab()
{
    const auto workspace = CorvaneScriptingRegistry::workspace();
    const auto session = workspace ? selectedSession(*workspace) : nullptr;
    return session ? tabObject(session) : nullptr;
}

void select(const CorvaneScriptTab& tab)
{
    const auto workspace = CorvaneScriptingRegistry::workspace();
    if (!workspace)
        return;
    for (const auto& session : workspace->tabs()) {
        if (session->id == tab.sessionID) {
            workspace->selectedID.set(session->id);
            return;
        }
    }
}

std::shared_ptr<CorvaneScriptTab> tabWithUniqueID(const std::string& uniqueID)
{
    const auto workspace = CorvaneScriptingRegistry::workspace();
    if (!workspace)
        return nullptr;
    for (const auto& tab : workspace->tabs())
        if (tab->id.toString() == uniqueID)
            return tabObject(tab);
    return nullptr;
}

std::vector<CorvaneScriptCommandRecord> commandRecords(const std::shared_ptr<CorvaneScriptTab>& tab)
{
    const auto session = tab ? tab->session.lock() : nullptr;
    if (!session)
        return {};
    const auto& blocks = session->commandBlocks();
    const std::size_t first = blocks.size() > maxCommandRecords ? blocks.size() - maxCommandRecords : 0;
    std::vector<CorvaneScriptCommandRecord> out;
    for (std::size_t i = first; i < blocks.size(); ++i)
        out.push_back({blocks[i], tab, static_cast<std::int64_t>(i - first)});
    return out;
}

std::optional<CorvaneScriptCommandRecord> commandRecordWithUniqueID(const std::shared_ptr<CorvaneScriptTab>& tab,
                                                                    const std::string& uniqueID)
{
    for (auto& record : commandRecords(tab))
        if (record.uniqueID() == uniqueID)
            return record;
    return std::nullopt;
}

CorvaneScriptTabProperties properties(const std::shared_ptr<CorvaneScriptTab>& tab)
{
    CorvaneScriptTabProperties out;
    out.uniqueID = tab->sessionID.toString();
    const auto session = tab->session.lock();
    if (!session)
        return out;
    const auto workspace = CorvaneScriptingRegistry::workspace();
    if (workspace) {
        const auto& tabs = workspace->tabs();
        const auto found = std::find(tabs.begin(), tabs.end(), session);
        if (found != tabs.end())
            out.orderedIndex = static_cast<std::int64_t>(found - tabs.begin()) + 1;
        out.selected = selectedSession(*workspace) == session;
    }
    out.title = session->displayTitle();
    out.currentDirectory = session->currentDirectory();
    out.shellName = session->shellName();
    out.busy = session->isProcessRunning();
    out.stateText = session->stateLabel();
    const auto screen = session->controller().toolScreen(maxHistoryCharacters);
    out.screenContents = withoutNul(screen.screen);
    out.historyContents = withoutNul(std::string(text::graphemeSuffix(screen.history, maxHistoryCharacters)));
    out.columns = screen.columns;
    out.rows = screen.rows;
    out.scriptCommandRecords = commandRecords(tab);
    return out;
}

std::optional<Target> targetTab(const CorvaneScriptValue* argument)
{
    // Anything given that is not a live tab names no tab: only an absent target is the selected one.
    if (argument) {
        const auto* tab = std::get_if<std::shared_ptr<CorvaneScriptTab>>(argument);
        return tab ? live(*tab) : std::nullopt;
    }
    const auto workspace = CorvaneScriptingRegistry::workspace();
    const auto session = workspace ? selectedSession(*workspace) : nullptr;
    if (!session)
        return std::nullopt;
    return Target{tabObject(session), session};
}

std::optional<Target> directParameterTab(const CorvaneScriptValue& value)
{
    if (const auto* tab = std::get_if<std::shared_ptr<CorvaneScriptTab>>(&value)) {
        if (auto target = live(*tab))
            return target;
    }
    const auto workspace = CorvaneScriptingRegistry::workspace();
    if (!workspace)
        return std::nullopt;
    std::string text;
    if (const auto* string = std::get_if<std::string>(&value))
        text = *string;
    else if (const auto* number = std::get_if<std::int64_t>(&value))
        text = std::to_string(*number);
    else if (const auto* real = std::get_if<double>(&value); real && std::isfinite(*real) && std::trunc(*real) == *real)
        text = std::to_string(static_cast<std::int64_t>(*real));
    else
        return std::nullopt;
    const auto& tabs = workspace->tabs();
    if (const auto position = decimalInteger(text)) {
        if (*position < 1 || *position > static_cast<std::int64_t>(tabs.size()))
            return std::nullopt;
        const auto& session = tabs[static_cast<std::size_t>(*position - 1)];
        return Target{tabObject(session), session};
    }
    for (const auto& session : tabs)
        if (session->id.toString() == text)
            return Target{tabObject(session), session};
    return std::nullopt;
}

std::string describe(const CorvaneScriptValue& value)
{
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return "missing";
            else if constexpr (std::is_same_v<T, std::string>)
                return v;
            else if constexpr (std::is_same_v<T, bool>)
                return v ? "true" : "false";
            else if constexpr (std::is_same_v<T, std::shared_ptr<CorvaneScriptTab>>)
                return v ? v->sessionID.toString() : "missing";
            else if constexpr (std::is_same_v<T, double>) {
                char text[32];
                const auto [end, error] = std::to_chars(text, text + sizeof text, v);
                return error == std::errc() ? std::string(text, end) : std::string();
            } else
                return std::to_string(v);
        },
        value);
}

} // namespace corvane::CorvaneScriptRecords
