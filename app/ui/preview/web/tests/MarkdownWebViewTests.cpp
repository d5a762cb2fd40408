/*
 * Checks the preview's web view at two levels: the navigation rule alone, over a table of URLs,
 * and real pages loaded in an offscreen application. The fixture replaces the process-wide link
 * opener with one that records URLs, so no test opens anything on the desktop. Loads and script
 * results arrive asynchronously, so the tests set flags from signals or callbacks and wait on them
 * before checking.
 */
#include "app/features/preview/TerminalMarkdownRenderer.h"
#include "app/features/preview/TerminalPreviewLoader.h"
#include "app/features/preview/tests/LoopbackHttpServer.h"
#include "app/ui/preview/web/TerminalMarkdownWebView.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "common/tests/TemporaryHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QVariant>
#include <QWebEngineScript>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <fstream>

#include <unistd.h>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;
using Type = QWebEnginePage::NavigationType;

namespace {

QApplication& application()
{
    // Chromium's sandbox refuses to start as root; only this test program turns it off. The
    // pages' scheme is known before the application object exists.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The comma expression registers the scheme and yields true; being static, it runs once
    // however many fixtures ask for the application.
    static const bool registered = (registerMarkdownPageScheme(), true);
    (void)registered;
    return offscreenApplication();
}

class MarkdownWebView : public ::testing::Test {
protected:
    MarkdownWebView()
    {
        // The opener is shared by the whole process and this lambda holds the fixture's address,
        // so the destructor has to replace it.
        TerminalMarkdownWebPage::openExternal() = [this](const QUrl& url) { opened.push_back(url); };
    }
    ~MarkdownWebView() override
    {
        // Left as a no-op rather than the desktop opener, so a late click after a test still opens
        // nothing.
        TerminalMarkdownWebPage::openExternal() = [](const QUrl&) {};
    }
    // Members are initialised before the constructor body runs, so the application exists by the
    // time the opener is set.
    QApplication& app = application();
    std::vector<QUrl> opened;
};

} // namespace

TEST_F(MarkdownWebView, onlyThePageItselfLoadsAndClickedWebLinksGoToTheDesktop)
{
    // Each row gives the URL, the kind of navigation, the expected answer and whether the opener
    // is called. The upper-case rows pass because schemes are compared in lower case; the clicked
    // private-scheme link is refused although the same scheme passes when typed or reloaded.
    const struct {
        const char* url;
        Type type;
        bool allowed;
        bool opensExternally;
    } cases[] = {
        {"https://example.com/a", Type::NavigationTypeLinkClicked, false, true},
        {"HTTP://example.com", Type::NavigationTypeLinkClicked, false, true},
        {"mailto:me@example.com", Type::NavigationTypeLinkClicked, false, true},
        {"file:///etc/passwd", Type::NavigationTypeLinkClicked, false, false},
        {"ftp://example.com", Type::NavigationTypeLinkClicked, false, false},
        {"page#anchor", Type::NavigationTypeLinkClicked, false, false},
        {"corvane-preview:page-1#top", Type::NavigationTypeLinkClicked, false, false},
        {"", Type::NavigationTypeLinkClicked, false, false},
        {"corvane-preview:page-1", Type::NavigationTypeTyped, true, false},
        {"corvane-preview:page-1", Type::NavigationTypeReload, true, false},
        {"CORVANE-PREVIEW:page-1", Type::NavigationTypeOther, true, false},
        {"https://example.com", Type::NavigationTypeTyped, false, false},
        {"data:text/html,hi", Type::NavigationTypeOther, false, false},
        {"about:blank", Type::NavigationTypeFormSubmitted, false, false},
        {"", Type::NavigationTypeTyped, false, false},
    };
    for (const auto& c : cases) {
        // Cleared per row, so the expected size of 1 or 0 speaks of this row alone.
        opened.clear();
        EXPECT_EQ(TerminalMarkdownWebPage::decide(QUrl(c.url), c.type), c.allowed) << c.url;
        EXPECT_EQ(opened.size(), c.opensExternally ? 1u : 0u) << c.url;
    }
}

TEST_F(MarkdownWebView, scriptsNeverRunRemoteImagesNeverLoadAndAnUnchangedPageStays)
{
    LoopbackHttpServer server;
    server.route("/tracker.png", {.body = "x"});
    TerminalMarkdownWebView view;
    view.resize(600, 400);
    view.show();
    // Counts started loads: the first setHtml makes it 1, the repeat with the same HTML adds none,
    // and the changed page makes it 2.
    int loads = 0;
    QObject::connect(view.webView(), &QWebEngineView::loadStarted, [&] { ++loads; });
    bool finished = false;
    QObject::connect(view.webView(), &QWebEngineView::loadFinished, [&](bool ok) { finished = ok; });

    // Raw HTML cannot get in through Markdown, so the page here is written by hand.
    const std::string page = TerminalMarkdownRenderer::page("<p>body</p><script>document.title = 'ran';</script>"
                                                            "<img src=\""
                                                            + server.url("/tracker.png")
                                                            + "\">"
                                                              "<title>kept</title>");
    view.setHtml(page);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    // The script would have set the title to 'ran'.
    EXPECT_EQ(view.webView()->title(), "kept");
    EXPECT_TRUE(view.webView()->url().scheme() == TerminalMarkdownWebPage::scheme);
    // The image points at this loopback server, so an empty request list shows that it was not
    // fetched.
    EXPECT_TRUE(server.requests().empty());

    view.setHtml(page);
    EXPECT_EQ(view.loadCount(), 1);
    // Reset before the next setHtml; left true from the first load, it would end the wait at once.
    finished = false;
    view.setHtml(TerminalMarkdownRenderer::page("<h1>changed</h1>"));
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_EQ(loads, 2);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(MarkdownWebView, aMarkdownFileShowsItsTableAndTheImageBesideIt)
{
    TemporaryHome home;
    QImage picture(64, 40, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString((home.root() / "pic.png").string())));
    const auto notes = home.root() / "notes.md";
    // The table gives two rows, the header and one data row, as the dashed line is only syntax.
    // The second image path leaves the folder of the notes file.
    std::ofstream(notes) << "# Notes\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n![beside](pic.png) ![outside](../pic.png)\n";
    const auto content = TerminalPreviewLoader::load(notes.string(), {});
    ASSERT_TRUE(content.html.has_value());

    TerminalMarkdownWebView view;
    view.resize(600, 400);
    view.show();
    bool finished = false;
    QObject::connect(view.webView(), &QWebEngineView::loadFinished, [&](bool ok) { finished = ok; });
    view.setHtml(*content.html);
    ASSERT_TRUE(waitFor([&] { return finished; }));

    // The page's own scripts are off; the test reads the page from the application's world.
    QString answer;
    // The result comes through a callback, so the four values are joined into one string, and an
    // empty string means it has not arrived. "2 1 64x40 true" reads as two table rows, one image,
    // that image's natural size, and the text 'outside' present in the body.
    view.webView()->page()->runJavaScript(
        "[document.querySelectorAll('table tr').length, document.images.length,"
        " document.images.length ? document.images[0].naturalWidth + 'x' + document.images[0].naturalHeight : '',"
        " document.body.innerText.includes('outside')].join(' ')",
        QWebEngineScript::ApplicationWorld, [&](const QVariant& value) { answer = value.toString(); });
    ASSERT_TRUE(waitFor([&] { return !answer.isEmpty(); }));
    // One embedded image of the file's size; the one outside the folder is only its placeholder.
    EXPECT_EQ(answer.toStdString(), "2 1 64x40 true");
}
