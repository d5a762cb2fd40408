/*
 * Builds three pages of the settings window (notifications, command-line tools and terminal
 * profiles) and holds the helpers that find the CLI and prepare the AI archive folder. Each
 * builder fills the page's column once; closures registered on the page then re-read preferences
 * and view state whenever the page is refreshed. The click handlers of the tools page write flags
 * and messages to the view and ask it to refresh, leaving the labels to that closure. Profile rows
 * are instead rebuilt as a group when a key text changes. View, preferences, model and store are
 * captured by reference, so they must outlive the widgets.
 */
#include "app/features/cli/CorvaneCLIInstaller.h"
#include "app/features/tools/TerminalToolAccess.h"
#include "app/features/agents/TerminalAIArchive.h"
#include "app/features/tools/TerminalToolPaths.h"
#include "app/model/L10n.h"
#include "app/platform/CorvaneKeychain.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/settings/SettingsRows.h"
#include "app/ui/settings/SettingsTools.h"
#include "app/ui/settings/SettingsView.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::ui {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Replaces the label's whole style sheet, so a colour set earlier does not linger. The text goes
// into the rule unchecked, which lets callers pass a hex colour as well as a palette(...) role.
QLabel* coloured(QLabel* l, const QString& css)
{
    l->setStyleSheet(QStringLiteral("color: %1;").arg(css));
    return l;
}

} // namespace

// Tool paths.

std::string cliExecutablePath() { return CorvaneCLIInstaller::executablePath(); }

bool isCLIInstalled() { return CorvaneCLIInstaller::isInstalled(); }

std::string aiArchiveDirectory() { return TerminalAIArchive::directory(); }

// Returns nothing on success and a message to display on failure. The folder is created if needed,
// then whatever is at the path is examined, so a folder that existed before must pass the same
// tests as a new one. An existing folder's mode is never altered here.
std::optional<std::string> prepareAIArchiveDirectory(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path folder(path);
    // For "/a/b/c" this creates "/a/b" with default permissions; only the last folder gets the
    // private mode below. A bare name such as "c" has no parent, and the step is skipped.
    if (folder.has_parent_path())
        std::filesystem::create_directories(folder.parent_path(), error);
    // Still clear when the parent was already there, since create_directories does not count that
    // as an error.
    if (error)
        return error.message();
    // EEXIST is let through because the folder normally remains from an earlier call, but it says
    // nothing about what exists there; a plain file gives the same code. The tests below settle
    // that.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string(std::strerror(errno));
    struct stat info {};
    // lstat describes a symbolic link itself instead of its target, so a link in the folder's
    // place fails the directory test that follows, even if it points to a directory.
    if (::lstat(path.c_str(), &info) != 0)
        return std::string(std::strerror(errno));
    // No system call has failed at this point, so errno holds nothing useful and the ENOTDIR text
    // is named explicitly.
    if (!S_ISDIR(info.st_mode))
        return std::string(std::strerror(ENOTDIR));
    // A folder of another user, or one others may read or enter, could expose or swap the archives.
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return L10n::format("settings.tools.archive_unsafe", {path});
    // Reached only for a directory owned by the effective user with no group or other bits set:
    // 0700 & 077 is 0, while 0750 leaves 050 and was refused above.
    return std::nullopt;
}

