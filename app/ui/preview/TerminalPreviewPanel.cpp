/*
 * Shows one preview document: a header, its source and path, a toolbar and a stack of content
 * pages. The controls call the document or the preview center and do not alter the content
 * themselves; the document's changed signal leads to refresh(), which reads the state anew and
 * sets buttons, message and page from it. One of four pages is in front: blank, raw text, rendered
 * Markdown or image. The image is sized from the document's fit and zoom and from the room in the
 * scroll area, so a resize of the panel lays it out again.
 */
#include "app/ui/preview/TerminalPreviewPanel.h"

#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/inspector/CommandBlockCard.h"
#include "app/ui/preview/TerminalMarkdownPageView.h"
#include "app/ui/preview/TerminalPreviewQtPasteboard.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

namespace {

QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

QLabel* secondaryLabel(QWidget* parent, double factor)
{
    auto* label = new QLabel(parent);
    label->setFont(scaledFont(parent->font(), factor));
    // A grey that reads on light and dark panels alike, whatever the skin turns to.
    label->setStyleSheet(QStringLiteral("color: rgba(140, 140, 150, 0.95);"));
    return label;
}

} // namespace

TerminalPreviewImageView::TerminalPreviewImageView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("terminal-preview-image-canvas"));
}

// With fit the smaller of the two ratios wins, capped at 1 so that small images are not enlarged.
// An 800 by 600 image in a room of 400 by 400 gives 0.5 and 0.67, hence 0.5; one of 100 by 100
// stays at 1. Without fit the room plays no part.
double TerminalPreviewImageView::scaleFor(QSize image, QSize room, bool fit, double zoom)
{
    if (!fit)
        return zoom;
    // Keeps a missing image from dividing by zero, and a room without area from shrinking the
    // image to nothing.
    if (image.isEmpty() || room.isEmpty())
        return 1;
    return std::min(
        {static_cast<double>(room.width()) / image.width(), static_cast<double>(room.height()) / image.height(), 1.0});
}

void TerminalPreviewImageView::show(const QImage& image, bool fit, double zoom, QSize room)
{
    image_ = image;
    scale_ = scaleFor(image.size(), room, fit, zoom);
    // The cast rounds down, so a fitted image does not come out a pixel larger than its room and
    // bring up scroll bars.
    const QSize drawn(static_cast<int>(image.width() * scale_), static_cast<int>(image.height() * scale_));
    // Never smaller than the room, so paintEvent can centre the image: 100 by 100 in a room of 400
    // by 300 is drawn at 150, 100. A larger image makes the view outgrow the room, and the scroll
    // area scrolls it.
    setFixedSize(drawn.expandedTo(room));
    update();
}

void TerminalPreviewImageView::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF drawn(image_.width() * scale_, image_.height() * scale_);
    const QRectF frame(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn);
    painter.drawImage(frame, image_);
}

