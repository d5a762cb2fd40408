#include "app/features/scripting/CorvaneScriptError.h"

#include "app/model/L10n.h"
#include "app/platform/AppIdentity.h"

#include <utility>

namespace corvane {

namespace {

namespace Code = CorvaneScriptErrorCode;

constexpr std::array<std::pair<int, std::string_view>, 13> names{{
    {Code::noWorkspace, "NoWorkspace"},
    {Code::tabNotFound, "TabNotFound"},
    {Code::inputDisabled, "InputDisabled"},
    {Code::unknownKey, "UnknownKey"},
    {Code::inputFailed, "InputFailed"},
    {Code::profileNotFound, "ProfileNotFound"},
    {Code::shortcutNotFound, "ShortcutNotFound"},
    {Code::shortcutNotPlayable, "ShortcutNotPlayable"},
    {Code::shortcutAutomationDisabled, "ShortcutAutomationDisabled"},
    {Code::shortcutAuthenticationFailed, "ShortcutAuthenticationFailed"},
    {Code::timeout, "Timeout"},
    {Code::emptyInput, "EmptyInput"},
    {Code::closeCancelled, "CloseCancelled"},
}};

std::string prefix() { return std::string(AppIdentity::bundleIdentifier) + ".Error."; }

} // namespace

CorvaneScriptError scriptError(int number, std::string_view key) { return {number, L10n::string(key)}; }

CorvaneScriptError scriptError(int number, std::string_view key, const std::string& argument)
{
    return {number, L10n::format(key, {argument})};
}

std::string dbusErrorName(int number)
{
    for (const auto& [code, name] : names)
        if (code == number)
            return prefix() + std::string(name);
    return prefix() + "Failed";
}

int scriptErrorNumber(std::string_view dbusErrorName)
{
    for (const auto& [code, name] : names)
        if (dbusErrorName == prefix() + std::string(name))
            return code;
    return 0;
}

} // namespace corvane
