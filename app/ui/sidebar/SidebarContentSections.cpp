/*
 * Builds the contents of the quick path, shortcut and file transfer sections from models whose
 * functions may be empty. Change signals lead through scheduleRebuild() to a single rebuild() on
 * the next event-loop turn, which empties the column with clear() and makes the widgets anew from
 * current data. Clicks go the other way, into the model's functions, with dialogs supplied by
 * SidebarSectionDesktop so that a caller can replace them. File transfer adds a shortcut: while
 * the same tab keeps the same shape, showStatus() only updates the widgets already there. As with
 * all Qt widgets, this belongs to the GUI thread.
 */
#include "app/ui/sidebar/SidebarContentSections.h"

#include "app/ui/shortcuts/TerminalShortcutJSONEditorSheet.h"

#include "app/model/L10n.h"
#include "app/model/session/TerminalWorkingDirectory.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/sidebar/ElidedLabel.h"
#include "app/ui/sidebar/SidebarAlertStrip.h"
#include "app/ui/sidebar/WrappingRowLayout.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QFontDatabase>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString text(std::string_view key) { return qs(L10n::string(key)); }

QFont sized(const QFont& base, double delta, QFont::Weight weight = QFont::Normal)
{
    QFont f = base;
    // pointSizeF() is negative for a font sized in pixels, so 10 stands in for it. The result has
    // a floor of 6: a base of 10 with delta -3 gives 7, while 8 with -3 would be 5 and becomes 6.
    f.setPointSizeF(std::max(6.0, (base.pointSizeF() > 0 ? base.pointSizeF() : 10.0) + delta));
    f.setWeight(weight);
    return f;
}

QLabel* caption2(const QString& value, QWidget* parent, bool secondary = true)
{
    auto* l = new QLabel(value, parent);
    l->setFont(sized(QApplication::font(), -2));
    l->setWordWrap(true);
    if (secondary)
        l->setEnabled(false);
    return l;
}

QString ink(const TerminalVisualSkin& skin) { return primaryTextColor(skin.isDarkColorScheme()).name(); }

// A plain button with a symbol and a title on the skin's control fill.
QToolButton* pillButton(const QString& symbol, const QString& title, const QString& help,
                        const TerminalVisualSkin& skin, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(symbolGlyph(symbol) + QLatin1Char(' ') + title);
    b->setProperty("symbolName", symbol);
    b->setToolTip(help);
    b->setFont(sized(QApplication::font(), -1, QFont::Medium));
    // A click leaves the keyboard with the terminal, which then has it back when a dialog closes.
    b->setFocusPolicy(Qt::TabFocus);
    b->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: none; border-radius: 7px; "
                                    "padding: 5px 8px; } QToolButton:disabled { color: gray; }")
                         .arg(cssColor(skin.controlFill()), ink(skin)));
    return b;
}

QToolButton* menuButton(const QString& help, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(symbolGlyph(QStringLiteral("ellipsis")));
    b->setProperty("symbolName", QStringLiteral("ellipsis"));
    b->setToolTip(help);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::TabFocus);
    b->setFixedSize(20, 22);
    // The menu opens on the press itself, without a separate click action. The caller still has to
    // attach one with setMenu().
    b->setPopupMode(QToolButton::InstantPopup);
    hideMenuIndicator(b);
    return b;
}

// A card row on the skin's control fill.
QWidget* cardRow(const TerminalVisualSkin& skin, QWidget* parent, QHBoxLayout*& layout)
{
    auto* row = new QWidget(parent);
    row->setAttribute(Qt::WA_StyledBackground);
    row->setObjectName(QStringLiteral("row"));
    // The fill is tied to the object name, so widgets nested in the row do not paint it a second
    // time; only the text colour reaches the labels and tool buttons inside.
    row->setStyleSheet(QStringLiteral("#row { background: %1; border-radius: 7px; } QLabel, QToolButton { color: %2; }")
                           .arg(cssColor(skin.controlFill()), ink(skin)));
    // The layout goes back to the caller through the reference parameter and is owned by the row.
    layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 5, 8, 5);
    layout->setSpacing(4);
    return row;
}

} // namespace

