#pragma once

#include <QWidget>

#include <functional>
#include <string>

namespace corvane::ui {

// The area that shows a rendered Markdown page. An unchanged page is never loaded again, so
// its scroll position stays. The web view (a module of its own, the only code that links Qt
// WebEngine) comes through the factory the program installs; without one the area stays
// empty.
class TerminalMarkdownPageView : public QWidget {
public:
    using Factory = std::function<TerminalMarkdownPageView*(QWidget* parent)>;

    explicit TerminalMarkdownPageView(QWidget* parent = nullptr);

    static void setFactory(Factory factory);
    [[nodiscard]] static TerminalMarkdownPageView* make(QWidget* parent);

    void setHtml(const std::string& html);
    [[nodiscard]] const std::string& html() const { return html_; }
    // How many pages were loaded into the view.
    [[nodiscard]] int loadCount() const { return loads_; }

protected:
    virtual void showPage(const std::string& html);

private:
    std::string html_;
    int loads_ = 0;
};

} // namespace corvane::ui
