#pragma once

#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/ui/DeferredRebuild.h"
#include "app/ui/projects/TerminalProjectEditor.h"
#include "app/ui/projects/TerminalProjectImportView.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QMenu;
class QToolButton;
class QVBoxLayout;

namespace corvane::ui {

class TabRowView;

// A layout tab that holds a terminal the runtime restored and keeps out of sight.
struct TerminalHiddenTerminalEntry {
    Uuid id;
    TerminalProjectTab layoutTab;
    TerminalProject project;
};

// The main window's list of projects: one block per project with its header and a row per
// layout tab, the hidden terminals, and the buttons that import and create projects. Keeps
// only view state; everything it shows comes from the workspace, its registry and the
// preferences each time it is built. Acts through the workspace's operations.
class TerminalProjectsSidebar : public QWidget {
public:
    using DetachAction = std::function<void(const std::shared_ptr<TerminalSession>&)>;

    TerminalProjectsSidebar(std::shared_ptr<TerminalWorkspace> workspace, TerminalPreferences& preferences,
                            bool compact, DetachAction onDetach, QWidget* parent = nullptr);
    ~TerminalProjectsSidebar() override;

    [[nodiscard]] bool isCompact() const { return compact_; }
    void setCompact(bool compact);

    // The layout tabs whose terminals are hidden, in layout order.
    [[nodiscard]] std::vector<TerminalHiddenTerminalEntry> hiddenTerminalEntries() const;
    [[nodiscard]] std::vector<TabRowView*> rows() const;
    // The open sheets, if any.
    [[nodiscard]] TerminalProjectEditor* editor() const { return editor_; }
    [[nodiscard]] TerminalProjectImportView* importView() const { return import_; }
    [[nodiscard]] const std::optional<TerminalProjectEditorPresentation>& editorPresentation() const
    {
        return editorPresentation_;
    }
    [[nodiscard]] const std::set<Uuid>& collapsedProjects() const { return collapsedProjects_; }
    void rebuildNow();

    // The commands of the sidebar, as its controls and menus run them.
    void clickProjectHeader(const Uuid& projectID);
    void presentEditor(TerminalProjectEditorPresentation presentation);
    void presentImport();
    void showHiddenTerminal(const TerminalHiddenTerminalEntry& entry);
    // The context menus of a project header and of a layout tab's row.
    void buildProjectMenu(QMenu& menu, const Uuid& projectID);
    void buildTabMenu(QMenu& menu, const Uuid& layoutTabID);

private:
    void scheduleRebuild();
    void scheduleRowCheck(TabRowView* row);
    void rebuild();
    void rebuildHeader();
    QWidget* projectBlock(const TerminalProject& project, bool showsHeader);
    QWidget* projectHeader(const TerminalProject& project, const TerminalProjectActivity& activity);
    QWidget* tabRow(const TerminalProject& project, const TerminalProjectTab& tab,
                    const std::shared_ptr<TerminalSession>& session);
    void addHiddenSection(const std::vector<TerminalHiddenTerminalEntry>& entries);
    void split(const Uuid& terminalID, TerminalSplitAxis axis);
    void move(const Uuid& terminalID, const Uuid& projectID);

    std::shared_ptr<TerminalWorkspace> workspace_;
    TerminalPreferences& preferences_;
    bool compact_;
    DetachAction onDetach_;

    std::optional<TerminalProjectEditorPresentation> editorPresentation_;
    bool showsImport_ = false;
    std::set<Uuid> collapsedProjects_;
    bool showsProjects_ = true;
    bool showsHiddenTerminals_ = false;

    QVBoxLayout* column_ = nullptr;
    QWidget* header_ = nullptr;
    QToolButton* sectionToggle_ = nullptr;
    QVBoxLayout* content_ = nullptr;
    QPointer<TerminalProjectEditor> editor_;
    QPointer<TerminalProjectImportView> import_;
    DeferredRebuild rebuild_{this, [this] { rebuild(); }};
    bool rowCheckScheduled_ = false;
    std::vector<QPointer<TabRowView>> rows_;
    std::vector<QPointer<TabRowView>> rowsToCheck_;
    std::vector<Signal<>::Connection> tabConnections_;
    Signal<>::Connection workspaceChanges_;
    Signal<>::Connection preferenceChanges_;
};

} // namespace corvane::ui