// Fills in only the handlers left empty and keeps those the caller has set. The defaults hold
// parent as a plain pointer, so they must not be called after it is destroyed; the sections pass
// themselves and store the result as a member, which ties the two together.
SidebarSectionDesktop withPlatformDefaults(SidebarSectionDesktop d, QWidget* parent)
{
    if (!d.chooseFolder)
        d.chooseFolder = [parent]() -> std::optional<std::string> {
            const QString folder = QFileDialog::getExistingDirectory(parent, text("quick_path.add.panel_title"));
            // The dialog answers a cancel with an empty string, which becomes "no value" for the
            // caller.
            if (folder.isEmpty())
                return std::nullopt;
            return folder.toStdString();
        };
    if (!d.openFolder)
        d.openFolder = [](const std::string& folder) {
            return QDesktopServices::openUrl(QUrl::fromLocalFile(qs(folder)));
        };
    if (!d.beep)
        d.beep = [] { QApplication::beep(); };
    if (!d.askTitle)
        d.askTitle = [parent](const std::string& current) -> std::optional<std::string> {
            bool ok = false;
            const QString title = QInputDialog::getText(parent, text("shortcut.rename_title"), text("shortcut.name"),
                                                        QLineEdit::Normal, qs(current), &ok);
            // A title of blanks alone counts as cancelled. An accepted title is returned as typed,
            // including spaces at its ends, since trimming is used only for the test.
            if (!ok || title.trimmed().isEmpty())
                return std::nullopt;
            return title.toStdString();
        };
    if (!d.confirmDelete)
        d.confirmDelete = [parent](const std::string& title) {
            QMessageBox box(QMessageBox::Warning, text("shortcut.delete_confirm.title"),
                            qs(L10n::format("shortcut.delete_confirm.message", {title})), QMessageBox::NoButton,
                            parent);
            auto* remove = box.addButton(text("shortcut.delete"), QMessageBox::DestructiveRole);
            box.addButton(text("action.cancel"), QMessageBox::RejectRole);
            box.exec();
            // Only the delete button confirms; cancelling or closing the box gives false.
            return box.clickedButton() == remove;
        };
    if (!d.editJSON)
        d.editJSON = [parent](const std::string& json, std::function<void(const std::string&)> save) {
            // The dialog lives on the stack and the callbacks refer to it and to save by
            // reference. That holds because exec() does not return until the dialog is closed.
            QDialog dialog(parent);
            dialog.setWindowTitle(text("shortcut.edit_json"));
            auto* column = new QVBoxLayout(&dialog);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(new TerminalShortcutJSONEditorSheet(
                json, [&dialog] { dialog.reject(); },
                [&dialog, &save](const std::string& text) {
                    // Saving comes before accept(), so an exception from save would skip the
                    // closing. The parameter named text hides the localization helper inside this
                    // lambda.
                    save(text);
                    dialog.accept();
                },
                &dialog));
            dialog.exec();
        };
    if (!d.chooseUploadFiles)
        d.chooseUploadFiles = [parent] {
            return QFileDialog::getOpenFileNames(parent, text("file_transfer.upload.panel_title"));
        };
    if (!d.chooseDownloadDestination)
        d.chooseDownloadDestination = [parent]() -> std::optional<std::string> {
            const QString path = QFileDialog::getSaveFileName(parent, text("file_transfer.download.save_title"),
                                                              text("file_transfer.download.default_filename"));
            if (path.isEmpty())
                return std::nullopt;
            return path.toStdString();
        };
    if (!d.askRemotePath)
        d.askRemotePath = [parent]() -> std::optional<std::string> {
            bool ok = false;
            const QString path = QInputDialog::getText(parent, text("file_transfer.download.prompt_title"),
                                                       text("file_transfer.download.prompt_message"), QLineEdit::Normal,
                                                       {}, &ok);
            // Unlike the title prompt, an empty but accepted answer is passed on; downloadFlow()
            // does the trimming and the check.
            if (!ok)
                return std::nullopt;
            return path.toStdString();
        };
    return d;
}

SectionContent::SectionContent(QWidget* parent) : QWidget(parent)
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(7);
}

// Merges a burst of changes into one rebuild: of three signals in the same turn, the first queues
// the timer and the other two find scheduled_ set and return. The delay also lets the handler that
// caused the change finish before its widgets are replaced.
void SectionContent::scheduleRebuild()
{
    if (scheduled_)
        return;
    scheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, this, [this, alive] {
        const auto live = alive.lock();
        // The rebuild is skipped both when the section has been destroyed and when the shared flag
        // has been turned to false.
        if (!live || !*live)
            return;
        // Cleared before rebuild(), so a change that arises during the rebuild can queue another
        // instead of being lost.
        scheduled_ = false;
        rebuild();
    });
}

namespace {

// Empties a layout; its widgets go on the next turn, since a click in one may have asked for it.
void clear(QLayout* layout)
{
    while (auto* item = layout->takeAt(0)) {
        if (auto* widget = item->widget()) {
            // Deletion comes later, so the widget is hidden now; otherwise it would stay visible
            // among its replacements for a moment.
            widget->hide();
            widget->deleteLater();
        } else if (auto* inner = item->layout()) {
            // A nested layout does not own the widgets it arranges. They are children of the
            // section and would stay behind if only the layout were deleted.
            clear(inner);
        }
        delete item;
    }
}

QLabel* heading(std::string_view key, QWidget* parent)
{
    auto* l = new QLabel(text(key), parent);
    l->setFont(sized(QApplication::font(), -2, QFont::DemiBold));
    l->setEnabled(false);
    l->setContentsMargins(2, 0, 2, 0);
    return l;
}

} // namespace

// MARK: quick paths

