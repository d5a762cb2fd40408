/*
 * Shows a tab's preview docked beside a drag handle, or in a window of its own. The sidebar
 * follows the centre's change signal: rebuild() looks up the tab's document and swaps the panel
 * only when that document is a different one. installPreviewWindows() gives the centre its
 * callbacks for windows and the file dialog. The centre is handed an owning handle for each window
 * while the window keeps a bare pointer back, so a close can start on either side, and the window
 * reports it only when the centre did not start it.
 */
#include "app/ui/preview/TerminalPreviewSidebar.h"

#include "app/features/preview/TerminalPreviewLoader.h"
#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/preview/TerminalPreviewPanel.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace corvane::ui {

namespace {

QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

// Empty until setDetachedPreviewPalette() is called. A window reads it once, in its constructor,
// so a later change leaves open windows as they are.
std::optional<QPalette>& detachedPalette()
{
    static std::optional<QPalette> palette;
    return palette;
}

// The strip on the panel's left edge that resizes it.
class ResizeHandle final : public QWidget {
public:
    explicit ResizeHandle(TerminalPreviewSidebar& sidebar) : QWidget(&sidebar), sidebar_(sidebar)
    {
        setObjectName(QStringLiteral("terminal-preview-resize-handle"));
        setFixedWidth(TerminalPreviewSidebar::handleWidth);
        setCursor(Qt::SizeHorCursor);
        setToolTip(text("preview.resize"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.18f);
        painter.fillRect(rect(), fill);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Global coordinates, because the handle itself moves as the sidebar is resized; a local
        // position would shift under the pointer.
        start_ = event->globalPosition().x();
        dragging_ = false;
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!start_)
            return;
        const double translation = event->globalPosition().x() - *start_;
        // Moves under 10 pixels do not resize. Once past that, dragging_ switches the test off, so
        // the pointer can come back to its start. The full translation is passed on: a first step
        // of 12 to the left takes 410 to 422.
        if (!dragging_ && std::abs(translation) < TerminalPreviewSidebar::dragThreshold)
            return;
        dragging_ = true;
        sidebar_.dragChanged(translation);
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (dragging_)
            sidebar_.dragEnded();
        start_.reset();
        dragging_ = false;
    }

private:
    TerminalPreviewSidebar& sidebar_;
    std::optional<double> start_;
    bool dragging_ = false;
};

class DetachedPreviewWindow;

// The centre's handle of one window; letting it go lets the window go.
class PreviewWindowHandle final : public TerminalPreviewWindow {
public:
    explicit PreviewWindowHandle(QWidget* window) : window_(window) {}
    ~PreviewWindowHandle() override
    {
        // The pointer is null once Qt has destroyed the window. Deletion waits for the event loop,
        // because the handle may be let go while the window is still inside its own closeEvent().
        if (window_)
            window_->deleteLater();
    }
    void bringToFront() override
    {
        if (!window_)
            return;
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    void close() override;

private:
    QPointer<QWidget> window_;
};

class DetachedPreviewWindow final : public QWidget {
public:
    DetachedPreviewWindow(TerminalPreviewCenter& center, const std::shared_ptr<TerminalPreviewDocument>& document)
        : center_(center)
    {
        setObjectName(QStringLiteral("terminal-preview-window"));
        if (detachedPalette())
            setPalette(*detachedPalette());
        setWindowTitle(QString::fromStdString(document->displayTitle()));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new TerminalPreviewPanel(document, true, center, this));
        resize(660, 720);
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    PreviewWindowHandle* handle = nullptr;
    bool closingByCenter = false;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        // The handle is cleared before the centre hears of it, so a second close event reports
        // nothing.
        if (!closingByCenter && handle)
            center_.windowClosed(std::exchange(handle, nullptr));
    }

private:
    TerminalPreviewCenter& center_;
};

void PreviewWindowHandle::close()
{
    // The cast holds because installPreviewWindows() makes handles for this type only. The flag
    // must be set before close(), which runs closeEvent() at once.
    auto* window = static_cast<DetachedPreviewWindow*>(window_.data());
    if (!window)
        return;
    window->closingByCenter = true;
    window->close();
}

} // namespace

TerminalPreviewSidebar::TerminalPreviewSidebar(std::optional<Uuid> sourceID, TerminalPreviewCenter& center,
                                               QWidget* parent)
    : QWidget(parent), center_(center), sourceID_(sourceID)
{
    setObjectName(QStringLiteral("terminal-preview-sidebar"));
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    handle_ = new ResizeHandle(*this);
    row_->addWidget(handle_);
    changes_ = center_.changed.connect([this] { rebuild(); });
    rebuild();
}

