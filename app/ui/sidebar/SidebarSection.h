#pragma once

#include "app/model/preferences/SidebarSectionKind.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/skins/TerminalVisualSkin.h"

#include <QFrame>

#include <optional>

class QLabel;
class QToolButton;

namespace corvane::ui {

// A sidebar section's card: a header that collapses and expands it, and the content below it
// while expanded. With a kind, expansion is the one the preferences keep for that kind, the
// header shows (while the pointer is over it) a drag handle and a hide button, and it is a
// drag source and drop target for reordering the sections.
class SidebarSection : public QFrame {
public:
    SidebarSection(const QString& title, const QString& symbolName, TerminalVisualSkin skin, bool localExpansion,
                   std::optional<SidebarSectionKind> kind, TerminalPreferences* preferences, QWidget* content,
                   QWidget* parent = nullptr);

    [[nodiscard]] bool isExpanded() const;
    void setExpanded(bool expanded);
    [[nodiscard]] QWidget* content() const { return content_; }
    [[nodiscard]] QWidget* header() const { return header_; }
    [[nodiscard]] bool isHeaderHovering() const { return headerHovering_; }

    // The drag item's text: the kind's raw text; empty without a kind.
    [[nodiscard]] QString dragText() const;
    // Whether a drop of plain text would be taken (a kind and preferences are needed).
    [[nodiscard]] bool acceptsDrops() const { return kind_.has_value(); }
    // Performs a drop of plain text: false when it cannot be taken; the move itself follows
    // on the next turn of the main loop and only for text that names another section's kind.
    bool performDrop(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showExpansion(bool expanded);
    void setHeaderHovering(bool hovering);
    void startDrag();

    TerminalVisualSkin skin_;
    std::optional<SidebarSectionKind> kind_;
    TerminalPreferences* preferences_;
    bool localExpansion_;
    bool shownExpanded_ = false;
    bool headerHovering_ = false;
    QWidget* content_;
    QWidget* header_ = nullptr;
    QLabel* chevron_ = nullptr;
    QLabel* handle_ = nullptr;
    QToolButton* hide_ = nullptr;
    QPoint pressPosition_{};
    bool pressed_ = false;
    Signal<const std::set<SidebarSectionKind>&>::Connection expansionChanges_;
};

} // namespace corvane::ui