TerminalQuickPathSection::TerminalQuickPathSection(QuickPathSectionModel model, TerminalVisualSkin skin,
                                                   MainQueue& main, SidebarSectionDesktop desktop, QWidget* parent)
    : SectionContent(parent), model_(std::move(model)), skin_(std::move(skin)),
      desktop_(withPlatformDefaults(std::move(desktop), this)), alert_(main)
{
    setObjectName(QStringLiteral("quick-path-section"));
    // An alert is shown by rebuilding: any change in alert_ queues a rebuild, which then places or
    // leaves out the strip.
    alert_.onChange = [this] { scheduleRebuild(); };
    // A model without a change signal is allowed; the section then refreshes only for its own
    // alerts and the show-more switch.
    if (model_.changed)
        changes_ = model_.changed->connect([this] { scheduleRebuild(); });
    rebuild();
}

void TerminalQuickPathSection::show(std::string message, SidebarAlertTone tone)
{
    // Only sets the alert; the strip appears later, through onChange.
    alert_.show({.message = std::move(message), .tone = tone});
}

void TerminalQuickPathSection::setShowsMoreFrequentPaths(bool value)
{
    showsMore_ = value;
    // Rebuilds at once, even though the call comes from the show-more button that is being
    // replaced. This works because clear() postpones the button's deletion.
    rebuild();
}

// A cancelled folder dialog ends silently. A folder the model does not take, or a model that
// cannot add, gives a beep and a warning; otherwise the message names the new record.
void TerminalQuickPathSection::addFolder()
{
    const auto folder = desktop_.chooseFolder();
    if (!folder)
        return;
    const auto record = model_.add ? model_.add(*folder) : std::nullopt;
    if (!record) {
        desktop_.beep();
        show(L10n::string("quick_path.add.failed"), SidebarAlertTone::warning);
        return;
    }
    show(L10n::format("quick_path.added", {model_.displayName(*record)}), SidebarAlertTone::success);
}

void TerminalQuickPathSection::openFolder(const TerminalQuickPathRecord& record)
{
    // A path that cannot be normalized is treated as missing: its record is dropped from the model
    // and the user is told why. A folder that resolves but cannot be opened keeps its record and
    // gives an error instead.
    const auto folder = TerminalWorkingDirectory::normalized(record.path);
    if (!folder) {
        desktop_.beep();
        if (model_.remove)
            model_.remove(record.path);
        show(L10n::format("quick_path.missing", {record.path}), SidebarAlertTone::warning);
        return;
    }
    if (desktop_.openFolder(*folder)) {
        show(L10n::format("quick_path.opened_folder", {model_.displayName(record)}), SidebarAlertTone::success);
    } else {
        desktop_.beep();
        show(L10n::format("quick_path.open_folder.failed", {record.path}), SidebarAlertTone::error);
    }
}

// Removes by path, which is what identifies a record to the model, and confirms with a neutral
// message rather than a success.
void TerminalQuickPathSection::removeRecord(const TerminalQuickPathRecord& record)
{
    if (model_.remove)
        model_.remove(record.path);
    show(L10n::format("quick_path.removed", {model_.displayName(record)}), SidebarAlertTone::info);
}

QWidget* TerminalQuickPathSection::row(const TerminalQuickPathRecord& record)
{
    QHBoxLayout* layout = nullptr;
    auto* card = cardRow(skin_, this, layout);
    // The path is kept as a property, so a card can be told apart even where its label is cut.
    card->setProperty("path", qs(record.path));
    auto* open = new QToolButton(card);
    open->setObjectName(QStringLiteral("open"));
    open->setAutoRaise(true);
    open->setToolTip(qs(L10n::format("quick_path.open_help", {record.path})));
    open->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* label = new QHBoxLayout(open);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(7);
    auto* icon = new QLabel(symbolGlyph(QStringLiteral("folder.fill")), open);
    icon->setFixedWidth(14);
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(skin_.accent())));
    label->addWidget(icon);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    // A name is cut at its end but a path in the middle, which keeps both the start of the path
    // and the last folder readable.
    auto* name = new ElidedLabel(qs(model_.displayName(record)), Qt::ElideRight, open);
    name->setObjectName(QStringLiteral("name"));
    name->setFont(sized(QApplication::font(), -2, QFont::Medium));
    auto* path = new ElidedLabel(qs(record.path), Qt::ElideMiddle, open);
    path->setObjectName(QStringLiteral("path"));
    path->setFont(sized(QApplication::font(), -3));
    path->setEnabled(false);
    names->addWidget(name);
    names->addWidget(path);
    label->addLayout(names, 1);
    auto* visits = new QLabel(qs(L10n::format("quick_path.visit_count", {record.visitCount})), open);
    visits->setObjectName(QStringLiteral("visits"));
    visits->setFont(sized(QApplication::font(), -3, QFont::Medium));
    visits->setEnabled(false);
    label->addWidget(visits);
    // A tool button takes its size hint from its own text and icon, not from the layout inside it,
    // so the height for two lines is set by hand.
    open->setMinimumHeight(30);
    // Each handler captures its own copy of the record, because the lists rebuild() iterates over
    // are local to it.
    QObject::connect(open, &QToolButton::clicked, this, [this, record] {
        if (model_.open)
            model_.open(record);
    });
    layout->addWidget(open, 1);

    auto* actions = menuButton(text("quick_path.actions.help"), card);
    actions->setObjectName(QStringLiteral("actions"));
    auto* menu = new QMenu(actions);
    // Does the same as a click on the row, while the next entry opens the folder on the desktop
    // instead.
    menu->addAction(symbolGlyph(QStringLiteral("terminal")) + QLatin1Char(' ') + text("quick_path.open_terminal"), this,
                    [this, record] {
                        if (model_.open)
                            model_.open(record);
                    });
    menu->addAction(symbolGlyph(QStringLiteral("folder")) + QLatin1Char(' ') + text("quick_path.open_folder"), this,
                    [this, record] { openFolder(record); });
    menu->addSeparator();
    menu->addAction(symbolGlyph(QStringLiteral("trash")) + QLatin1Char(' ') + text("quick_path.remove"), this,
                    [this, record] { removeRecord(record); });
    menu->addAction(symbolGlyph(QStringLiteral("nosign")) + QLatin1Char(' ') + text("quick_path.blacklist"), this,
                    [this, record] {
                        if (model_.blacklist)
                            model_.blacklist(record.path);
                    });
    actions->setMenu(menu);
    layout->addWidget(actions);
    return card;
}