// Check boxes and sliders are each bound to one preference and look after themselves. What depends
// on the system permission or on the master switch is gathered in `follow`, which has to be
// extended when another control should react to either.
void buildNotificationsSection(SettingsView& view, SettingsPage& page)
{
    auto& p = view.preferences();
    auto& permission = view.notificationPermission;
    auto* column = page.column();
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(label(localized("settings.notifications"), TextStyle::headline));
    header->addStretch(1);
    auto* status = label({}, TextStyle::caption);
    status->setObjectName(QStringLiteral("permissionStatus"));
    header->addWidget(status);
    column->addLayout(header);
    column->addWidget(label(localized("settings.notifications.summary"), TextStyle::caption, true, true));
    // The inner closures refer to the preference object itself, not to this helper's parameter, so
    // they stay valid after the builder returns. The box is handed back for callers that need to
    // enable or disable it later.
    auto bind = [&](const char* name, const char* key, Setting<bool>& setting) {
        auto* box = toggle(
            page, localized(key), [&setting] { return setting(); }, [&setting](bool on) { setting.set(on); });
        box->setObjectName(QString::fromLatin1(name));
        column->addWidget(box);
        return box;
    };
    bind("notificationsEnabled", "settings.notifications.enabled", p.notificationsEnabled);
    bind("agentMonitoring", "settings.agent_monitoring", p.agentMonitoringEnabled);
    bind("agentAttention", "settings.notifications.agent_attention", p.notifyAgentAttention);
    // Kept in a variable, unlike its neighbours, because `follow` disables it while notifications
    // are switched off.
    auto* badges = bind("inactiveTabBadges", "settings.notifications.inactive_tab_badges",
                        p.showInactiveTabNotificationBadges);
    // A widget of its own instead of a bare layout, so that one setEnabled call covers both
    // buttons.
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(10);
    auto* request = new QPushButton(withSymbol("bell.badge", localized("settings.notifications.request_permission")));
    request->setObjectName(QStringLiteral("requestPermission"));
    // The click only starts the request. The status text and the button's state change when
    // `follow` next runs. Using the button as context object ends the connection with it.
    QObject::connect(request, &QPushButton::clicked, request,
                     [&view] { view.notificationPermission.requestAuthorization(); });
    auto* open = new QPushButton(withSymbol("gearshape", localized("settings.notifications.open_system_settings")));
    open->setObjectName(QStringLiteral("openSystemSettings"));
    buttonRow->addWidget(request);
    buttonRow->addWidget(open);
    buttonRow->addStretch(1);
    column->addWidget(buttons);
    // Without a settings program of a known desktop, the page says where the setting lives.
    auto* noSettings = label(localized("settings.notifications.no_system_settings"), TextStyle::caption, true, true);
    noSettings->setObjectName(QStringLiteral("noSystemSettings"));
    noSettings->hide();
    column->addWidget(noSettings);
    // Visibility is set anew on each click, so the note appears when opening fails and goes away
    // again once a later attempt succeeds.
    QObject::connect(open, &QPushButton::clicked, open, [&view, noSettings] {
        noSettings->setVisible(!view.notificationPermission.openSystemSettings());
    });
    // The page may keep this closure longer than the widgets live, hence the guarded pointers,
    // which turn null when their widget is destroyed.
    auto follow = [&view, &p, status = QPointer<QLabel>(status), badges = QPointer<QCheckBox>(badges),
                   buttons = QPointer<QWidget>(buttons), request = QPointer<QPushButton>(request)] {
        // The status label stands for the whole group: the other pointers are used without a test,
        // so these widgets must be removed together or not at all.
        if (!status)
            return;
        const auto& permission = view.notificationPermission;
        const bool canRequest = permission.canRequestAuthorization();
        status->setText(withSymbol(permission.statusSymbol(), localized(permission.statusLabelKey())));
        // Publishes the colour choice as a property, readable without parsing the style sheet. The
        // accent colour means only that no request can be made now, whatever the reason.
        status->setProperty("accent", !canRequest);
        coloured(status, canRequest ? QStringLiteral("palette(placeholder-text)") : cssColor(p.skin().accent()));
        badges->setEnabled(p.notificationsEnabled());
        buttons->setEnabled(p.notificationsEnabled());
        // Qt keeps a child's own disabled state apart from its parent's, so this button is usable
        // only if notifications are on and a request is possible. The order of these two calls
        // does not matter.
        request->setEnabled(canRequest);
    };
    (void)permission;
    // Run once by hand, or the status label would stay empty until the first refresh. The page
    // receives its own copy, so the local closure may go out of scope.
    follow();
    page.onRefresh(follow);
    column->addWidget(divider());
    column->addWidget(label(localized("settings.notifications.events"), TextStyle::subheadlineSemibold));
    bind("terminalBell", "settings.notifications.terminal_bell", p.notifyTerminalBell);
    bind("commandFailures", "settings.notifications.command_failures", p.notifyCommandFailures);
    bind("longCommandCompletion", "settings.notifications.long_command_completion", p.notifyLongCommandCompletion);
    bind("processExits", "settings.notifications.process_exits", p.notifyProcessExits);
    column->addWidget(divider());
    column->addWidget(label(localized("settings.notifications.fatigue_controls"), TextStyle::subheadlineSemibold));
    // With "%.0fs" and a multiplier of 1, one shown unit is one second: an arrow key moves by a
    // second, while a drag moves in tenths. A drag to 42.3 therefore stores 42.3 and shows "42s".
    auto slider = [&](const char* name, const char* key, Setting<double>& setting, double lo, double hi) {
        auto* row = new SliderRow(
            page, localized(key), [&setting] { return setting(); }, [&setting](double v) { setting.set(v); }, lo, hi,
            "%.0fs", 1);
        row->setObjectName(QString::fromLatin1(name));
        column->addWidget(row);
    };
    slider("longCommandThreshold", "settings.notifications.long_command_threshold",
           p.longCommandNotificationThresholdSeconds, 10, 180);
    slider("failureMinimumDuration", "settings.notifications.failure_min_duration",
           p.failureNotificationMinimumDurationSeconds, 0, 60);
    slider("cooldown", "settings.notifications.cooldown", p.notificationCooldownSeconds, 0, 120);
    bind("includeCommand", "settings.notifications.include_command", p.includeCommandInNotifications);
    column->addWidget(label(localized("settings.notifications.privacy_note"), TextStyle::caption, true, true));
}

