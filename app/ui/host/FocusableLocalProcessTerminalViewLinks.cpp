// Link activation of the tab's view: what a clicked link or Ctrl-clicked word opens, the
// download of linked web images into the preview, and the small notice that says what happened.

#include "app/ui/host/FocusableLocalProcessTerminalView.h"

#include "Vorlith/view/TerminalViewLinks.h"
#include "app/features/preview/TerminalPreviewLoader.h"
#include "app/features/preview/links/TerminalLinkImageDownloader.h"
#include "app/model/L10n.h"
#include "app/ui/preview/FileManagerReveal.h"
#include "common/Log.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>

namespace corvane::ui {

namespace {

QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

// Turns a link's URL into the plain path handed to previewing and revealing. Trailing slashes go,
// so a folder link "/tmp/dir/" becomes "/tmp/dir"; the size check stops at one character, so the
// root "/" stays "/" rather than becoming empty.
std::string localPath(const Url& url)
{
    std::string path = url.toLocalFile();
    while (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    return path;
}

QUrl qtUrl(const Url& url) { return QUrl(QString::fromStdString(url.toString())); }

} // namespace

// Both ways in, a link activated in the terminal and a Ctrl-clicked word, resolve here, so they
// share one set of rules. When no linkContext callback is set, a default-constructed context is
// used. The home directory and file lookup are passed in as arguments.
TerminalLinkResolver::Result FocusableLocalProcessTerminalView::resolveLink(const std::string& link) const
{
    const TerminalLinkContext context = linkContext ? linkContext() : TerminalLinkContext{};
    return TerminalLinkResolver::resolve(link, context, TerminalLinkResolver::defaultHomeDirectory(),
                                         TerminalLinkResolver::defaultFileInfo);
}

// The openURL callback, when set, replaces the desktop's handler entirely; the two are never both
// called.
void FocusableLocalProcessTerminalView::openWithDesktop(const QUrl& url) const
{
    if (openURL)
        openURL(url);
    else
        QDesktopServices::openUrl(url);
}

void FocusableLocalProcessTerminalView::openLocalItem(const TerminalLinkTarget& target)
{
    const std::string path = localPath(target.url);
    // Reveal targets return before the preview test, so a file that could be previewed is still
    // only shown in its folder.
    if (target.kind == TerminalLinkTarget::Kind::revealInFinder) {
        if (revealItem)
            revealItem(path);
        else
            revealInFileManager(path);
        showLinkNotice(text("terminal.link.revealed_in_finder"));
        return;
    }
    // Previewing needs both a kind the loader recognises and a callback to receive the path. If
    // either is missing, the desktop gets the target's original URL, not the trimmed path.
    if (TerminalPreviewLoader::previewKind(path) && onPreviewFile)
        onPreviewFile(path);
    else
        openWithDesktop(qtUrl(target.url));
}

void FocusableLocalProcessTerminalView::openRequestedLink(const std::string& link)
{
    // Set before resolving, so the request is recorded even when the link turns out to be
    // unusable.
    didRequestOpenLinkDuringMouseUp_ = true;
    const auto result = resolveLink(link);
    if (const auto* failure = std::get_if<TerminalLinkResolutionFailure>(&result)) {
        // An explicit link request that fails is answered with a beep and a notice. A Ctrl-clicked
        // word that fails is dropped without either, since ordinary words are not meant as links.
        QApplication::beep();
        using Kind = TerminalLinkResolutionFailure::Kind;
        switch (failure->kind) {
        case Kind::remotePath: showLinkNotice(text("terminal.link.remote_path")); break;
        case Kind::notFound:
            showLinkNotice(QString::fromStdString(L10n::format("terminal.link.not_found", {failure->text})));
            break;
        case Kind::invalid: showLinkNotice(text("terminal.link.invalid")); break;
        }
        return;
    }
    // Failures have returned by now; std::get would throw if the result held anything but a
    // target.
    const auto& target = std::get<TerminalLinkTarget>(result);
    using Kind = TerminalLinkTarget::Kind;
    switch (target.kind) {
    case Kind::webPage:
    case Kind::otherScheme: openWithDesktop(qtUrl(target.url)); break;
    case Kind::webImage: openWebImageLink(qtUrl(target.url)); break;
    case Kind::localItem:
    case Kind::revealInFinder: openLocalItem(target); break;
    }
}

void FocusableLocalProcessTerminalView::openWebImageLink(const QUrl& url)
{
    // An unset callback counts as yes: only a callback that returns false sends the image straight
    // to the desktop.
    if (shouldOpenWebImagesInViewer && !shouldOpenWebImagesInViewer()) {
        openWithDesktop(url);
        return;
    }
    showLinkNotice(text("terminal.link.downloading_image"));
    // The download outlives the click; the view may be gone when it ends.
    QPointer<FocusableLocalProcessTerminalView> view(this);
    // The address is parsed again from its fully encoded form, so spaces and non-ASCII characters
    // reach the downloader as percent escapes. An address that does not parse goes to the desktop
    // instead.
    const auto address = Url::parse(url.toString(QUrl::FullyEncoded).toStdString());
    if (!address) {
        openWithDesktop(url);
        return;
    }
    // The callback captures the guarded pointer and a copy of the URL, not this, so each branch
    // has to test view before using it.
    TerminalLinkImageDownloader::start(*address, [view, url](TerminalLinkImageDownloader::Result result) {
        if (const auto* error = std::get_if<TerminalLinkImageDownloadError>(&result)) {
            systemLog("Corvane image link download failed host=" + url.host().toStdString()
                      + " path=" + url.path().toStdString() + " error=" + error->description());
            // A failed download still opens the image's address. With the view gone there is no
            // openURL callback or notice to use, so the desktop is called directly.
            if (view) {
                view->openWithDesktop(url);
                view->showLinkNotice(text("terminal.link.image_fallback_browser"));
            } else {
                QDesktopServices::openUrl(url);
            }
            return;
        }
        const std::string& file = std::get<std::string>(result);
        if (view) {
            // Removes the downloading notice without a fade, since the preview or the desktop now
            // takes over.
            view->hideLinkNotice(false);
            if (view->onPreviewFile) {
                view->onPreviewFile(file);
                return;
            }
            view->openWithDesktop(QUrl::fromLocalFile(QString::fromStdString(file)));
            return;
        }
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file)));
    });
}