void TerminalQuickPathSection::rebuild()
{
    clear(column_);
    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(6);
    auto* add = pillButton(QStringLiteral("folder.badge.plus"), text("quick_path.add"), text("quick_path.add.help"),
                           skin_, this);
    add->setObjectName(QStringLiteral("add"));
    QObject::connect(add, &QToolButton::clicked, this, [this] { addFolder(); });
    toolbar->addWidget(add);
    toolbar->addStretch(1);
    column_->addLayout(toolbar);
    if (const auto& current = alert_.current()) {
        auto* strip = new SidebarAlertStrip(*current, skin_, this);
        strip->setObjectName(QStringLiteral("alert"));
        column_->addWidget(strip);
    }

    const auto recent = model_.recent ? model_.recent() : std::vector<TerminalQuickPathRecord>{};
    // The recent paths go along with both requests below, so the list and its total are worked out
    // on the same terms.
    std::set<std::string> recentPaths;
    for (const auto& r : recent)
        recentPaths.insert(r.path);
    const auto frequent = model_.frequent ? model_.frequent(showsMore_ ? 10 : 3, recentPaths)
                                          : std::vector<TerminalQuickPathRecord>{};
    // Asked with the larger limit whatever the current state, since the collapsed list cannot tell
    // how many more there are. With 7 frequent paths the collapsed view shows 3 rows and the
    // button speaks of 7.
    const auto frequentTotal = model_.frequent ? model_.frequent(10, recentPaths).size() : 0;
    if (recent.empty() && frequent.empty()) {
        auto* empty = caption2(text("quick_path.empty"), this);
        empty->setObjectName(QStringLiteral("empty"));
        column_->addWidget(empty);
        // The toolbar and a pending alert are already in place at this point, so an empty section
        // can still add a folder.
        return;
    }
    if (!recent.empty()) {
        column_->addWidget(heading("quick_path.recent", this));
        for (const auto& record : recent)
            column_->addWidget(row(record));
    }
    if (!frequent.empty()) {
        auto* title = heading("quick_path.frequent", this);
        if (!recent.empty())
            title->setContentsMargins(2, 4, 2, 0);
        column_->addWidget(title);
        for (const auto& record : frequent)
            column_->addWidget(row(record));
        // The collapsed view holds 3 rows, so a switch makes sense only from the fourth path on.
        // It stays when expanded, to lead back.
        if (frequentTotal >= 4) {
            auto* more = new QToolButton(this);
            more->setObjectName(QStringLiteral("show-more"));
            more->setAutoRaise(true);
            more->setText(
                symbolGlyph(showsMore_ ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"))
                + QLatin1Char(' ')
                + (showsMore_ ? text("quick_path.show_less")
                              : qs(L10n::format("quick_path.show_more", {static_cast<std::int64_t>(frequentTotal)}))));
            more->setStyleSheet(QStringLiteral("color: %1; padding: 4px 8px;").arg(cssColor(skin_.accent())));
            QObject::connect(more, &QToolButton::clicked, this, [this] { setShowsMoreFrequentPaths(!showsMore_); });
            column_->addWidget(more);
        }
    }
}

// MARK: shortcuts

TerminalShortcutSection::TerminalShortcutSection(ShortcutSectionModel model, TerminalVisualSkin skin,
                                                 SidebarSectionDesktop desktop, QWidget* parent)
    : SectionContent(parent), model_(std::move(model)), skin_(std::move(skin)),
      desktop_(withPlatformDefaults(std::move(desktop), this))
{
    setObjectName(QStringLiteral("shortcut-section"));
    // Edits do not touch the rows directly. They go to the model, and its signal, if there is one,
    // brings the new state back through a rebuild.
    if (model_.changed)
        changes_ = model_.changed->connect([this] { scheduleRebuild(); });
    rebuild();
}

void TerminalShortcutSection::play(const Uuid& id)
{
    if (!model_.play)
        return;
    // Playback may end long after the click, when the section is already gone. The callback
    // therefore checks alive before it touches any member.
    std::weak_ptr<bool> alive = alive_;
    model_.play(id, [this, alive](std::optional<std::string> error) {
        const auto live = alive.lock();
        // Success needs no message; only an error is reported, and a rebuild makes it visible.
        if (!live || !*live || !error)
            return;
        desktop_.beep();
        message_ = L10n::format("shortcut.context_error", {*error});
        scheduleRebuild();
    });
}

void TerminalShortcutSection::openExternally(const std::optional<std::string>& editor)
{
    const std::string application = editor ? *editor : L10n::string("shortcut.open_external.default_app");
    message_ = L10n::format("shortcut.open_external.opening", {application});
    // A missing model function counts as a failed attempt, so the user gets the beep and the
    // message instead of silence.
    const bool opened = editor ? model_.openInEditor && model_.openInEditor(*editor)
                               : model_.openExternally && model_.openExternally();
    if (opened) {
        message_ = L10n::format("shortcut.open_external.opened", {application});
    } else {
        desktop_.beep();
        message_ = L10n::format("shortcut.open_external.failed", {application});
    }
    // message_ is drawn by rebuild() and has no signal of its own, so the new text has to be
    // brought up here.
    rebuild();
}

QWidget* TerminalShortcutSection::row(const ShortcutSectionItem& item, bool recording)
{
    QHBoxLayout* layout = nullptr;
    auto* card = cardRow(skin_, this, layout);
    card->setProperty("shortcutID", qs(item.id.toString()));
    card->setToolTip(
        qs(L10n::format("shortcut.tooltip", {item.eventCount, shortcutHelpSeconds(item.durationMilliseconds)})));
    auto* playButton = new QPushButton(card);
    playButton->setFlat(true);
    playButton->setObjectName(QStringLiteral("play"));
    // Playback is barred while recording; the menu entry further down follows the same condition.
    playButton->setEnabled(!recording && model_.play);
    playButton->setToolTip(text("shortcut.play"));
    playButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The first two badges exclude each other, and authentication wins. A shortcut that requires
    // it, has protected input and bars automation shows the touchid and person.fill.checkmark
    // symbols, but not lock.shield.
    QString badges;
    if (item.requiresUserAuthentication)
        badges += symbolGlyph(QStringLiteral("touchid"));
    else if (item.hasProtectedInput)
        badges += symbolGlyph(QStringLiteral("lock.shield"));
    if (!item.allowsAutomationPlayback)
        badges += symbolGlyph(QStringLiteral("person.fill.checkmark"));
    playButton->setProperty("badges", badges);
    playButton->setAccessibleName(qs(item.title));
    playButton->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px; }"));
    // The play mark, the title cut at its end, and the badges at the trailing edge.
    auto* label = new QHBoxLayout(playButton);
    label->setContentsMargins(2, 2, 2, 2);
    label->setSpacing(6);
    auto* mark = new QLabel(symbolGlyph(QStringLiteral("play.fill")), playButton);
    mark->setFont(sized(QApplication::font(), -3, QFont::Bold));
    label->addWidget(mark);
    auto* title = new ElidedLabel(qs(item.title), Qt::ElideRight, playButton);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(sized(QApplication::font(), -2, QFont::Medium));
    label->addWidget(title, 1);
    label->addSpacing(2);
    if (!badges.isEmpty()) {
        auto* badge = new QLabel(badges, playButton);
        badge->setObjectName(QStringLiteral("badges"));
        badge->setFont(sized(QApplication::font(), -2));
        badge->setEnabled(false);
        label->addWidget(badge);
    }
    // Covers every label in the button, the optional badge included, so this has to come after the
    // last one is added. The mouse then goes through them to the button.
    for (auto* child : playButton->findChildren<QLabel*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The button's own hint ignores the layout set on it, so the layout's height is passed on as a
    // minimum.
    playButton->setMinimumHeight(label->sizeHint().height());
    // The id is copied into the handler, as item refers to a list that is gone after rebuild().
    QObject::connect(playButton, &QPushButton::clicked, this, [this, id = item.id] { play(id); });
    layout->addWidget(playButton, 1);

    auto* actions = menuButton(text("shortcut.actions.help"), card);
    actions->setObjectName(QStringLiteral("actions"));
    auto* menu = new QMenu(actions);
    auto* playAction = menu->addAction(text("shortcut.play"), this, [this, id = item.id] { play(id); });
    playAction->setEnabled(!recording && model_.play);
    menu->addAction(text("shortcut.rename"), this,
                    [this, item] {
                        // The prompt starts with the title as it was when the row was built; a
                        // cancelled or blank answer changes nothing.
                        if (const auto title = desktop_.askTitle(item.title); title && model_.rename)
                            model_.rename(item.id, *title);
                    })
        ->setEnabled(static_cast<bool>(model_.rename));
    menu->addSeparator();
    auto* auth = menu->addAction(text("shortcut.auth.require"));
    auth->setCheckable(true);
    // The initial state is set before toggled is connected. The other way round, building a row
    // for a checked shortcut would write its value back to the model.
    auth->setChecked(item.requiresUserAuthentication);
    auth->setToolTip(text("shortcut.auth.require.help"));
    auth->setEnabled(static_cast<bool>(model_.setRequiresUserAuthentication));
    QObject::connect(auth, &QAction::toggled, this, [this, id = item.id](bool on) {
        if (model_.setRequiresUserAuthentication)
            model_.setRequiresUserAuthentication(id, on);
    });
    auto* automation = menu->addAction(text("shortcut.auth.automation"));
    automation->setCheckable(true);
    // Checked before connecting, for the same reason as the entry above.
    automation->setChecked(item.allowsAutomationPlayback);
    automation->setToolTip(text("shortcut.auth.automation.help"));
    automation->setEnabled(static_cast<bool>(model_.setAllowsAutomationPlayback));
    QObject::connect(automation, &QAction::toggled, this, [this, id = item.id](bool on) {
        if (model_.setAllowsAutomationPlayback)
            model_.setAllowsAutomationPlayback(id, on);
    });
    menu->addSeparator();
    menu->addAction(text("shortcut.delete"), this,
                    [this, item] {
                        // The confirmation comes first and stops the removal when declined.
                        if (desktop_.confirmDelete(item.title) && model_.remove)
                            model_.remove(item.id);
                    })
        ->setEnabled(static_cast<bool>(model_.remove));
    actions->setMenu(menu);
    layout->addWidget(actions);
    return card;
}

void TerminalShortcutSection::rebuild()
{
    clear(column_);
    // Read once per rebuild, so the record button and all rows agree on the state even if it
    // changes meanwhile.
    const bool recording = model_.isRecording && model_.isRecording();
    auto* controls = new QHBoxLayout;
    controls->setSpacing(6);
    static const QColor recordColor = QColor::fromRgbF(0.78f, 0.34f, 0.20f);
    auto* record = new QToolButton(this);
    record->setObjectName(QStringLiteral("record"));
    record->setFixedSize(28, 26);
    record->setText(symbolGlyph(recording ? QStringLiteral("stop.fill") : QStringLiteral("record.circle")));
    record->setProperty("symbolName", recording ? QStringLiteral("stop.fill") : QStringLiteral("record.circle"));
    record->setAccessibleName(text(recording ? "shortcut.stop_recording" : "shortcut.start_recording"));
    record->setToolTip(record->accessibleName());
    QColor fill = recordColor;
    // Idle, the button is a 10 percent tint with the symbol in the record colour; while recording
    // it turns into the full colour with a white symbol.
    if (!recording)
        fill.setAlphaF(0.1f);
    record->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 7px; }")
            .arg(recording ? QStringLiteral("white") : recordColor.name(), fill.name(QColor::HexArgb)));
    QObject::connect(record, &QToolButton::clicked, this, [this] {
        try {
            // The state is asked again at the click instead of captured, as recording may have
            // started or ended since the button was made.
            if (model_.isRecording && model_.isRecording()) {
                if (model_.stopRecording)
                    model_.stopRecording();
            } else if (model_.startRecording) {
                model_.startRecording();
            }
        } catch (const std::exception& error) {
            // An exception must not leave a Qt signal handler, so it is caught here and its text
            // becomes the section's message.
            desktop_.beep();
            message_ = error.what();
        }
        // Queued after success and failure alike, which updates the button and shows the message
        // even without a change signal.
        scheduleRebuild();
    });
    // Depends on the action a click would take next: stopping while recording, starting otherwise.
    record->setEnabled(recording ? static_cast<bool>(model_.stopRecording) : static_cast<bool>(model_.startRecording));
    controls->addWidget(record);
    auto* edit = new QToolButton(this);
    edit->setObjectName(QStringLiteral("edit-json"));
    edit->setFixedSize(28, 26);
    edit->setAutoRaise(true);
    edit->setText(symbolGlyph(QStringLiteral("square.and.pencil")));
    edit->setToolTip(text("shortcut.edit_json.help"));
    // Editing needs both directions, reading the JSON and writing it back; with just one the
    // button stays disabled.
    edit->setEnabled(model_.jsonText && model_.replaceFromJSON);
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(edit, &QToolButton::clicked, this, [this] {
        if (!model_.jsonText || !model_.replaceFromJSON)
            return;
        desktop_.editJSON(model_.jsonText(), [this](const std::string& json) { model_.replaceFromJSON(json); });
    });
    QObject::connect(edit, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& at) {
        // The menu can live on the stack because exec() blocks until it closes. The editors are
        // asked for on each opening, so a newly installed one appears without a rebuild.
        QMenu menu(edit);
        menu.addAction(symbolGlyph(QStringLiteral("doc.text")) + QLatin1Char(' ')
                           + text("shortcut.open_external.default"),
                       this, [this] { openExternally(); });
        for (const auto& editor : model_.externalEditors ? model_.externalEditors() : std::vector<std::string>{})
            menu.addAction(symbolGlyph(QStringLiteral("terminal")) + QLatin1Char(' ')
                               + qs(L10n::format("shortcut.open_external.with", {editor})),
                           this, [this, editor] { openExternally(editor); });
        menu.exec(edit->mapToGlobal(at));
    });
    controls->addWidget(edit);
    controls->addStretch(1);
    column_->addLayout(controls);

    // The message is kept in a member and not in a widget, so it survives rebuilds until another
    // one replaces it.
    if (!message_.empty()) {
        auto* message = caption2(qs(message_), this);
        message->setObjectName(QStringLiteral("message"));
        column_->addWidget(message);
    }
    const auto items = model_.shortcuts ? model_.shortcuts() : std::vector<ShortcutSectionItem>{};
    if (items.empty()) {
        auto* empty = caption2(text("shortcut.empty"), this);
        empty->setObjectName(QStringLiteral("empty"));
        column_->addWidget(empty);
    }
    for (const auto& item : items)
        column_->addWidget(row(item, recording));
}

