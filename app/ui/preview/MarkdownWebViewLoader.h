#pragma once

#include "app/ui/preview/TerminalMarkdownPageView.h"

#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

// The web view of the preview is a module of its own, loaded with the first page view the
// preview makes: Qt WebEngine, Qt Quick and the OpenGL context Qt WebEngine makes as it starts
// cost the program nothing until a preview opens. The module holds its own copy of
// TerminalMarkdownPageView, built from the same source as the program's.
extern "C" corvane::ui::TerminalMarkdownPageView* corvaneMakeMarkdownWebView(QWidget* parent);

namespace corvane::ui {

inline constexpr const char* markdownWebViewModuleFile = "libcorvane-preview-web.so";
inline constexpr const char* markdownWebViewModuleEntry = "corvaneMakeMarkdownWebView";
using MakeMarkdownWebView = TerminalMarkdownPageView* (*)(QWidget* parent);

// Installs the page view factory that loads the module on first use: beside the program (the
// build tree), else in the installation's private folder. Without the module the pages stay
// empty, as without any web view, and the log says why once.
void installMarkdownWebViewLoader();
// The module's path for the running program.
[[nodiscard]] std::string markdownWebViewModulePath();
// Why the web view must not start for `user`, none when it may. The web engine sandboxes its
// pages for every user but root; as root it stops the whole program at its first page unless
// the sandbox is turned off, which is the user's choice (QTWEBENGINE_DISABLE_SANDBOX, or
// --no-sandbox in QTWEBENGINE_CHROMIUM_FLAGS), never the program's.
[[nodiscard]] std::optional<std::string> markdownWebViewRefusal(uid_t user,
                                                                std::optional<std::string_view> disableSandbox,
                                                                std::optional<std::string_view> chromiumFlags);
// Loads the module at `path` for good; its entry, or null (and a log line) when it cannot.
[[nodiscard]] MakeMarkdownWebView loadMarkdownWebViewModule(const std::string& path);

} // namespace corvane::ui
