#pragma once

#include "app/features/preview/TerminalPreviewCenter.h"
#include "app/features/preview/TerminalPreviewDocument.h"

#include <QImage>
#include <QWidget>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace corvane::ui {

class TerminalMarkdownPageView;

// An image drawn at a scale, centred in at least the room it is given.
class TerminalPreviewImageView : public QWidget {
public:
    explicit TerminalPreviewImageView(QWidget* parent = nullptr);
    void show(const QImage& image, bool fit, double zoom, QSize room);
    [[nodiscard]] double scale() const { return scale_; }
    [[nodiscard]] const QImage& image() const { return image_; }
    // Fitting shrinks to the room but never enlarges; otherwise the zoom.
    [[nodiscard]] static double scaleFor(QSize image, QSize room, bool fit, double zoom);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    double scale_ = 1;
};

// One preview: a header with the title and the window buttons, the source and the path, a
// toolbar for the kind of content, a message line and the content (raw Markdown, the rendered
// page, or an image with zoom). The same panel fills the sidebar and a detached window. It
// holds no preview data of its own: it reads and writes its document and calls the centre.
class TerminalPreviewPanel final : public QWidget {
public:
    static constexpr double zoomStep = 1.25;
    static constexpr double minimumZoom = 0.1;
    static constexpr double maximumZoom = 8;

    TerminalPreviewPanel(std::shared_ptr<TerminalPreviewDocument> document, bool isDetachedWindow,
                         TerminalPreviewCenter& center, QWidget* parent = nullptr);

    [[nodiscard]] const std::shared_ptr<TerminalPreviewDocument>& document() const { return document_; }
    [[nodiscard]] bool isDetachedWindow() const { return isDetachedWindow_; }

    void zoomOut();
    void fitImage();
    void zoomIn();

    // For the panel's tests and its window.
    [[nodiscard]] QToolButton* button(const char* objectName) const;
    [[nodiscard]] QWidget* contentView() const;
    [[nodiscard]] TerminalMarkdownPageView* pageView() const { return page_; }
    [[nodiscard]] TerminalPreviewImageView* imageView() const { return image_; }
    [[nodiscard]] QLabel* messageLine() const { return message_; }
    [[nodiscard]] QLabel* titleLabel() const { return title_; }
    [[nodiscard]] QLabel* pathLabel() const { return path_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void refreshImage();
    [[nodiscard]] QToolButton* makeButton(const char* objectName, const char* symbol, const char* helpKey);

    std::shared_ptr<TerminalPreviewDocument> document_;
    bool isDetachedWindow_;
    TerminalPreviewCenter& center_;
    Signal<>::Connection changes_;

    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* source_ = nullptr;
    QLabel* path_ = nullptr;
    QToolButton* raw_ = nullptr;
    QToolButton* loadRemote_ = nullptr;
    QToolButton* zoomOut_ = nullptr;
    QToolButton* fit_ = nullptr;
    QToolButton* zoomIn_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* message_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QWidget* empty_ = nullptr;
    QPlainTextEdit* rawText_ = nullptr;
    TerminalMarkdownPageView* page_ = nullptr;
    QScrollArea* imageArea_ = nullptr;
    TerminalPreviewImageView* image_ = nullptr;
    QImage decodedImage_;
    std::string decodedFrom_;
};

} // namespace corvane::ui
