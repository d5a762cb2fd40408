/*
 * Shows preview HTML in a web view straight from memory. showPage stores the bytes in a hash under
 * a new key and loads a URL made of the private scheme and that key; the scheme handler then
 * answers the request from the hash. The profile, its handler and the hash are shared by the views
 * of the process, so a view takes out its own entry when it replaces its page or is destroyed.
 * Navigations pass through decide, fetches through the interceptor. registerMarkdownPageScheme has
 * to run before the shared profile is first made.
 */
#include "app/ui/preview/web/TerminalMarkdownWebView.h"

#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHash>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace corvane::ui {

namespace {

// Serves the pages of the preview views from memory, by key.
class PageSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        // The path is the key: for corvane-preview:page-3 it is "page-3", and a fragment such as
        // #top is not part of it.
        const auto it = pages.constFind(job->requestUrl().path());
        if (it == pages.constEnd()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The reply is read after this function returns, so the buffer belongs to the job and goes
        // away with it. It shares the byte array's data, so removing the hash entry meanwhile does
        // not disturb a running reply.
        auto* body = new QBuffer(job);
        body->setData(*it);
        body->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("text/html;charset=utf-8"), body);
    }
    QHash<QString, QByteArray> pages;
};

// A second fence behind the page's content security policy: nothing but the page itself and
// its data: images is fetched.
class LocalOnlyInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        // QUrl keeps schemes in lower case, so exact comparison is enough.
        const QString scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String(TerminalMarkdownWebPage::scheme) && scheme != QLatin1String("data"))
            info.block(true);
    }
};

struct PreviewProfile {
    QWebEngineProfile* profile = nullptr;
    PageSchemeHandler* pages = nullptr;
};

// One private profile for every preview: off the record, so no cookies, caches or storage
// outlive the process.
PreviewProfile& previewProfile()
{
    // Made on first use and owned by qApp, so the application object must exist by then and must
    // outlive the views, whose destructor reaches the handler through this struct.
    static PreviewProfile shared = [] {
        PreviewProfile made;
        made.profile = new QWebEngineProfile(qApp);
        made.profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        made.profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        made.pages = new PageSchemeHandler(made.profile);
        made.profile->installUrlSchemeHandler(TerminalMarkdownWebPage::scheme, made.pages);
        made.profile->setUrlRequestInterceptor(new LocalOnlyInterceptor(made.profile));
        return made;
    }();
    return shared;
}

} // namespace

void registerMarkdownPageScheme()
{
    QWebEngineUrlScheme page(TerminalMarkdownWebPage::scheme);
    // Path syntax has no host part: all that follows the colon is path, which the key lookup
    // relies on.
    page.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    page.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(page);
}

TerminalMarkdownWebPage::TerminalMarkdownWebPage(QObject* parent) : QWebEnginePage(previewProfile().profile, parent)
{
    auto* s = settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadImages, true);
}

std::function<void(const QUrl&)>& TerminalMarkdownWebPage::openExternal()
{
    static std::function<void(const QUrl&)> opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return opener;
}

bool TerminalMarkdownWebPage::decide(const QUrl& url, NavigationType type)
{
    const QString scheme = url.scheme();
    // A clicked link is refused here in every case, even one in the private scheme; http, https
    // and mailto links are handed to the opener first, unless it is empty.
    if (type == NavigationTypeLinkClicked) {
        const QString lower = scheme.toLower();
        if (!url.isEmpty() && (lower == "https" || lower == "http" || lower == "mailto") && openExternal())
            openExternal()(url);
        return false;
    }
    // The load started by showPage comes through here and has to pass.
    return !url.isEmpty() && scheme == QLatin1String(TerminalMarkdownWebPage::scheme);
}

bool TerminalMarkdownWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool)
{
    return decide(url, type);
}

TerminalMarkdownWebView::TerminalMarkdownWebView(QWidget* parent) : TerminalMarkdownPageView(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(this);
    view_->setPage(new TerminalMarkdownWebPage(view_));
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    row->addWidget(view_);
}

TerminalMarkdownWebView::~TerminalMarkdownWebView()
{
    if (!pageKey_.isEmpty())
        previewProfile().pages->pages.remove(pageKey_);
}

void TerminalMarkdownWebView::showPage(const std::string& html)
{
    // One counter for all views, so two views never share a key; the first page gets "page-1".
    static quint64 next = 0;
    auto& pages = previewProfile().pages->pages;
    if (!pageKey_.isEmpty())
        pages.remove(pageKey_);
    pageKey_ = QStringLiteral("page-%1").arg(++next);
    // Stored before the load starts, since the handler fails a key it cannot find.
    pages.insert(pageKey_, QByteArray::fromStdString(html));
    view_->load(QUrl(QString::fromLatin1(TerminalMarkdownWebPage::scheme) + ":" + pageKey_));
}

} // namespace corvane::ui
