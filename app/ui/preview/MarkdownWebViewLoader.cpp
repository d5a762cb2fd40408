/*
 * Brings the Markdown preview's web view into the process from a shared library at run time. On
 * the first page view asked for, the installed factory checks whether the user may run it, finds
 * the module, opens it and looks up its entry. The outcome, failure included, is kept for the rest
 * of the process.
 */
#include "app/ui/preview/MarkdownWebViewLoader.h"

#include "app/runtime/TerminalRuntimeService.h"
#include "common/Log.h"

#include <cstdlib>

#include <dlfcn.h>
#include <unistd.h>

namespace corvane::ui {

// Never unloaded: its widgets and the web engine live until the program ends.
MakeMarkdownWebView loadMarkdownWebViewModule(const std::string& path)
{
    // RTLD_NOW resolves the symbols here, so a missing one fails the load and not a later call.
    // RTLD_LOCAL keeps the module's own copies out of symbol lookups by libraries loaded later.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = ::dlerror();
        systemLog("Corvane: the preview's web view could not be loaded: " + std::string(why ? why : path));
        return nullptr;
    }
    auto* make = reinterpret_cast<MakeMarkdownWebView>(::dlsym(module, markdownWebViewModuleEntry));
    if (!make)
        systemLog("Corvane: the preview's web view module " + path + " has no " + markdownWebViewModuleEntry);
    return make;
}

std::optional<std::string> markdownWebViewRefusal(uid_t user, std::optional<std::string_view> disableSandbox,
                                                  std::optional<std::string_view> chromiumFlags)
{
    // An empty sandbox variable counts as unset, while any other value lets root through.
    if (user != 0 || (disableSandbox && !disableSandbox->empty())
        || (chromiumFlags && chromiumFlags->find("--no-sandbox") != std::string_view::npos))
        return std::nullopt;
    return "Corvane: the preview's web view does not run as root, where its sandbox cannot; "
           "set QTWEBENGINE_DISABLE_SANDBOX=1 to run it without one";
}

std::string markdownWebViewModulePath()
{
    return TerminalRuntimeService::privateFile(TerminalRuntimeService::ownProgram(), markdownWebViewModuleFile, R_OK);
}

void installMarkdownWebViewLoader()
{
    TerminalMarkdownPageView::setFactory([](QWidget* parent) -> TerminalMarkdownPageView* {
        // The static is initialised once, so a failed load is neither tried nor logged again.
        static const MakeMarkdownWebView make = []() -> MakeMarkdownWebView {
            const auto variable = [](const char* name) -> std::optional<std::string_view> {
                const char* value = std::getenv(name);
                return value ? std::optional<std::string_view>(value) : std::nullopt;
            };
            if (auto why = markdownWebViewRefusal(::geteuid(), variable("QTWEBENGINE_DISABLE_SANDBOX"),
                                                  variable("QTWEBENGINE_CHROMIUM_FLAGS"))) {
                systemLog(*why);
                return nullptr;
            }
            return loadMarkdownWebViewModule(markdownWebViewModulePath());
        }();
        return make ? make(parent) : nullptr;
    });
}

} // namespace corvane::ui