void FocusableLocalProcessTerminalView::openCommandClickedWord(QPointF position)
{
    // An empty grid has no cell to look up, so it ends the click before any position is
    // translated.
    const auto grid = dimensions();
    if (grid.cols < 1 || grid.rows < 1)
        return;
    // The cell under the pointer, its row counted from the top of what is shown.
    const auto cell = links().cellAt(position);
    // cellAt can count rows from beyond the visible area, so the row at y = 0 is subtracted. If
    // the top line is row 120 and the click lands on row 125, the visible row is 5.
    const auto top = links().cellAt(QPointF(position.x(), 0));
    const int64_t row = cell.row - top.row;
    if (position.x() < 0 || position.y() < 0 || position.x() >= width() || position.y() >= height() || row < 0
        || row >= grid.rows || cell.col < 0 || cell.col >= grid.cols)
        return;
    const auto snapshot = contentSnapshot(0, true, vorlith::Terminal::BufferKind::active);
    // The snapshot may hold fewer rows than the grid, so the row is checked against it as well
    // before indexing.
    if (!snapshot || row >= static_cast<int64_t>(snapshot->rows.size()))
        return;
    // One character per cell; the right half of a wide character and empty cells end words.
    std::vector<std::string> characters;
    // Every cell adds exactly one entry, which keeps the clicked column usable as an index. An "a"
    // followed by a double-width character gives three entries: "a", the character and a NUL for
    // its right half.
    for (const auto& c : snapshot->rows[static_cast<std::size_t>(row)].cells) {
        if (c.width <= 0 || c.text.empty() || c.text == std::string(1, '\0'))
            characters.emplace_back(1, '\0');
        else
            characters.push_back(c.text);
    }
    const auto word = TerminalLinkWordExtractor::word(characters, static_cast<std::size_t>(cell.col));
    if (!word)
        return;
    const auto result = resolveLink(*word);
    const auto* target = std::get_if<TerminalLinkTarget>(&result);
    if (!target)
        return; // silently
    // Only local targets are acted on; a word that resolves to a web address does nothing here.
    if (target->kind == TerminalLinkTarget::Kind::localItem || target->kind == TerminalLinkTarget::Kind::revealInFinder)
        openLocalItem(*target);
}

