#pragma once

#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/profiles/TerminalProfileStore.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/ui/DeferredRebuild.h"

#include <QFrame>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace corvane::ui {

class TabRowView;
class TerminalProjectsSidebar;

// The sidebar's width rule: the stored width within 220...420 in expanded mode, 88 compact.
struct SidebarWidth {
    static constexpr double minimum = 220;
    static constexpr double maximum = 420;
    static constexpr double compact = 88;
    [[nodiscard]] static double clamped(double width);
    // The width during a drag: from the width at the drag's start, never from the last step.
    [[nodiscard]] static double dragged(double startWidth, double translation)
    {
        return clamped(startWidth + translation);
    }
};

// The thin handle on the sidebar's trailing edge that sets its width.
class SidebarResizeHandle : public QWidget {
public:
    SidebarResizeHandle(TerminalPreferences& preferences, QWidget* parent = nullptr);
    [[nodiscard]] bool isHovering() const { return isHovering_; }
    [[nodiscard]] std::optional<double> dragStartWidth() const { return dragStartWidth_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovering(bool hovering);

    TerminalPreferences& preferences_;
    bool isHovering_ = false;
    std::optional<double> dragStartWidth_;
    double dragStartX_ = 0;
};

// The main window's left column: header with the tab actions, the tab list and the bottom
// bar; expanded or compact as the preferences say.
class SidebarView : public QFrame {
public:
    struct Actions {
        std::function<void()> createSessionTunnel;
        std::function<void()> openPreview;
        std::function<void()> toggleCommandInspector;
        std::function<void()> toggleTaskPortPanel;
        std::function<void(const std::shared_ptr<TerminalSession>&)> detachTab;
        // Unset: the settings button is disabled.
        std::function<void()> openSettings;
    };

    SidebarView(std::shared_ptr<TerminalWorkspace> workspace, TerminalProfileStore& profileStore,
                TerminalPreferences& preferences, Actions actions, QWidget* parent = nullptr);
    ~SidebarView() override;

    [[nodiscard]] bool isCompact() const;
    // The tab rows of the projects list.
    [[nodiscard]] std::vector<TabRowView*> rows() const;
    [[nodiscard]] TerminalProjectsSidebar* projects() const { return projects_; }
    // Where the section frames go, below the tab list.
    [[nodiscard]] QVBoxLayout* sectionArea() const { return sectionArea_; }
    [[nodiscard]] QToolButton* button(const QString& symbolName) const;
    // Rebuilds at once instead of on the next turn.
    void rebuildNow();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void rebuildHeader();
    QToolButton* iconButton(const char* symbol, std::string_view titleKey, std::function<void()> action,
                            QWidget* parent);
    QToolButton* profileMenuButton(QWidget* parent);

    std::shared_ptr<TerminalWorkspace> workspace_;
    TerminalProfileStore& profileStore_;
    TerminalPreferences& preferences_;
    Actions actions_;

    QWidget* header_ = nullptr;
    QVBoxLayout* headerLayout_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    TerminalProjectsSidebar* projects_ = nullptr;
    QVBoxLayout* sectionArea_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QHBoxLayout* scrollRow_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    QToolButton* settings_ = nullptr;
    SidebarResizeHandle* handle_ = nullptr;
    DeferredRebuild rebuild_{this, [this] { rebuild(); }};
    std::optional<bool> headerCompact_;

    Signal<>::Connection workspaceChanges_;
    Signal<>::Connection preferenceChanges_;
    Signal<const std::vector<TerminalProfile>&>::Connection profileChanges_;
};

} // namespace corvane::ui
