#include "app/features/preview/TerminalMarkdownRenderer.h"
#include "app/ui/preview/MarkdownWebViewLoader.h"
#include "app/ui/tests/OffscreenApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QUrl>
#include <QVariant>

#include <memory>

#include <dlfcn.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

const std::string builtModule = std::string(CORVANE_BINARY_DIR) + "/app/" + markdownWebViewModuleFile;

// The web view inside a page view, found by class name: this program does not link the web engine.
QWidget* webViewIn(QWidget& page)
{
    for (auto* child : page.findChildren<QWidget*>())
        if (QByteArray(child->metaObject()->className()) == "QWebEngineView")
            return child;
    return nullptr;
}

} // namespace

// The program starts without the web engine; the module brings it (and its page scheme, made
// known only now) with the first preview page.
TEST(MarkdownWebViewLoader, theModuleLoadsOnFirstUseAndShowsItsPage)
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication& app = offscreenApplication();
    (void)app;
    EXPECT_EQ(::dlopen("libQt6WebEngineCore.so.6", RTLD_NOW | RTLD_NOLOAD), nullptr);

    const MakeMarkdownWebView make = loadMarkdownWebViewModule(builtModule);
    ASSERT_NE(make, nullptr);
    std::unique_ptr<TerminalMarkdownPageView> page(make(nullptr));
    ASSERT_NE(page, nullptr);
    page->resize(600, 400);
    page->show();
    QWidget* view = webViewIn(*page);
    ASSERT_NE(view, nullptr);
    page->setHtml(TerminalMarkdownRenderer::page("<h1>Loaded</h1><title>from the module</title>"));
    EXPECT_TRUE(waitFor([&] { return view->property("title").toString() == "from the module"; }));
    EXPECT_EQ(view->property("url").toUrl().scheme(), "corvane-preview");
    EXPECT_EQ(page->loadCount(), 1);
}

// As root the web engine would stop the program at its first page: the view starts there only
// when the user turned the sandbox off.
TEST(MarkdownWebViewLoader, asRootTheWebViewStartsOnlyWithTheSandboxTurnedOff)
{
    struct Case {
        uid_t user;
        std::optional<std::string_view> disable, flags;
        bool refused;
    };
    const Case cases[] = {
        {1000, std::nullopt, std::nullopt, false},
        {0, std::nullopt, std::nullopt, true},
        {0, "", std::nullopt, true},
        {0, "1", std::nullopt, false},
        {0, std::nullopt, "--disable-gpu", true},
        {0, std::nullopt, "--disable-gpu --no-sandbox", false},
    };
    for (const auto& c : cases) {
        const auto why = markdownWebViewRefusal(c.user, c.disable, c.flags);
        EXPECT_EQ(why.has_value(), c.refused)
            << c.user << " " << c.disable.value_or("-") << " " << c.flags.value_or("-");
        if (why) {
            EXPECT_NE(why->find("QTWEBENGINE_DISABLE_SANDBOX"), std::string::npos);
        }
    }
}

TEST(MarkdownWebViewLoader, aMissingModuleLeavesThePlainPageView)
{
    offscreenApplication();
    EXPECT_EQ(loadMarkdownWebViewModule(CORVANE_BINARY_DIR "/no-such-module.so"), nullptr);
    TerminalMarkdownPageView::setFactory([](QWidget*) -> TerminalMarkdownPageView* { return nullptr; });
    std::unique_ptr<TerminalMarkdownPageView> page(TerminalMarkdownPageView::make(nullptr));
    ASSERT_NE(page, nullptr);
    page->setHtml("<p>kept</p>");
    EXPECT_EQ(page->html(), "<p>kept</p>");
    TerminalMarkdownPageView::setFactory({});
}
