/*
 * Fills a vertical column with one framed section widget for each sidebar kind the preferences
 * report as visible. The constructor runs rebuild() once; later changes reach the column only when
 * a caller runs it again. rebuild() compares kinds and skin id with what it last built, and on a
 * difference discards all section widgets and makes new ones through makeSection(). The two free
 * functions supply data: one decodes saved SSH hosts from the defaults, the other wraps the
 * window's quick paths in callbacks. Callbacks that act on the workspace hold it weakly, so they
 * do nothing once it is gone.
 */
#include "app/ui/tablist/SidebarSectionList.h"

#include "app/features/learned/WorkspaceQuickPaths.h"
#include "app/model/L10n.h"
#include "app/platform/UserDefaults.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/profiles/TerminalProfileEditorSheet.h"
#include "app/ui/profiles/TerminalProfilesSection.h"
#include "app/ui/sidebar/LearnedCommandSidebarSection.h"
#include "app/ui/sidebar/ShortcutSectionSource.h"
#include "app/ui/sidebar/SidebarSection.h"
#include "app/ui/ssh/SSHProfilesSection.h"

#include "Vorlith/view/QtMainQueue.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

} // namespace

std::vector<SSHConnectionProfile> storedSSHConnectionProfiles(const UserDefaults& defaults)
{
    std::vector<SSHConnectionProfile> out;
    // A missing key and a value that is not an array both give an empty list, so callers need no
    // separate check.
    const auto* stored = defaults.object(sshConnectionProfilesKey);
    if (!stored || !stored->is_array())
        return out;
    for (const auto& entry : *stored) {
        // The try sits inside the loop so that one bad entry costs only itself. With three entries
        // of which the second throws, the result holds the first and third in stored order.
        try {
            out.push_back(SSHConnectionProfile::fromJson(entry));
        } catch (const std::exception&) {
        }
    }
    return out;
}

QuickPathSectionModel quickPathSectionModel(const std::shared_ptr<TerminalWorkspace>& workspace,
                                            const std::shared_ptr<WorkspaceQuickPaths>& paths)
{
    QuickPathSectionModel model;
    model.displayName = [](const TerminalQuickPathRecord& record) {
        return TerminalQuickPathStore::displayName(record);
    };
    // This is the plain address of a member of the workspace. The model does not keep the
    // workspace alive, so whoever uses the signal must, and the workspace passed in must not be
    // null.
    model.changed = &workspace->objectWillChange;
    // Without quick paths the model keeps just the display name and the change signal. All the
    // callbacks below stay unset, including open.
    if (!paths)
        return model;
    model.recent = [paths] { return paths->recentQuickPaths(); };
    model.frequent = [paths](int limit, const std::set<std::string>& excluded) {
        return paths->frequentQuickPaths(limit, excluded);
    };
    model.add = [paths](const std::string& path) { return paths->addQuickPath(path); };
    model.remove = [paths](const std::string& path) { paths->removeQuickPath(path); };
    model.blacklist = [paths](const std::string& path) { paths->blacklistQuickPath(path); };
    // The callbacks above share ownership of the paths, but the workspace is held weakly so that a
    // section does not prolong its life.
    std::weak_ptr<TerminalWorkspace> weak = workspace;
    model.open = [weak](const TerminalQuickPathRecord& record) {
        if (auto w = weak.lock())
            w->openQuickPath(record.path);
    };
    return model;
}

