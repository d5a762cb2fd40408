#pragma once

#include "app/model/preferences/TerminalPreferences.h"

#include <QScrollArea>

class QLabel;

namespace corvane::ui {

// The About window's content: the application's icon, the name, the version, a summary and
// the homepage link, on the skin's panel colour with its accent and colour scheme. It follows
// skin and icon changes at once and takes no keyboard focus.
class AboutView : public QScrollArea {
public:
    static constexpr int contentWidth = 700;
    static constexpr int contentHeight = 500;
    static constexpr const char* homepage = "https://corvane.dev/";

    explicit AboutView(TerminalPreferences& preferences, QWidget* parent = nullptr);
    ~AboutView() override;

    static constexpr int iconSize = 128;

    [[nodiscard]] QLabel* icon() const { return icon_; }

private:
    void applySkin(const TerminalVisualSkin& skin);
    void showIcon(AppIconChoice choice);

    QWidget* content_;
    QLabel* icon_;
    QLabel* version_;
    QLabel* link_;
    Signal<const TerminalVisualSkin&>::Connection skinChanges_;
    Signal<const AppIconChoice&>::Connection iconChanges_;
};

} // namespace corvane::ui
