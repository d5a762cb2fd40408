#pragma once

#include "app/features/gallery/TerminalGalleryState.h"
#include "app/model/session/TerminalSession.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace corvane::ui {

// The thumbnail of one gallery entry: the image scaled to fit a square, faded while pending,
// the photo symbol without an image.
class TerminalGalleryTile final : public QAbstractButton {
public:
    static constexpr int side = 92;
    TerminalGalleryTile(TerminalGalleryItem item, QWidget* parent);
    [[nodiscard]] const TerminalGalleryItem& item() const { return item_; }
    [[nodiscard]] QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TerminalGalleryItem item_;
};

// The column beside the selected tab's terminal with the images a program shared: shown only
// while a program joined and at least one entry exists. Clicking a thumbnail opens it; the
// delete button of a deletable entry asks for its deletion.
class TerminalGalleryColumn final : public QWidget {
public:
    static constexpr int columnWidth = 120;

    // Shows the gallery of `tab`, which it keeps.
    TerminalGalleryColumn(std::shared_ptr<TerminalSession> tab, std::function<void(const TerminalGalleryItem&)> onOpen,
                          std::function<void(const TerminalGalleryItem&)> onDelete, QWidget* parent = nullptr);

    [[nodiscard]] std::vector<TerminalGalleryTile*> tiles() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    std::shared_ptr<TerminalSession> tab_;
    TerminalGalleryState& gallery_;
    std::function<void(const TerminalGalleryItem&)> onOpen_;
    std::function<void(const TerminalGalleryItem&)> onDelete_;
    QLabel* failure_ = nullptr;
    QWidget* failureDivider_ = nullptr;
    QVBoxLayout* entries_ = nullptr;
    Signal<>::Connection changes_;
};

// The last paste failure over the terminal's top trailing corner while the column is hidden.
// Clicks pass through to the terminal.
class TerminalGalleryPasteNotice final : public QWidget {
public:
    TerminalGalleryPasteNotice(std::shared_ptr<TerminalSession> tab, QWidget* parent);
    [[nodiscard]] QString text() const;
    // Keeps itself in the top trailing corner of its parent.
    void place();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    std::shared_ptr<TerminalSession> tab_;
    TerminalGalleryState& gallery_;
    QLabel* label_ = nullptr;
    Signal<>::Connection changes_;
};

} // namespace corvane::ui