// MARK: file transfer

FileTransferSectionModel FileTransferSectionModel::forWorkspace(const std::weak_ptr<TerminalWorkspace>& workspace)
{
    // The functions hold the workspace weakly and do nothing once it is gone. The selected tab is
    // looked up by the workspace at the time of the call, so a transfer goes to the tab selected
    // then, not the one selected when the model was made.
    return {.upload =
                [workspace](const std::vector<std::string>& files) {
                    if (auto w = workspace.lock())
                        w->uploadFilesToSelectedTab(files);
                },
            .download =
                [workspace](const std::string& remotePath, const std::string& destination) {
                    if (auto w = workspace.lock())
                        w->downloadFromSelectedTab(remotePath, destination);
                },
            .cancel =
                [workspace] {
                    if (auto w = workspace.lock())
                        w->cancelFileTransferInSelectedTab();
                }};
}

FileTransferSection::FileTransferSection(std::shared_ptr<TerminalWorkspace> workspace, FileTransferSectionModel model,
                                         TerminalVisualSkin skin, SidebarSectionDesktop desktop, QWidget* parent)
    : SectionContent(parent), workspace_(std::move(workspace)), model_(std::move(model)), skin_(std::move(skin)),
      desktop_(withPlatformDefaults(std::move(desktop), this))
{
    setObjectName(QStringLiteral("file-transfer-section"));
    // The workspace is used without a check here and in rebuild(), so it must not be null. Its
    // signal brings in tab switches; reports from the tab itself are connected in rebuild().
    workspaceChanges_ = workspace_->objectWillChange.connect([this] { scheduleRebuild(); });
    rebuild();
}

