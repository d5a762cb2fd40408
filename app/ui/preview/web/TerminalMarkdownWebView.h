#pragma once

#include "app/ui/preview/TerminalMarkdownPageView.h"

#include <QUrl>
#include <QWebEnginePage>

#include <functional>

class QWebEngineView;

namespace corvane::ui {

// The locked-down page of a Markdown preview: no scripts, no website data kept, nothing loaded
// but the page it was given. A clicked web or mail link opens in the user's default
// application; every other navigation is refused.
class TerminalMarkdownWebPage final : public QWebEnginePage {
public:
    // The private scheme the pages are served under.
    static constexpr const char* scheme = "corvane-preview";

    explicit TerminalMarkdownWebPage(QObject* parent = nullptr);

    // Whether a navigation may happen; a clicked web or mail link goes to `openExternal`.
    [[nodiscard]] static bool decide(const QUrl& url, NavigationType type);
    // Opens a clicked link (the desktop's handler unless a test records it).
    static std::function<void(const QUrl&)>& openExternal();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

// The rendered Markdown page of the preview panel in a web view.
class TerminalMarkdownWebView final : public TerminalMarkdownPageView {
public:
    explicit TerminalMarkdownWebView(QWidget* parent = nullptr);
    ~TerminalMarkdownWebView() override;
    [[nodiscard]] QWebEngineView* webView() const { return view_; }

protected:
    void showPage(const std::string& html) override;

private:
    QWebEngineView* view_ = nullptr;
    QString pageKey_;
};

// Makes the private scheme known; must run before the first web view is made.
void registerMarkdownPageScheme();

} // namespace corvane::ui
