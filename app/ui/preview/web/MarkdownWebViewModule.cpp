#include "app/ui/preview/MarkdownWebViewLoader.h"
#include "app/ui/preview/web/TerminalMarkdownWebView.h"

// What Qt runs as the application object is made when the web engine is part of the program:
// it makes the OpenGL context the web engine shares its drawing through. Exported by Qt
// WebEngine, though not in its public headers; loaded later, the module runs it itself.
namespace QtWebEngineCore {
void initialize();
} // namespace QtWebEngineCore

extern "C" __attribute__((visibility("default"))) corvane::ui::TerminalMarkdownPageView*
corvaneMakeMarkdownWebView(QWidget* parent)
{
    static const bool started = [] {
        QtWebEngineCore::initialize();
        // Before the first profile exists: the web engine takes schemes only until then.
        corvane::ui::registerMarkdownPageScheme();
        return true;
    }();
    (void)started;
    return new corvane::ui::TerminalMarkdownWebView(parent);
}