void FileTransferSection::uploadFlow()
{
    const QStringList files = desktop_.chooseUploadFiles();
    // A cancelled dialog returns an empty list, and no transfer is requested for it.
    if (files.isEmpty() || !model_.upload)
        return;
    std::vector<std::string> paths;
    for (const auto& file : files)
        paths.push_back(file.toStdString());
    model_.upload(paths);
}

void FileTransferSection::downloadFlow()
{
    // The local destination is asked for first and the remote path second; cancelling either one
    // ends the flow without a request.
    const auto destination = desktop_.chooseDownloadDestination();
    if (!destination)
        return;
    const auto remote = desktop_.askRemotePath();
    if (!remote)
        return;
    // Blanks around the path are dropped, so "  logs/a.txt " is requested as "logs/a.txt". A path
    // of blanks alone ends the flow.
    const QString trimmed = qs(*remote).trimmed();
    if (trimmed.isEmpty() || !model_.download)
        return;
    model_.download(trimmed.toStdString(), *destination);
}

// Reduces a status to the facts that decide which widgets exist, and leaves out titles and
// numbers. Progress from 40 to 41 percent thus gives an equal shape, while the first known
// percentage or a failure gives a different one. Without a tab the result is the same as for a tab
// without a status.
FileTransferSection::Shape FileTransferSection::shapeOf(const std::shared_ptr<TerminalSession>& tab)
{
    const auto status = tab ? tab->fileTransferStatus() : std::nullopt;
    if (!status)
        return {.hasStatus = false};
    const bool active = status->isActive();
    return {.hasStatus = true,
            .active = active,
            .failed = status->phase == TerminalFileTransferPhase::failed,
            .determinate = active && status->progress && status->progress->percent,
            .captioned = active && fileTransferProgressCaption(*status)};
}

