#pragma once

#include "app/model/profiles/TerminalProfilesSectionModel.h"
#include "app/model/skins/TerminalVisualSkin.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace corvane::ui {

class SidebarSection;
class TerminalProfileEditorSheet;

// The sidebar section that lists the launch profiles: open a tab with one, add, edit, make
// default and delete. The list and its rules are the store's; the editor sheet is presented
// while the section model holds a profile to edit.
class TerminalProfilesSection : public QWidget {
public:
    TerminalProfilesSection(TerminalProfileWorkspace workspace, TerminalProfileStore& store, TerminalVisualSkin skin,
                            QWidget* parent = nullptr);
    ~TerminalProfilesSection() override;

    [[nodiscard]] TerminalProfilesSectionModel& model() { return model_; }
    [[nodiscard]] SidebarSection* section() const { return section_; }
    // The open editor sheet, if any.
    [[nodiscard]] TerminalProfileEditorSheet* editorSheet() const { return sheet_; }

private:
    void rebuildRows(const std::vector<TerminalProfile>& profiles);
    QWidget* row(const TerminalProfile& profile);
    void presentEditor();

    TerminalProfilesSectionModel model_;
    TerminalVisualSkin skin_;
    SidebarSection* section_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QPointer<TerminalProfileEditorSheet> sheet_;
    std::optional<Uuid> sheetProfile_;
    Signal<const std::vector<TerminalProfile>&>::Connection storeChanges_;
    Signal<>::Connection editingChanges_;
};

} // namespace corvane::ui