SidebarSectionList::SidebarSectionList(std::shared_ptr<TerminalWorkspace> workspace, TerminalProfileStore& profileStore,
                                       TerminalPreferences& preferences,
                                       std::function<std::vector<SSHConnectionProfile>()> sshHosts,
                                       std::shared_ptr<LearnedCommandLibrary> learnedCommands, QWidget* parent,
                                       SidebarSectionSources sources)
    : QWidget(parent), workspace_(std::move(workspace)), profileStore_(profileStore), preferences_(preferences),
      sshHosts_(std::move(sshHosts)), learnedCommands_(std::move(learnedCommands)), sources_(std::move(sources))
{
    setObjectName(QStringLiteral("sidebar-sections"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    // Comes last because rebuild() needs column_ and the stored sources.
    rebuild();
}

SidebarSectionList::~SidebarSectionList() = default;

void SidebarSectionList::rebuild()
{
    const auto kinds = preferences_.visibleSidebarSections();
    const std::string skin(preferences_.skin().id());
    // Rebuilding throws away widget state, so it is skipped when nothing differs. The count is
    // compared as well because a Qt layout drops an item when its widget is deleted elsewhere:
    // with three kinds and two items left, the column is built again.
    if (kinds == shown_ && skin == shownSkin_ && column_->count() == static_cast<int>(kinds.size()))
        return;
    // takeAt() hands over the item, and deleting a layout item does not delete its widget, so both
    // are deleted, the widget first while the item can still name it.
    while (auto* item = column_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    shown_ = kinds;
    shownSkin_ = skin;
    for (const auto kind : kinds)
        column_->addWidget(makeSection(kind));
}

QWidget* SidebarSectionList::makeSection(SidebarSectionKind kind)
{
    // The first three branches create widgets that are used as the section directly. The last one
    // builds only the content and puts it in a SidebarSection frame.
    QWidget* section = nullptr;
    if (kind == SidebarSectionKind::profiles) {
        std::weak_ptr<TerminalWorkspace> weak = workspace_;
        // Copied to a local pointer so that the callback below captures the preferences and not
        // this widget.
        TerminalPreferences* preferences = &preferences_;
        section = new TerminalProfilesSection(
            TerminalProfileWorkspace{.openNewTab =
                                         [weak](const TerminalProfile& profile) {
                                             if (auto w = weak.lock())
                                                 w->openNewTab(std::nullopt, profile);
                                         },
                                     .preferences = [preferences] { return preferences; }},
            profileStore_, preferences_.skin());
    } else if (kind == SidebarSectionKind::sshHosts && sources_.sshStore) {
        section = new SSHProfilesSection(workspace_, *sources_.sshStore, preferences_.skin(), &preferences_);
    } else if (kind == SidebarSectionKind::learnedCommands) {
        section = new LearnedCommandSidebarSection(workspace_, learnedCommands_, sshHosts_, preferences_.skin(),
                                                   &preferences_);
    } else {
        QWidget* content = nullptr;
        switch (kind) {
        case SidebarSectionKind::sshHosts: {
            auto* empty = new QLabel(text("ssh.empty"));
            empty->setWordWrap(true);
            empty->setEnabled(false);
            content = empty;
            break;
        }
        case SidebarSectionKind::quickPaths: {
            // A function static: one queue, created with the first quick-path section and shared
            // by later ones, which therefore survives every rebuild of the column.
            static vorlith::QtMainQueue main;
            content = new TerminalQuickPathSection(quickPathSectionModel(workspace_, sources_.quickPaths),
                                                   preferences_.skin(), main, sources_.desktop);
            break;
        }
        case SidebarSectionKind::shortcuts:
            // A supplied source wins and is called anew each time the section is made; otherwise
            // the model comes from the workspace.
            content = new TerminalShortcutSection(sources_.shortcuts ? sources_.shortcuts()
                                                                     : shortcutSectionModel(workspace_),
                                                  preferences_.skin(), sources_.desktop);
            break;
        case SidebarSectionKind::fileTransfer:
            content = new FileTransferSection(
                workspace_, sources_.fileTransfer ? sources_.fileTransfer() : FileTransferSectionModel{},
                preferences_.skin(), sources_.desktop);
            break;
        // Gives any other kind an empty widget, so the frame below never receives a null content.
        default: content = new QWidget; break;
        }
        section = new SidebarSection(text(titleKey(kind)), QString::fromUtf8(systemImage(kind)), preferences_.skin(),
                                     false, kind, &preferences_, content);
    }
    // Set after the branches so that every section is named by its kind, whichever widget class
    // was chosen.
    section->setObjectName(QStringLiteral("sidebar-section-") + QString::fromUtf8(toString(kind)));
    return section;
}

} // namespace corvane::ui
