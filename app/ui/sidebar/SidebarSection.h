#pragma once

#include "app/model/preferences/SidebarSectionKind.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/skins/TerminalVisualSkin.h"

#include <QFrame>

#include <optional>

class QLabel;
class QToolButton;

namespace corvane::ui {

// A collapsible sidebar section: a header with its symbol and title, and the content below
// it while expanded. With a kind, expansion is the one the preferences keep for that kind
// and the header offers, while the pointer is over it, a control that hides the section.
class SidebarSection : public QFrame {
public:
    SidebarSection(const QString& title, const QString& symbolName, TerminalVisualSkin skin, bool localExpansion,
                   std::optional<SidebarSectionKind> kind, TerminalPreferences* preferences, QWidget* content,
                   QWidget* parent = nullptr);

    [[nodiscard]] bool isExpanded() const;
    void setExpanded(bool expanded);
    [[nodiscard]] QWidget* content() const { return content_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void showExpansion(bool expanded);

    std::optional<SidebarSectionKind> kind_;
    TerminalPreferences* preferences_;
    bool localExpansion_;
    QWidget* content_;
    QToolButton* header_ = nullptr;
    QToolButton* hide_ = nullptr;
    Signal<const std::set<SidebarSectionKind>&>::Connection expansionChanges_;
};

} // namespace corvane::ui