void FocusableLocalProcessTerminalView::showLinkNotice(const QString& message)
{
    // At most one notice is current: the old one and its timer go before the new one is built.
    hideLinkNotice(false);
    auto* container = new QWidget(this);
    container->setObjectName(QStringLiteral("terminal-link-notice"));
    // Clicks pass through the notice to the terminal beneath it.
    container->setAttribute(Qt::WA_TransparentForMouseEvents);
    container->setAttribute(Qt::WA_StyledBackground);
    container->setStyleSheet(
        QStringLiteral("#terminal-link-notice { background: rgba(0, 0, 0, 0.78); border-radius: 6px; }"));
    auto* label = new QLabel(container);
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // Measured after the smaller font is set, otherwise the width would belong to the wrong font.
    const int fitting = label->fontMetrics().horizontalAdvance(message);
    // The notice fits its text plus 10 pixels on each side, up to a limit that never falls below
    // 120. In a view 400 wide the limit is 372, so text measuring 500 is elided in the middle to
    // 352.
    const int noticeWidth = std::min(std::max(width() - 28, 120), fitting + 20);
    label->setText(label->fontMetrics().elidedText(message, Qt::ElideMiddle, noticeWidth - 20));
    label->setToolTip(message);
    const int labelHeight = label->sizeHint().height();
    const int noticeHeight = labelHeight + 10;
    label->setGeometry(10, 5, noticeWidth - 20, labelHeight);
    // Without a recorded mouse release the notice is placed relative to the view's centre.
    const QPointF anchor = lastMouseUpLocation_.value_or(QPointF(width() / 2.0, height() / 2.0));
    // Below the pointer (the view's y grows downwards), kept inside the view.
    const double x = anchor.x() - noticeWidth / 2.0;
    const double y = anchor.y() + linkNoticeOffset;
    // The right-hand limit is itself kept at or above the offset. In a view narrower than the
    // notice, the left edge therefore stays visible and the right edge is cut off.
    const double clampedX = std::min(std::max<double>(width() - noticeWidth - linkNoticeOffset, linkNoticeOffset),
                                     std::max<double>(x, linkNoticeOffset));
    // In a view 300 high, a 26-pixel notice wanted at y = 290 moves up to 274.
    const double clampedY = std::min(std::max<double>(height() - noticeHeight, 0), std::max(y, 0.0));
    container->setGeometry(static_cast<int>(clampedX), static_cast<int>(clampedY), noticeWidth, noticeHeight);
    container->show();
    container->raise();
    linkNoticeView_ = container;
    // The timer is a child of the notice and is deleted with it, so hideLinkNotice must drop its
    // pointer first.
    linkNoticeTimer_ = new QTimer(container);
    linkNoticeTimer_->setSingleShot(true);
    connect(linkNoticeTimer_, &QTimer::timeout, this, [this] { hideLinkNotice(true); });
    linkNoticeTimer_->start(linkNoticeMilliseconds);
}

void FocusableLocalProcessTerminalView::hideLinkNotice(bool animated)
{
    if (linkNoticeTimer_) {
        linkNoticeTimer_->stop();
        linkNoticeTimer_ = nullptr;
    }
    // The member is cleared before any fade starts, so a notice shown meanwhile is tracked
    // separately and the fading one is left to finish.
    QWidget* notice = std::exchange(linkNoticeView_, nullptr);
    if (!notice)
        return;
    if (!animated) {
        // Hidden at once because deleteLater only takes effect when control returns to the event
        // loop.
        notice->hide();
        notice->deleteLater();
        return;
    }
    auto* opacity = new QGraphicsOpacityEffect(notice);
    notice->setGraphicsEffect(opacity);
    auto* fade = new QPropertyAnimation(opacity, "opacity", notice);
    fade->setDuration(linkNoticeFadeMilliseconds);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // The end of the fade deletes the notice, and with it the effect and anything else it owns.
    connect(fade, &QPropertyAnimation::finished, notice, &QObject::deleteLater);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace corvane::ui
