#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class QTimer;

namespace corvane::ui {

// The walking penguin: frames "PenguinWalkAbout00" to "PenguinWalkAbout15", one every 0.065 s,
// drawn scaled to fit with the aspect ratio kept.
class AboutPenguinAnimationView : public QWidget {
public:
    static constexpr int intervalMilliseconds = 65;

    explicit AboutPenguinAnimationView(int frameCount = 16, QWidget* parent = nullptr);

    [[nodiscard]] int frameIndex() const { return frameIndex_; }
    [[nodiscard]] int frameCount() const { return frameCount_; }
    [[nodiscard]] QString frameName() const;
    // The next frame, as a timer tick does.
    void advance();
    [[nodiscard]] bool isAnimating() const;

    // The image of a named frame; none for a name outside the sixteen.
    [[nodiscard]] static std::optional<QImage> frameImage(const QString& name, int size = 256);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int frameIndex_ = 0;
    int frameCount_;
    QTimer* timer_;
};

} // namespace corvane::ui