void FileTransferSection::rebuild()
{
    const auto tab = workspace_->selectedSession();
    const auto shape = shapeOf(tab);
    // A new report of the same kind only changes texts and values: rebuilt for every report of
    // a running transfer, the section would never get to show its new widgets.
    if (tab && tab == shownTab_.lock() && shape == shownShape_) {
        showStatus(*tab);
        return;
    }
    clear(column_);
    // Drops the connection to the previous tab, so its reports no longer cause rebuilds here.
    tabChanges_.clear();
    // The widgets behind these three pointers have just been given up for deletion. showStatus()
    // tests the pointers for null, so they must not keep their old values when the new shape
    // leaves a widget out.
    line_ = nullptr;
    bar_ = nullptr;
    caption_ = nullptr;
    // Remembered weakly for the comparison at the top, so the section does not keep a closed tab
    // alive.
    shownTab_ = tab;
    shownShape_ = shape;
    if (!tab) {
        auto* none = caption2(text("file_transfer.no_tab"), this);
        none->setObjectName(QStringLiteral("no-tab"));
        column_->addWidget(none);
        return;
    }
    // Progress is reported by the tab and not by the workspace, so it needs a connection of its
    // own, renewed with each full rebuild.
    tabChanges_.push_back(tab->objectWillChange.connect([this] { scheduleRebuild(); }));
    // Side by side where they fit; in a narrow sidebar the second goes below the first.
    auto* buttons = new WrappingRowLayout(6);
    auto* upload = pillButton(QStringLiteral("tray.and.arrow.up.fill"), text("file_transfer.upload"),
                              text("file_transfer.upload.help"), skin_, this);
    upload->setObjectName(QStringLiteral("upload"));
    // Without a transfer road (no local transfer tool wired in) the requests cannot be made.
    upload->setEnabled(!shape.active && model_.upload);
    QObject::connect(upload, &QToolButton::clicked, this, [this] { uploadFlow(); });
    auto* download = pillButton(QStringLiteral("tray.and.arrow.down.fill"), text("file_transfer.download"),
                                text("file_transfer.download.help"), skin_, this);
    download->setObjectName(QStringLiteral("download"));
    // One transfer at a time: while one is active, both request buttons are disabled and a cancel
    // button is added below them.
    download->setEnabled(!shape.active && model_.download);
    QObject::connect(download, &QToolButton::clicked, this, [this] { downloadFlow(); });
    buttons->addWidget(upload);
    buttons->addWidget(download);
    column_->addLayout(buttons);
    if (shape.active) {
        // A row of its own: the three buttons are wider than the sidebar.
        auto* cancelRow = new QHBoxLayout;
        auto* cancel = pillButton(QStringLiteral("xmark.circle.fill"), text("file_transfer.cancel"),
                                  text("file_transfer.cancel.help"), skin_, this);
        cancel->setObjectName(QStringLiteral("cancel"));
        cancel->setEnabled(static_cast<bool>(model_.cancel));
        QObject::connect(cancel, &QToolButton::clicked, this, [this] {
            if (model_.cancel)
                model_.cancel();
        });
        cancelRow->addWidget(cancel);
        cancelRow->addStretch(1);
        column_->addLayout(cancelRow);
    }
    if (!shape.hasStatus)
        return;
    // Created empty and filled by showStatus() at the end. A failed status is left enabled, since
    // the dimmed look would work against its red text.
    line_ = caption2(QString(), this, !shape.failed);
    line_->setObjectName(QStringLiteral("status"));
    if (shape.failed)
        line_->setStyleSheet(QStringLiteral("color: #ff3b30;"));
    column_->addWidget(line_);
    if (shape.active) {
        bar_ = new QProgressBar(this);
        bar_->setObjectName(QStringLiteral("progress"));
        bar_->setTextVisible(false);
        if (shape.determinate) {
            // With a known percentage the bar counts in thousandths, which moves more smoothly
            // than whole percents.
            bar_->setRange(0, 1000);
            bar_->setFixedHeight(6);
        } else {
            // A range from 0 to 0 is Qt's busy indicator, used while the percentage is unknown.
            bar_->setRange(0, 0);
            bar_->setFixedSize(60, 6);
        }
        column_->addWidget(bar_);
    }
    if (shape.captioned) {
        caption_ = caption2(QString(), this);
        caption_->setObjectName(QStringLiteral("caption"));
        // Limits the caption to two lines plus 2 pixels, so a long one cannot push the section's
        // height up: a line spacing of 12 gives 26.
        caption_->setMaximumHeight(caption_->fontMetrics().lineSpacing() * 2 + 2);
        column_->addWidget(caption_);
    }
    // The first texts take the same path as later updates, so a new widget and a refreshed one
    // show the same thing.
    showStatus(*tab);
}

// Writes the current status into whichever widgets rebuild() has made. It creates and removes
// none, so it must be called only while the shape still fits them.
void FileTransferSection::showStatus(const TerminalSession& tab)
{
    const auto& status = tab.fileTransferStatus();
    if (!status)
        return;
    if (line_)
        line_->setText(qs(status->title()));
    if (bar_ && status->progress && status->progress->percent)
        bar_->setValue(static_cast<int>(std::lround(*status->progress->percent * 1000)));
    if (caption_)
        caption_->setText(qs(fileTransferProgressCaption(*status).value_or(std::string())));
}

} // namespace corvane::ui
