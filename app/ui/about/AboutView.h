#pragma once

#include "app/model/preferences/TerminalPreferences.h"

#include <QScrollArea>

class QLabel;

namespace corvane::ui {

class AboutPenguinAnimationView;

// The About window's content: the walking penguin, the name, the version, a summary and the
// homepage link, on the skin's panel colour with its accent and colour scheme. It follows
// skin changes at once and takes no keyboard focus.
class AboutView : public QScrollArea {
public:
    static constexpr int contentWidth = 700;
    static constexpr int contentHeight = 500;
    static constexpr const char* homepage = "https://corvane.dev/";

    explicit AboutView(TerminalPreferences& preferences, QWidget* parent = nullptr);
    ~AboutView() override;

    [[nodiscard]] AboutPenguinAnimationView* penguin() const { return penguin_; }

private:
    void applySkin(const TerminalVisualSkin& skin);

    QWidget* content_;
    AboutPenguinAnimationView* penguin_;
    QLabel* version_;
    QLabel* link_;
    Signal<const TerminalVisualSkin&>::Connection skinChanges_;
};

} // namespace corvane::ui