// State labels and the pair button are created without text, and `show` fills them in. A new
// action should follow the same pattern as the handlers at the end: change the view's fields, then
// call view.refresh().
void buildToolsSection(SettingsView& view, SettingsPage& page)
{
    auto& p = view.preferences();
    auto* column = page.column();
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(label(localized("settings.tools"), TextStyle::headline));
    header->addStretch(1);
    auto* installed = label({}, TextStyle::caption);
    installed->setObjectName(QStringLiteral("installState"));
    header->addWidget(installed);
    column->addLayout(header);
    column->addWidget(label(localized("settings.tools.summary"), TextStyle::caption, true, true));

    // The opacity factor grows as the skin's fill gets more transparent: alpha 0.7 gives 1 and
    // alpha 0.5 gives 1.4. The floor of 0.01 avoids division by zero and limits the factor to 70.
    // It is computed once, when the page is built.
    auto* access = card(p.skin(), 0.7 / std::max(0.01, p.skin().controlFill().alpha), 9, 10);
    access->setObjectName(QStringLiteral("toolAccessCard"));
    // Relies on card() installing a QVBoxLayout. The cast is unchecked, so another layout type
    // there would make this undefined behaviour; change both together.
    auto* accessColumn = static_cast<QVBoxLayout*>(access->layout());
    auto* accessHeader = new QHBoxLayout;
    accessHeader->addWidget(
        label(withSymbol("lock.shield", localized("settings.tools.access_control")), TextStyle::subheadlineSemibold));
    accessHeader->addStretch(1);
    auto* pairedState = label({}, TextStyle::caption);
    pairedState->setObjectName(QStringLiteral("pairState"));
    accessHeader->addWidget(pairedState);
    accessColumn->addLayout(accessHeader);
    auto* writes = toggle(
        page, localized("settings.tools.allow_paired_writes"), [&p] { return p.toolBridgeWritesEnabled(); },
        [&p](bool on) { p.toolBridgeWritesEnabled.set(on); });
    writes->setObjectName(QStringLiteral("allowPairedWrites"));
    accessColumn->addWidget(writes);
    accessColumn->addWidget(
        label(localized("settings.tools.allow_paired_writes_desc"), TextStyle::caption, true, true));
    auto* clientRow = new QHBoxLayout;
    clientRow->setSpacing(10);
    // One button serves for pairing and revoking; the view's paired flag decides both its caption
    // and what a click does.
    auto* pair = new QPushButton;
    pair->setObjectName(QStringLiteral("pairClient"));
    clientRow->addWidget(pair);
    auto* clientName = label(localized("settings.tools.client_name"), TextStyle::caption, true);
    QFont mono = clientName->font();
    mono.setFamily(QStringLiteral("monospace"));
    clientName->setFont(mono);
    clientRow->addWidget(clientName);
    clientRow->addStretch(1);
    accessColumn->addLayout(clientRow);
    auto* accessMessage = label({}, TextStyle::caption, true, true);
    accessMessage->setObjectName(QStringLiteral("accessMessage"));
    accessColumn->addWidget(accessMessage);
    accessColumn->addWidget(codeRow(localized("settings.tools.audit_path"), qs(TerminalToolAccess::auditLogURL())));
    column->addWidget(access);

    column->addWidget(codeRow(localized("settings.tools.install_path"), qs(cliExecutablePath())));
    column->addWidget(codeRow(localized("settings.tools.state_path"), qs(TerminalToolPaths::toolsDirectory())));
    auto* installRow = new QHBoxLayout;
    installRow->setSpacing(10);
    auto* install = new QPushButton(withSymbol("arrow.down.circle", localized("settings.tools.install_cli")));
    install->setObjectName(QStringLiteral("installCLI"));
    // Without an installer callback the button is greyed out. This is decided once, at build time,
    // so the callback must be set on the view before the page is built.
    install->setEnabled(static_cast<bool>(view.installCLI));
    installRow->addWidget(install);
    auto* copyPath = new QPushButton(withSymbol("doc.on.doc", localized("settings.tools.copy_path")));
    copyPath->setObjectName(QStringLiteral("copyPath"));
    installRow->addWidget(copyPath);
    installRow->addStretch(1);
    column->addLayout(installRow);
    // Shared by three actions: installing, copying the path and opening the archives all report
    // here through view.cliInstallMessage, and the latest message replaces the one before.
    auto* installMessage = label({}, TextStyle::caption, true, true);
    installMessage->setObjectName(QStringLiteral("installMessage"));
    column->addWidget(installMessage);
    column->addSpacing(4);
    column->addWidget(divider());
    column->addSpacing(4);
    column->addWidget(label(localized("settings.tools.commands"), TextStyle::subheadlineSemibold));
    column->addWidget(new SettingsCodeBlock(localized("settings.tools.command_examples")));
    column->addSpacing(4);
    column->addWidget(label(localized("settings.tools.mcp"), TextStyle::subheadlineSemibold));
    column->addWidget(new SettingsCodeBlock(localized("settings.tools.mcp_config")));
    column->addWidget(label(localized("ai_control.archive_description"), TextStyle::caption, true, true));
    auto* archives = new QPushButton(withSymbol("folder", localized("ai_control.open_archives")));
    archives->setObjectName(QStringLiteral("openArchives"));
    // The alignment keeps the button at its natural width; without it the column would stretch it
    // to the full width.
    column->addWidget(archives, 0, Qt::AlignLeft);
    column->addSpacing(4);
    column->addWidget(divider());
    column->addSpacing(4);
    auto* script = toggle(
        page, localized("settings.tools.applescript_input"), [&p] { return p.appleScriptInputEnabled(); },
        [&p](bool on) { p.appleScriptInputEnabled.set(on); });
    script->setObjectName(QStringLiteral("scriptInput"));
    column->addWidget(script);
    column->addWidget(label(localized("settings.tools.applescript_input_desc"), TextStyle::caption, true, true));
    column->addSpacing(4);
    column->addWidget(label(localized("settings.tools.applescript"), TextStyle::subheadlineSemibold));
    column->addWidget(new SettingsCodeBlock(localized("settings.tools.applescript_examples")));

    // Serves both for the first fill and for every refresh. As on the notifications page, one
    // label is tested for the whole set, so the captured widgets must disappear together.
    auto show = [&view, &p, installed = QPointer<QLabel>(installed), pairedState = QPointer<QLabel>(pairedState),
                 pair = QPointer<QPushButton>(pair), accessMessage = QPointer<QLabel>(accessMessage),
                 installMessage = QPointer<QLabel>(installMessage)] {
        if (!installed)
            return;
        // Asked again on each run instead of being remembered, so an installation made or removed
        // elsewhere shows at the next refresh.
        if (isCLIInstalled()) {
            installed->setText(withSymbol("checkmark.circle.fill", localized("settings.tools.installed")));
            coloured(installed, cssColor(p.skin().accent()));
        } else {
            installed->setText(withSymbol("exclamationmark.circle", localized("settings.tools.not_installed")));
            coloured(installed, QStringLiteral("palette(placeholder-text)"));
        }
        // Read from the view's flag, not from the stored pairing, so code that pairs or revokes
        // must keep the flag in step.
        const bool paired = view.isBuiltInToolClientPaired;
        pairedState->setText(paired ? withSymbol("checkmark.seal.fill", localized("settings.tools.client_paired"))
                                    : withSymbol("lock.fill", localized("settings.tools.client_unpaired")));
        coloured(pairedState, paired ? QStringLiteral("#2e9d4f") : QStringLiteral("palette(placeholder-text)"));
        pair->setText(paired ? withSymbol("person.crop.circle.badge.minus", localized("settings.tools.revoke_client"))
                             : withSymbol("person.badge.key", localized("settings.tools.pair_client")));
        pair->setProperty("revokes", paired);
        // The empty style sheet matters: it takes the red off again when the button goes back from
        // revoking to pairing.
        pair->setStyleSheet(paired ? QStringLiteral("color: #d9534f;") : QString());
        accessMessage->setText(qs(view.toolBridgeAccessMessage));
        // Hidden while empty, so that a blank label does not take up a line and its spacing in the
        // card.
        accessMessage->setVisible(!view.toolBridgeAccessMessage.empty());
        installMessage->setText(qs(view.cliInstallMessage));
        installMessage->setVisible(!view.cliInstallMessage.empty());
    };
    show();
    page.onRefresh(show);

    // The flag changes only after the call has returned. If pairing throws, it stays false, the
    // button still offers pairing, and the message gives the reason.
    QObject::connect(pair, &QPushButton::clicked, pair, [&view] {
        const std::string client(TerminalToolAccess::cliClientID);
        if (view.isBuiltInToolClientPaired) {
            TerminalToolAccess::revoke(client);
            view.isBuiltInToolClientPaired = false;
            view.toolBridgeAccessMessage = L10n::string("settings.tools.client_revoked");
        } else {
            try {
                // The token goes to the keychain only; the client reads it there.
                (void)TerminalToolAccess::pair(client);
                view.isBuiltInToolClientPaired = true;
                view.toolBridgeAccessMessage = L10n::string("settings.tools.client_pair_success");
            } catch (const CorvaneKeychainError& error) {
                // Handled ahead of the general case because this error also carries a status
                // number, which the message shows beside the reason.
                view.toolBridgeAccessMessage = L10n::format("settings.tools.client_pair_failed_status",
                                                            {static_cast<std::int64_t>(error.status), error.what()});
            } catch (const std::exception& error) {
                view.toolBridgeAccessMessage = L10n::format("settings.tools.client_pair_failed_reason", {error.what()});
            }
        }
        view.refresh();
    });
    QObject::connect(install, &QPushButton::clicked, install, [&view] {
        // Tested again at click time because the button's state was fixed when the page was built,
        // and calling an empty std::function throws std::bad_function_call.
        if (!view.installCLI)
            return;
        try {
            view.installCLI();
            // Reached only if the installer did not throw; otherwise the handler below stores the
            // failure text instead.
            view.cliInstallMessage = L10n::format("settings.tools.install_success", {cliExecutablePath()});
        } catch (const std::exception& error) {
            view.cliInstallMessage = L10n::format("settings.tools.install_failed", {error.what()});
        }
        view.refresh();
    });
    QObject::connect(copyPath, &QPushButton::clicked, copyPath, [&view] {
        const QString path = qs(cliExecutablePath());
        auto* clipboard = QGuiApplication::clipboard();
        if (clipboard) {
            // Cleared first so that the comparison below cannot be satisfied by the same path left
            // over from an earlier click.
            clipboard->clear();
            clipboard->setText(path);
        }
        // setText reports no result, so success is judged by reading the text back. A missing
        // clipboard gives the failure message too, and the null test has to come first.
        view.cliInstallMessage = clipboard && clipboard->text() == path
                                     ? L10n::format("settings.tools.copy_path_success", {cliExecutablePath()})
                                     : L10n::string("settings.tools.copy_path_failed");
        view.refresh();
    });
    QObject::connect(archives, &QPushButton::clicked, archives, [&view] {
        const auto folder = aiArchiveDirectory();
        // A value here means failure, so the branch shows the message and returns. The folder is
        // opened only after its preparation succeeded.
        if (const auto problem = prepareAIArchiveDirectory(folder)) {
            view.cliInstallMessage = *problem;
            view.refresh();
            return;
        }
        view.openFolder(folder);
    });
}

