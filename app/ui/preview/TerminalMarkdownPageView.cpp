/*
 * Makes page views through a replaceable factory, with a blank view as the fallback, and skips a
 * page it already holds.
 */
#include "app/ui/preview/TerminalMarkdownPageView.h"

namespace corvane::ui {

namespace {

TerminalMarkdownPageView::Factory& factory()
{
    // Built at first use, so no order of static initialisation matters.
    static TerminalMarkdownPageView::Factory installed;
    return installed;
}

} // namespace

TerminalMarkdownPageView::TerminalMarkdownPageView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("terminal-preview-markdown"));
}

void TerminalMarkdownPageView::setFactory(Factory made) { factory() = std::move(made); }

TerminalMarkdownPageView* TerminalMarkdownPageView::make(QWidget* parent)
{
    if (factory())
        if (auto* view = factory()(parent))
            return view;
    return new TerminalMarkdownPageView(parent);
}

void TerminalMarkdownPageView::setHtml(const std::string& html)
{
    // The count lets a first page through even when it is empty, as html_ starts out empty too.
    if (loads_ > 0 && html == html_)
        return;
    html_ = html;
    ++loads_;
    showPage(html_);
}

void TerminalMarkdownPageView::showPage(const std::string&) {}

} // namespace corvane::ui
