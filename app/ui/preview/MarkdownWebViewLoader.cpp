#include "app/ui/preview/MarkdownWebViewLoader.h"

#include "app/runtime/TerminalRuntimeService.h"
#include "common/Log.h"

#include <dlfcn.h>
#include <unistd.h>

namespace corvane::ui {

// Never unloaded: its widgets and the web engine live until the program ends.
MakeMarkdownWebView loadMarkdownWebViewModule(const std::string& path)
{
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

std::string markdownWebViewModulePath()
{
    return TerminalRuntimeService::privateFile(TerminalRuntimeService::ownProgram(), markdownWebViewModuleFile, R_OK);
}

void installMarkdownWebViewLoader()
{
    TerminalMarkdownPageView::setFactory([](QWidget* parent) -> TerminalMarkdownPageView* {
        static const MakeMarkdownWebView make = loadMarkdownWebViewModule(markdownWebViewModulePath());
        return make ? make(parent) : nullptr;
    });
}

} // namespace corvane::ui