void TerminalPreviewSidebar::setSourceID(std::optional<Uuid> sourceID)
{
    if (sourceID_ == sourceID)
        return;
    sourceID_ = sourceID;
    rebuild();
}

void TerminalPreviewSidebar::rebuild()
{
    auto document = sourceID_ ? center_.document(*sourceID_) : nullptr;
    // A detached document counts as none here, so the column empties while the window shows it.
    if (document && document->detached())
        document.reset();
    if (document != shown_) {
        if (panel_) {
            // rebuild() can run from a click in this very panel, by way of the centre's signal, so
            // the panel is hidden now and deleted later.
            panel_->hide();
            panel_->deleteLater();
            panel_ = nullptr;
        }
        shown_ = document;
        if (document) {
            panel_ = new TerminalPreviewPanel(document, false, center_, this);
            row_->addWidget(panel_, 1);
        }
    }
    setVisible(panel_ != nullptr);
    // At the initial width this is 5 + 410 = 415 with a panel, and 0 without one.
    setFixedWidth(panel_ ? handleWidth + static_cast<int>(std::lround(width_)) : 0);
}

void TerminalPreviewSidebar::dragChanged(double translation)
{
    // The width at the start of the drag is kept, since the translation counts from there and not
    // from the last move. From 410, -500 would give 910 and is held at 720; moving back to -100
    // gives 510 at once.
    if (!dragWidth_)
        dragWidth_ = width_;
    width_ = std::clamp(*dragWidth_ - translation, minimumWidth, maximumWidth);
    if (panel_)
        setFixedWidth(handleWidth + static_cast<int>(std::lround(width_)));
}

void TerminalPreviewSidebar::dragEnded() { dragWidth_.reset(); }

void setDetachedPreviewPalette(const QPalette& palette) { detachedPalette() = palette; }

QStringList previewFileFilters()
{
    const auto patterns = [](const std::set<std::string, std::less<>>& extensions) {
        QStringList out;
        for (const auto& extension : extensions)
            out << QStringLiteral("*.") + QString::fromStdString(extension);
        return out.join(QLatin1Char(' '));
    };
    const QString markdown = patterns(TerminalPreviewLoader::markdownExtensions());
    const QString images = patterns(TerminalPreviewLoader::imageExtensions());
    // Everything the preview opens comes first: the dialog shows that filter when it opens.
    return {text("preview.filter.all") + " (" + markdown + " " + images + ")",
            text("preview.filter.markdown") + " (" + markdown + ")",
            text("preview.filter.images") + " (" + images + ")"};
}

void installPreviewWindows(TerminalPreviewCenter& center)
{
    center.makeWindow =
        [](TerminalPreviewCenter& owner,
           const std::shared_ptr<TerminalPreviewDocument>& document) -> std::unique_ptr<TerminalPreviewWindow> {
        // The window comes first, as the handle needs it; then it gets the bare pointer that
        // closeEvent() passes to the centre. It stays hidden until bringToFront().
        auto* window = new DetachedPreviewWindow(owner, document);
        auto handle = std::make_unique<PreviewWindowHandle>(window);
        window->handle = handle.get();
        return handle;
    };
    center.chooseFileDialog = [](std::optional<std::string> folder,
                                 std::function<void(std::optional<std::string>)> completion) {
        auto* dialog = new QFileDialog(nullptr, text("preview.open"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setLabelText(QFileDialog::Accept, text("preview.open"));
        if (folder && QFileInfo(QString::fromStdString(*folder)).isDir())
            dialog->setDirectory(QString::fromStdString(*folder));
        dialog->setNameFilters(previewFileFilters());
        // Both signals share one completion, emptied before it is called, so it runs at most once:
        // with the path when a file is chosen, with nullopt on cancel.
        auto shared = std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(completion));
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [shared](const QString& file) {
            if (auto done = std::exchange(*shared, nullptr))
                done(file.toStdString());
        });
        QObject::connect(dialog, &QFileDialog::rejected, dialog, [shared] {
            if (auto done = std::exchange(*shared, nullptr))
                done(std::nullopt);
        });
        // Returns at once; the answer arrives later through the signals.
        dialog->open();
    };
}

} // namespace corvane::ui