// The document must not be null, as it is read right here. The center is kept by reference and has
// to outlive the panel. Whether the panel offers docking or detaching is settled now for its whole
// life.
TerminalPreviewPanel::TerminalPreviewPanel(std::shared_ptr<TerminalPreviewDocument> document, bool isDetachedWindow,
                                           TerminalPreviewCenter& center, QWidget* parent)
    : QWidget(parent), document_(std::move(document)), isDetachedWindow_(isDetachedWindow), center_(center)
{
    setObjectName(QStringLiteral("terminal-preview-panel"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: icon, title, copy, detach or dock, close.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 8, 6);
    header->setSpacing(6);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("terminal-preview-icon"));
    header->addWidget(icon_);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("terminal-preview-title"));
    title_->setFont(scaledFont(font(), 1.08, QFont::DemiBold));
    // The label's size hint is ignored, so a long title does not widen the panel; it is shortened
    // to the width the layout leaves.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(title_, 1);
    auto* copy = makeButton("terminal-preview-copy", "doc.on.doc", "preview.copy");
    connect(copy, &QToolButton::clicked, this, [this] {
        TerminalPreviewQtPasteboard pasteboard;
        document_->copy(pasteboard);
    });
    header->addWidget(copy);
    if (isDetachedWindow_) {
        auto* dock = makeButton("terminal-preview-dock", "sidebar.right", "preview.dock");
        connect(dock, &QToolButton::clicked, this, [this] { center_.attach(document_); });
        header->addWidget(dock);
    } else {
        auto* detach = makeButton("terminal-preview-detach", "arrow.up.forward.square", "preview.detach");
        connect(detach, &QToolButton::clicked, this, [this] { center_.detach(document_); });
        header->addWidget(detach);
    }
    auto* close = makeButton("terminal-preview-close", "xmark", "preview.close");
    connect(close, &QToolButton::clicked, this, [this] {
        // The panel may go with the preview: after its click is over.
        const auto id = document_->sourceID;
        auto* center = &center_;
        // Being the context, the panel takes the queued call with it if it is destroyed first. The
        // closure holds just the center and the id, so it reads nothing of the panel while close()
        // may be removing it.
        QMetaObject::invokeMethod(
            this, [center, id] { center->close(id); }, Qt::QueuedConnection);
    });
    header->addWidget(close);
    column->addLayout(header);

    // The source tab and the path.
    auto* titleBlock = new QVBoxLayout;
    titleBlock->setContentsMargins(12, 0, 12, 8);
    titleBlock->setSpacing(2);
    source_ = secondaryLabel(this, 0.92);
    source_->setObjectName(QStringLiteral("terminal-preview-source"));
    // The source title and the path are read once here; refresh() does not set them again.
    source_->setText(QString::fromStdString(document_->sourceTitle));
    titleBlock->addWidget(source_);
    path_ = secondaryLabel(this, 0.85);
    path_->setObjectName(QStringLiteral("terminal-preview-path"));
    path_->setWordWrap(true);
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A document without a path is labelled as a selection.
    path_->setText(document_->path ? QString::fromStdString(*document_->path) : text("preview.selection"));
    // Room for two lines: a line spacing of 16 gives 34. The rest of a longer path is not visible.
    path_->setMaximumHeight(path_->fontMetrics().lineSpacing() * 2 + 2);
    titleBlock->addWidget(path_);
    column->addLayout(titleBlock);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 0.35);"));
    column->addWidget(divider);

    // Toolbar: refresh, the controls of the content's kind, progress.
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(8, 4, 8, 4);
    toolbar->setSpacing(4);
    auto* refreshButton = makeButton("terminal-preview-refresh", "arrow.clockwise", "preview.refresh");
    connect(refreshButton, &QToolButton::clicked, this, [this] { document_->reload(); });
    toolbar->addWidget(refreshButton);
    raw_ = new QToolButton(this);
    raw_->setObjectName(QStringLiteral("terminal-preview-raw-toggle"));
    raw_->setText(text("preview.raw"));
    raw_->setCheckable(true);
    raw_->setAutoRaise(true);
    // toggled also fires when code changes the check state, which is why refresh() blocks the
    // button's signals.
    connect(raw_, &QToolButton::toggled, this, [this](bool on) { document_->setRaw(on); });
    toolbar->addWidget(raw_);
    loadRemote_ = new QToolButton(this);
    loadRemote_->setObjectName(QStringLiteral("terminal-preview-load-remote"));
    loadRemote_->setText(text("preview.load_remote"));
    loadRemote_->setFont(scaledFont(font(), 0.92));
    loadRemote_->setAutoRaise(true);
    connect(loadRemote_, &QToolButton::clicked, this, [this] { document_->loadRemoteImages(); });
    toolbar->addWidget(loadRemote_);
    zoomOut_ = makeButton("terminal-preview-zoom-out", "minus.magnifyingglass", "preview.zoom_out");
    connect(zoomOut_, &QToolButton::clicked, this, [this] { zoomOut(); });
    toolbar->addWidget(zoomOut_);
    fit_ = new QToolButton(this);
    fit_->setObjectName(QStringLiteral("terminal-preview-fit"));
    fit_->setText(text("preview.fit"));
    fit_->setAutoRaise(true);
    connect(fit_, &QToolButton::clicked, this, [this] { fitImage(); });
    toolbar->addWidget(fit_);
    zoomIn_ = makeButton("terminal-preview-zoom-in", "plus.magnifyingglass", "preview.zoom_in");
    connect(zoomIn_, &QToolButton::clicked, this, [this] { zoomIn(); });
    toolbar->addWidget(zoomIn_);
    toolbar->addStretch(1);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("terminal-preview-progress"));
    // An empty range makes Qt show a busy bar without a percentage, as no amount of progress is
    // known here.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(48, 6);
    toolbar->addWidget(progress_);
    column->addLayout(toolbar);

    message_ = secondaryLabel(this, 0.92);
    message_->setObjectName(QStringLiteral("terminal-preview-message"));
    message_->setContentsMargins(12, 0, 12, 4);
    message_->setWordWrap(true);
    column->addWidget(message_);

    // Content: nothing, the raw text, the page or the image.
    content_ = new QStackedWidget(this);
    empty_ = new QWidget(content_);
    content_->addWidget(empty_);
    rawText_ = new QPlainTextEdit(content_);
    rawText_->setObjectName(QStringLiteral("terminal-preview-raw"));
    rawText_->setReadOnly(true);
    rawText_->setLineWrapMode(QPlainTextEdit::NoWrap);
    rawText_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    rawText_->document()->setDocumentMargin(16);
    rawText_->setFrameShape(QFrame::NoFrame);
    content_->addWidget(rawText_);
    // This may be the plain view that stays blank; the panel treats both alike.
    page_ = TerminalMarkdownPageView::make(content_);
    content_->addWidget(page_);
    imageArea_ = new QScrollArea(content_);
    imageArea_->setObjectName(QStringLiteral("terminal-preview-image"));
    imageArea_->setFrameShape(QFrame::NoFrame);
    imageArea_->setAlignment(Qt::AlignCenter);
    image_ = new TerminalPreviewImageView;
    // The scroll area takes ownership. It is not told to resize its widget, so the fixed size set
    // by the image view decides when scroll bars appear.
    imageArea_->setWidget(image_);
    content_->addWidget(imageArea_);
    column->addWidget(content_, 1);

    // The signal covers later changes, and the call after it fills the panel with the state the
    // document already has.
    changes_ = document_->changed.connect([this] { refresh(); });
    refresh();
}

