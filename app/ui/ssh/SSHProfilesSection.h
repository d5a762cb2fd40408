#pragma once

#include "app/features/ssh/SSHProfilesSectionModel.h"
#include "app/model/skins/TerminalVisualSkin.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace corvane {
class TerminalPreferences;
class TerminalWorkspace;
} // namespace corvane

namespace corvane::ui {

class SidebarSection;

// A small count with a symbol on a tint of its colour.
QLabel* countBadge(std::int64_t count, const QString& symbolName, const QColor& colour, const QString& tooltip);

// The host row's finding badges: preflight issues in blue, security warnings in orange.
class SSHProfileHealthBadges : public QWidget {
public:
    explicit SSHProfileHealthBadges(const SSHProfileHealthSummary& summary, QWidget* parent = nullptr);
};

// The host row's forward count; nothing below one forward.
class SSHProfilePortForwardBadge : public QWidget {
public:
    SSHProfilePortForwardBadge(std::int64_t count, const std::string& summary, QWidget* parent = nullptr);
};

// The sidebar's SSH host list: add and import, search, tag chips, folding groups and one row
// per host (a click connects; the ellipsis menu holds every other action), with the editor,
// the configuration preview and the route-diagnostic plan presented as sheets.
class SSHProfilesSection : public QWidget {
public:
    SSHProfilesSection(std::shared_ptr<TerminalWorkspace> workspace, SSHConnectionStore& store, TerminalVisualSkin skin,
                       TerminalPreferences* preferences, QWidget* parent = nullptr);
    ~SSHProfilesSection() override;

    [[nodiscard]] SSHProfilesSectionModel& model() { return model_; }
    [[nodiscard]] SidebarSection* section() const { return section_; }
    // The open sheets, if any.
    [[nodiscard]] QDialog* editorSheet() const { return editor_; }
    [[nodiscard]] QDialog* diagnosticSheet() const { return diagnostic_; }
    [[nodiscard]] QDialog* configPreviewSheet() const { return configPreview_; }
    // The row's menu as it is built for the profile (for the row's button and for tests).
    [[nodiscard]] QMenu* hostRowMenu(const SSHConnectionProfile& profile, QWidget* parent);

private:
    void rebuild();
    void rebuildTags();
    void rebuildGroups();
    QWidget* groupHeader(const SSHProfileListGroup& group);
    QWidget* hostRowContainer(const SSHConnectionProfile& profile);
    QWidget* hostRowLabel(const SSHConnectionProfile& profile, const SSHProfileHealthSummary& health,
                          const std::string& forwardSummary);
    void presentSheets();

    std::shared_ptr<TerminalWorkspace> workspace_;
    TerminalVisualSkin skin_;
    SSHProfilesSectionModel model_;
    SidebarSection* section_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* empty_ = nullptr;
    QWidget* body_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* clear_ = nullptr;
    QToolButton* expandAll_ = nullptr;
    QToolButton* collapseAll_ = nullptr;
    QScrollArea* tagBar_ = nullptr;
    QWidget* tags_ = nullptr;
    QWidget* groups_ = nullptr;
    QLabel* searchEmpty_ = nullptr;
    QPointer<QDialog> editor_;
    QPointer<QDialog> diagnostic_;
    QPointer<QDialog> configPreview_;
    std::optional<Uuid> editorProfile_, diagnosticProfile_, configPreviewProfile_;
    Signal<>::Connection storeChanges_;
    Signal<>::Connection modelChanges_;
};

} // namespace corvane::ui
