#pragma once

#include "app/model/sidebar/SidebarStatusAlert.h"
#include "app/model/skins/TerminalVisualSkin.h"

#include <QColor>
#include <QWidget>

class QLabel;

namespace corvane::ui {

// A section's toned message strip: an accent bar, the tone's symbol and the wrapping message
// on a tinted rounded card. The tone colours are fixed; the skin's colour scheme picks how
// strongly fill and border are drawn.
class SidebarAlertStrip : public QWidget {
public:
    SidebarAlertStrip(SidebarStatusAlert alert, const TerminalVisualSkin& skin, QWidget* parent = nullptr);

    [[nodiscard]] const SidebarStatusAlert& alert() const { return alert_; }
    [[nodiscard]] QColor fillColor() const;
    [[nodiscard]] QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SidebarStatusAlert alert_;
    QColor tone_;
    SidebarAlertOpacities opacities_;
};

} // namespace corvane::ui