// helpKey is a localization key and not the text itself; the object name is what button() searches
// for.
QToolButton* TerminalPreviewPanel::makeButton(const char* objectName, const char* symbol, const char* helpKey)
{
    auto* button = makeSymbolButton(QString::fromLatin1(symbol), text(helpKey), 26, 24, this);
    button->setObjectName(QString::fromLatin1(objectName));
    return button;
}

// Null when this panel has no such button, as with the dock button in a panel that is not a
// detached window.
QToolButton* TerminalPreviewPanel::button(const char* objectName) const
{
    return findChild<QToolButton*>(QString::fromLatin1(objectName));
}

QWidget* TerminalPreviewPanel::contentView() const { return content_->currentWidget(); }

// Sets the panel from the document's present state and may be run at any time after construction.
// Markdown takes precedence: content that has both Markdown and image data gets the Markdown
// controls. With no content yet, the icon is the photo symbol.
void TerminalPreviewPanel::refresh()
{
    const auto& content = document_->content();
    const bool markdown = content && content->markdown;
    const bool image = !markdown && content && content->imageData;
    icon_->setText(symbolGlyph(markdown ? QStringLiteral("doc.richtext") : QStringLiteral("photo")));
    icon_->setProperty("symbolName", markdown ? QStringLiteral("doc.richtext") : QStringLiteral("photo"));
    const QString title = QString::fromStdString(document_->displayTitle());
    // The tool tip keeps the full title, since the label may show a shortened one.
    title_->setToolTip(title);
    // Ellipsis goes in the middle, so the start and the end of a file name stay readable. Below 40
    // pixels the title is cut as for 40, so a label without a real width yet still gets some text.
    title_->setText(title_->fontMetrics().elidedText(title, Qt::ElideMiddle, std::max(40, title_->width())));
    // A docked panel must leave the title of the window around it alone.
    if (window() != this && window()->isWindow() && isDetachedWindow_)
        window()->setWindowTitle(title);

    raw_->setVisible(markdown);
    {
        // Without the blocker setChecked would emit toggled and call setRaw on the document while
        // it is still reporting a change.
        const QSignalBlocker block(raw_);
        raw_->setChecked(document_->raw());
    }
    // The order matters: markdown is true only when there is content, so the pointer is followed
    // safely after it.
    loadRemote_->setVisible(markdown && !content->remoteImages.empty());
    zoomOut_->setVisible(image);
    fit_->setVisible(image);
    zoomIn_->setVisible(image);
    progress_->setVisible(document_->loading());

    // An error of the document itself hides one about remote images; there is room for one
    // message.
    const auto& problem = document_->error() ? document_->error() : document_->remoteError();
    message_->setVisible(problem.has_value());
    message_->setText(problem ? QString::fromStdString(*problem) : QString());

    if (!content) {
        content_->setCurrentWidget(empty_);
    } else if (markdown && document_->raw()) {
        const QString source = QString::fromStdString(*content->markdown);
        // Setting the text again would throw away the scroll position and the selection, and
        // refresh() also runs for changes that leave the text alone.
        if (rawText_->toPlainText() != source)
            rawText_->setPlainText(source);
        content_->setCurrentWidget(rawText_);
    } else if (content->html) {
        page_->setHtml(*content->html);
        content_->setCurrentWidget(page_);
    } else if (content->imageData) {
        // The encoded bytes are kept beside the decoded image, so zooming and other refreshes do
        // not decode the same data again.
        if (decodedFrom_ != *content->imageData) {
            decodedFrom_ = *content->imageData;
            decodedImage_ = QImage::fromData(QByteArray::fromStdString(decodedFrom_));
        }
        // Data that Qt cannot decode gives a null image and leads to the blank page.
        content_->setCurrentWidget(decodedImage_.isNull() ? empty_ : static_cast<QWidget*>(imageArea_));
        // Comes after the page switch, because refreshImage() does nothing unless the image area
        // is in front.
        refreshImage();
    } else {
        content_->setCurrentWidget(empty_);
    }
}