// The heading and the add button are built once. Only the list is rebuilt, because profiles can be
// added, removed, renamed or reordered while the page is open.
void buildProfilesSection(SettingsView& view, SettingsPage& page)
{
    auto& model = view.profilesModel();
    auto& store = view.profileStore();
    auto* column = page.column();
    auto* header = new QHBoxLayout;
    header->addWidget(label(localized("profile.section"), TextStyle::headline));
    header->addStretch(1);
    auto* add = new QPushButton(withSymbol("plus", localized("profile.add")));
    add->setObjectName(QStringLiteral("addProfile"));
    QObject::connect(add, &QPushButton::clicked, add, [&model] { model.add(); });
    header->addWidget(add);
    column->addLayout(header);
    column->addWidget(label(localized("settings.profiles.summary"), TextStyle::caption, true, true));
    column->addWidget(rebuilding(
        page,
        [&store, &view] {
            // The key has to contain what the rows display, since an unchanged key leaves the old
            // rows in place. Anything new shown in a row belongs in it too. The skin is included
            // because row colours are computed while building.
            std::string key(view.preferences().skin().rawValue());
            // Two profiles add "|", id, name and subtitle for each in store order, with "*" after
            // the default one. Swapping them, or moving the default mark, therefore changes the
            // key.
            for (const auto& profile : store.profiles())
                key += "|" + profile.id.toString() + profile.displayName()
                       + TerminalProfilesSectionModel::subtitle(profile) + (profile.isDefault ? "*" : "");
            return key;
        },
        [&store, &model, &view](QVBoxLayout* box) {
            const auto skin = view.preferences().skin();
            for (const auto& profile : store.profiles()) {
                auto* row = new QFrame;
                row->setObjectName(QStringLiteral("profileRow"));
                row->setProperty("profileId", qs(profile.id.toString()));
                // The selector names the row because QLabel is itself a QFrame: a plain QFrame
                // rule would also paint this background behind the texts inside. The fill's alpha
                // is scaled by 0.6, so 0.5 becomes 0.3.
                row->setStyleSheet(QStringLiteral("QFrame#profileRow { background-color: %1; border-radius: 9px; }")
                                       .arg(cssColor(skin.controlFill().at(skin.controlFill().alpha * 0.6))));
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(12, 10, 12, 10);
                line->setSpacing(10);
                auto* icon = label(withSymbol(TerminalProfilesSectionModel::iconSymbol(profile), {}), TextStyle::body,
                                   !profile.isDefault);
                icon->setObjectName(QStringLiteral("profileIcon"));
                icon->setProperty("symbol", qs(TerminalProfilesSectionModel::iconSymbol(profile)));
                // A fixed width lines up the names of all rows, however wide each symbol is.
                icon->setFixedWidth(20);
                if (profile.isDefault)
                    icon->setStyleSheet(QStringLiteral("color: #e6b800;"));
                line->addWidget(icon);
                auto* texts = new QVBoxLayout;
                texts->setSpacing(2);
                auto* name = label(qs(profile.displayName()), TextStyle::subheadlineSemibold);
                name->setObjectName(QStringLiteral("profileName"));
                texts->addWidget(name);
                texts->addWidget(label(qs(TerminalProfilesSectionModel::subtitle(profile)), TextStyle::caption, true));
                line->addLayout(texts);
                line->addStretch(1);
                // The stretch can shrink to nothing beside a long name; this fixed gap still keeps
                // the text away from the buttons.
                line->addSpacing(8);
                auto* makeDefault = new QPushButton(localized("profile.set_default"));
                makeDefault->setObjectName(QStringLiteral("setDefault"));
                makeDefault->setFlat(true);
                makeDefault->setEnabled(TerminalProfilesSectionModel::canSetDefault(profile));
                // The closure holds its own copy of the profile, not the loop's reference, so it
                // stays valid when the store's list changes. It passes on the profile as it was
                // when the row was built; the edit and delete buttons do the same.
                QObject::connect(makeDefault, &QPushButton::clicked, makeDefault,
                                 [&model, profile] { model.setDefault(profile); });
                line->addWidget(makeDefault);
                auto* edit = new QToolButton;
                edit->setObjectName(QStringLiteral("edit"));
                edit->setAutoRaise(true);
                edit->setText(withSymbol("pencil", {}));
                edit->setToolTip(localized("profile.edit"));
                QObject::connect(edit, &QToolButton::clicked, edit, [&model, profile] { model.edit(profile); });
                line->addWidget(edit);
                auto* remove = new QToolButton;
                remove->setObjectName(QStringLiteral("delete"));
                remove->setAutoRaise(true);
                remove->setText(withSymbol("trash", {}));
                remove->setToolTip(localized("profile.delete"));
                remove->setEnabled(TerminalProfilesSectionModel::canDelete(profile));
                // The colour rule has no separate disabled state, so setting it on a disabled
                // button would make it look clickable.
                if (remove->isEnabled())
                    remove->setStyleSheet(QStringLiteral("color: #d9534f;"));
                QObject::connect(remove, &QToolButton::clicked, remove, [&model, profile] { model.remove(profile); });
                line->addWidget(remove);
                // The row was created without a parent; adding it to the layout is what gives it
                // an owner.
                box->addWidget(row);
            }
        }));
}

} // namespace corvane::ui