void TerminalPreviewPanel::refreshImage()
{
    if (content_->currentWidget() != imageArea_)
        return;
    // The viewport and not the scroll area is measured, as frame and scroll bars take their share
    // of the latter.
    image_->show(decodedImage_, document_->fit(), document_->zoom(), imageArea_->viewport()->size());
}

void TerminalPreviewPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QString title = QString::fromStdString(document_->displayTitle());
    // The full title is shortened afresh from the document, so text lost in a narrow panel comes
    // back in a wider one.
    title_->setText(title_->fontMetrics().elidedText(title, Qt::ElideMiddle, std::max(40, title_->width())));
    refreshImage();
}

// The step starts from the document's stored zoom and not from the fitted scale on screen. The
// false turns fitting off, and the lower limit holds however often the button is pressed.
void TerminalPreviewPanel::zoomOut() { document_->setZoom(std::max(document_->zoom() / zoomStep, minimumZoom), false); }

// Resets the stored zoom to 1 as well, so the next step in or out starts from the image's own
// size.
void TerminalPreviewPanel::fitImage() { document_->setZoom(1, true); }

void TerminalPreviewPanel::zoomIn() { document_->setZoom(std::min(document_->zoom() * zoomStep, maximumZoom), false); }

} // namespace corvane::ui
