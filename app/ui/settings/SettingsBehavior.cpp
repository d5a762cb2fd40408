/*
 * Fills settings pages with controls bound to the preferences, and adds a manager for blacklisted
 * paths and commands. Controls mostly follow one pattern: a getter and a setter over the
 * preferences, plus a display function that runs once at build time and again through the page's
 * refresh. The blacklist manager instead reads its two stores, and reloads when shown or after a
 * removal. Sidebar rows share one drop target held by the view: a drag sets it and refreshes the
 * view, and a drop queues the move, clears the target and refreshes again.
 */
#include "app/features/learned/LearnedCommandStore.h"
#include "app/features/learned/RecommendationBlacklistNotice.h"
#include "app/features/learned/TerminalQuickPathFiles.h"
#include "app/model/L10n.h"
#include "app/model/sidebar/SidebarSectionOrder.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/settings/SettingsBlacklist.h"
#include "app/ui/settings/SettingsRows.h"
#include "app/ui/settings/SettingsView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A stepper: − and + buttons around the formatted value, never leaving its range.
QWidget* stepper(SettingsPage& page, const QString& name, std::function<std::int64_t()> get,
                 std::function<void(std::int64_t)> set, std::int64_t minimum, std::int64_t maximum, std::int64_t step,
                 const char* valueKey)
{
    // The widget keeps no number of its own. Each click reads the current value through get,
    // stores the clamped result through set, then redraws from get, so a change made elsewhere is
    // picked up by the next click instead of being overwritten with a stale count.
    auto* box = new QWidget;
    box->setObjectName(name);
    box->setFixedWidth(190);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    auto* value = label({}, TextStyle::body);
    value->setObjectName(QStringLiteral("value"));
    auto* down = new QToolButton;
    down->setObjectName(QStringLiteral("decrement"));
    down->setText(QStringLiteral("\u2212"));
    auto* up = new QToolButton;
    up->setObjectName(QStringLiteral("increment"));
    up->setText(QStringLiteral("+"));
    line->addWidget(value, 1);
    line->addWidget(down);
    line->addWidget(up);
    // This closure is copied into both click handlers and the page's refresh list, so it may
    // outlive the widgets. The QPointers turn null when their widgets are deleted, and the test on
    // the label covers the buttons too, since they share its parent box. valueKey is kept as a
    // bare pointer, so callers must pass text that lives as long, such as a string literal.
    auto show = [value = QPointer<QLabel>(value), down = QPointer<QToolButton>(down), up = QPointer<QToolButton>(up),
                 get, minimum, maximum, valueKey] {
        if (!value)
            return;
        const auto current = get();
        value->setText(qs(L10n::format(valueKey, {current})));
        // At a limit the matching button is disabled. Strict comparisons also cover a stored value
        // outside the range: one below the minimum disables only the decrement button, leaving the
        // way back open.
        down->setEnabled(current > minimum);
        up->setEnabled(current < maximum);
    };
    // Clamping matters when the distance to the limit is not a whole step: with a minimum of 100,
    // a step of 500 and a value of 400, the subtraction gives -100 and 100 is stored.
    QObject::connect(down, &QToolButton::clicked, down, [get, set, minimum, step, show] {
        set(std::max(minimum, get() - step));
        show();
    });
    // The mirror case clamps to the maximum: with a maximum of 1000, a step of 300 and a value of
    // 900, the sum is 1200 and 1000 is stored.
    QObject::connect(up, &QToolButton::clicked, up, [get, set, maximum, step, show] {
        set(std::min(maximum, get() + step));
        show();
    });
    show();
    page.onRefresh(show, box);
    return box;
}

// Gives both shortcut cards the same frame settings. Callers cast the frame's layout to
// QVBoxLayout, so the frame returned here must carry one.
QFrame* keyCard(SettingsView& view)
{
    auto* frame = card(view.preferences().skin(), 1, 8, 10);
    return frame;
}

QPushButton* linkButton(const QString& text, const QString& name)
{
    auto* link = new QPushButton(text);
    link->setObjectName(name);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("QPushButton { color: palette(highlight); border: none; padding: 0; }"));
    return link;
}

QWidget* primaryShortcutsCard(SettingsView& view, SettingsPage& page)
{
    auto& p = view.preferences();
    auto* frame = keyCard(view);
    frame->setObjectName(QStringLiteral("primaryShortcutsCard"));
    // The cast is unchecked: it relies on card() installing a QVBoxLayout on the frame. Any other
    // layout type there would make the calls on column undefined behaviour.
    auto* column = static_cast<QVBoxLayout*>(frame->layout());
    auto* header = new QHBoxLayout;
    header->addWidget(label(localized("settings.primary_shortcuts.title"), TextStyle::captionSemibold));
    header->addStretch(1);
    auto* restore = linkButton(localized("settings.primary_shortcuts.restore_defaults"),
                               QStringLiteral("restorePrimary"));
    // The lambda holds a reference to the preferences, not to the local name p, so it stays valid
    // after this function returns for as long as the preferences object lives.
    QObject::connect(restore, &QPushButton::clicked, restore, [&p] { p.restoreDefaultShortcuts(); });
    header->addWidget(restore);
    column->addLayout(header);
    column->addWidget(label(localized("settings.primary_shortcuts.description"), TextStyle::caption2, true, true));
    const std::pair<TerminalAppShortcutAction, const char*> rows[] = {
        {TerminalAppShortcutAction::newTab, "action.new_tab"},
        {TerminalAppShortcutAction::closeTab, "action.close_tab"},
        {TerminalAppShortcutAction::commandPalette, "command_palette.title"},
        {TerminalAppShortcutAction::searchCommands, "action.search_commands"},
        {TerminalAppShortcutAction::previousTab, "action.previous_tab"},
        {TerminalAppShortcutAction::nextTab, "action.next_tab"},
    };
    for (const auto& [action, key] : rows) {
        // A plain copy, because lambdas cannot capture a structured binding before C++20. The
        // row's callbacks then own their action and do not depend on the local rows array, which
        // is gone once the card is built.
        const auto a = action;
        auto* row = shortcutRow(
            page, localized(key), [&p, a] { return p.appShortcut(a); },
            [&p, a](const std::string& text) { p.setAppShortcut(text, a); });
        // fromUtf8 gets only a pointer here and reads up to a terminating NUL, so the text behind
        // toString must end with one. The resulting object name, such as "shortcut." plus the
        // action's text, is what lookups by name depend on.
        row->setObjectName(QStringLiteral("shortcut.") + QString::fromUtf8(toString(a).data()));
        column->addWidget(row);
    }
    column->addWidget(divider());
    auto* activation = new QHBoxLayout;
    activation->addWidget(label(localized("settings.ai_command.activation.title"), TextStyle::body));
    activation->addStretch(1);
    auto* picker = new QComboBox;
    picker->setObjectName(QStringLiteral("aiActivation"));
    picker->setFixedWidth(150);
    const std::pair<AICommandActivation, const char*> options[] = {
        {AICommandActivation::doubleControl, "settings.ai_command.activation.double_control"},
        {AICommandActivation::doubleShift, "settings.ai_command.activation.double_shift"},
        {AICommandActivation::disabled, "settings.ai_command.activation.disabled"},
    };
    // Each item carries its enum value as an int, and both reading and writing go through that
    // data. The entries can therefore be reordered without changing what a choice means.
    for (const auto& [value, key] : options)
        picker->addItem(localized(key), static_cast<int>(value));
    // Selects the item whose data matches the stored value. findData returns -1 when no item
    // matches, which leaves the box with no selection. The blocker keeps this programmatic change
    // from being announced as currentIndexChanged.
    auto show = [picker = QPointer<QComboBox>(picker), &p] {
        if (!picker)
            return;
        const QSignalBlocker block(picker);
        picker->setCurrentIndex(picker->findData(static_cast<int>(p.aiCommandActivation())));
    };
    show();
    page.onRefresh(show);
    // The activated signal is sent for a user's choice and not for setCurrentIndex, so a refresh
    // never writes the preference back. The picker is also the context object, so the connection
    // ends with it and the captured pointer cannot dangle.
    QObject::connect(picker, &QComboBox::activated, picker, [picker, &p](int index) {
        p.aiCommandActivation.set(static_cast<AICommandActivation>(picker->itemData(index).toInt()));
    });
    activation->addWidget(picker);
    column->addLayout(activation);
    column->addWidget(label(localized("settings.ai_command.activation.help"), TextStyle::caption2, true, true));
    column->addWidget(label(localized("settings.primary_shortcuts.reserved_help"), TextStyle::caption2, true, true));
    return frame;
}

QWidget* lineNavigationCard(SettingsView& view, SettingsPage& page)
{
    auto& p = view.preferences();
    auto* frame = keyCard(view);
    frame->setObjectName(QStringLiteral("lineNavigationCard"));
    auto* column = static_cast<QVBoxLayout*>(frame->layout());
    auto* header = new QHBoxLayout;
    header->addWidget(label(localized("settings.line_navigation.title"), TextStyle::captionSemibold));
    header->addStretch(1);
    auto* restore = linkButton(localized("settings.line_navigation.restore_defaults"), QStringLiteral("restoreLine"));
    // Resetting takes two writes, one for each end of the line, and leaves the primary shortcuts
    // alone. Each default is turned into a std::string because the setter is given owned text.
    QObject::connect(restore, &QPushButton::clicked, restore, [&p] {
        p.setLineShortcut(std::string(defaultLineStartShortcut), TerminalLineNavigationAction::lineStart);
        p.setLineShortcut(std::string(defaultLineEndShortcut), TerminalLineNavigationAction::lineEnd);
    });
    header->addWidget(restore);
    column->addLayout(header);
    column->addWidget(label(localized("settings.line_navigation.description"), TextStyle::caption2, true, true));
    auto* start = shortcutRow(
        page, localized("settings.line_navigation.line_start"), [&p] { return p.lineStartShortcut(); },
        [&p](const std::string& t) { p.setLineShortcut(t, TerminalLineNavigationAction::lineStart); });
    start->setObjectName(QStringLiteral("shortcut.lineStart"));
    column->addWidget(start);
    auto* end = shortcutRow(
        page, localized("settings.line_navigation.line_end"), [&p] { return p.lineEndShortcut(); },
        [&p](const std::string& t) { p.setLineShortcut(t, TerminalLineNavigationAction::lineEnd); });
    end->setObjectName(QStringLiteral("shortcut.lineEnd"));
    column->addWidget(end);
    auto* conflict = label(withSymbol("exclamationmark.triangle", localized("settings.line_navigation.conflict")),
                           TextStyle::caption2);
    conflict->setObjectName(QStringLiteral("lineConflict"));
    conflict->setStyleSheet(QStringLiteral("color: #f0883e;"));
    // Added to the card before show() runs below. A label without a parent would open as its own
    // window if setVisible(true) reached it.
    column->addWidget(conflict);
    // The warning needs two equal, non-empty shortcuts. Two empty ones match as strings but are
    // not a conflict, so the first test hides the warning for them. The comparison is on exact
    // text, so two spellings of the same keys would count as different.
    auto show = [conflict = QPointer<QLabel>(conflict), &p] {
        if (conflict)
            conflict->setVisible(!p.lineStartShortcut().empty() && p.lineStartShortcut() == p.lineEndShortcut());
    };
    show();
    page.onRefresh(show);
    return frame;
}

} // namespace

void buildBehaviorSection(SettingsView& view, SettingsPage& page)
{
    auto& p = view.preferences();
    auto* column = page.column();
    column->addWidget(label(localized("settings.behavior"), TextStyle::headline));
    // Adds one checkbox tied to a boolean setting. The row's lambdas refer to the Setting object
    // itself, not to the parameter, so they outlive this call but need the preferences to outlive
    // the page. The name goes through fromLatin1 and should stay ASCII. A help key is optional and
    // becomes the tooltip; null means no tooltip is set.
    auto bind = [&](const char* name, const char* key, Setting<bool>& setting, const char* help = nullptr) {
        auto* box = toggle(
            page, localized(key), [&setting] { return setting(); }, [&setting](bool on) { setting.set(on); });
        box->setObjectName(QString::fromLatin1(name));
        if (help)
            box->setToolTip(localized(help));
        column->addWidget(box);
        return box;
    };
    bind("showsTabList", "settings.show_tab_list", p.showsTabList);
    bind("optionAsMeta", "settings.option_as_meta", p.optionAsMeta);
    bind("mouseReporting", "settings.mouse_reporting", p.mouseReporting);
    bind("copyOnSelect", "settings.copy_on_select", p.copyOnSelect, "settings.copy_on_select.help");
    bind("openWebImagesInViewer", "settings.open_web_images_in_viewer", p.openWebImagesInViewer,
         "settings.open_web_images_in_viewer.help");

    // Inline images.
    auto* images = new QWidget;
    auto* imagesColumn = new QVBoxLayout(images);
    imagesColumn->setContentsMargins(0, 4, 0, 4);
    imagesColumn->setSpacing(6);
    auto* imagesRow = new QHBoxLayout;
    auto* imagesTitle = new QVBoxLayout;
    imagesTitle->setSpacing(2);
    imagesTitle->addWidget(label(localized("settings.inline_images"), TextStyle::body));
    auto* protocols = label(localized("settings.inline_images.protocols"), TextStyle::caption2, true);
    QFont mono = protocols->font();
    mono.setFamily(QStringLiteral("monospace"));
    protocols->setFont(mono);
    imagesTitle->addWidget(protocols);
    imagesRow->addLayout(imagesTitle);
    imagesRow->addStretch(1);
    // The range and step come from constants in TerminalPreferences, and the help text below
    // quotes the same maximum, so a changed limit shows up in both places.
    imagesRow->addWidget(stepper(
        page, QStringLiteral("imageCacheStepper"), [&p] { return p.imageCacheMegabytes(); },
        [&p](std::int64_t v) { p.imageCacheMegabytes.set(v); }, TerminalPreferences::minimumImageCacheMegabytes,
        TerminalPreferences::maximumImageCacheMegabytes, TerminalPreferences::imageCacheStepMegabytes,
        "settings.inline_images.cache_value"));
    imagesColumn->addLayout(imagesRow);
    imagesColumn->addWidget(
        label(qs(L10n::format("settings.inline_images.help", {TerminalPreferences::defaultImageCacheMegabytes,
                                                              TerminalPreferences::maximumImageCacheMegabytes})),
              TextStyle::caption2, true, true));
    column->addWidget(images);

    // Scrollback.
    auto* scrollback = new QWidget;
    auto* scrollbackColumn = new QVBoxLayout(scrollback);
    scrollbackColumn->setContentsMargins(0, 4, 0, 4);
    scrollbackColumn->setSpacing(6);
    auto* scrollbackRow = new QHBoxLayout;
    scrollbackRow->addWidget(label(localized("settings.scrollback_lines"), TextStyle::body));
    scrollbackRow->addStretch(1);
    // Here the step is a literal while the limits are preference constants. With a value of 2000
    // one click up stores 2500, unless the maximum is lower, in which case the maximum is stored.
    scrollbackRow->addWidget(stepper(
        page, QStringLiteral("scrollbackStepper"), [&p] { return p.scrollbackLines(); },
        [&p](std::int64_t v) { p.scrollbackLines.set(v); }, TerminalPreferences::minimumScrollbackLines,
        TerminalPreferences::maximumScrollbackLines, 500, "settings.scrollback_lines.value"));
    scrollbackColumn->addLayout(scrollbackRow);
    scrollbackColumn->addWidget(
        label(qs(L10n::format("settings.scrollback_lines.help", {TerminalPreferences::defaultScrollbackLines,
                                                                 TerminalPreferences::maximumScrollbackLines})),
              TextStyle::caption2, true, true));
    column->addWidget(scrollback);

    column->addWidget(primaryShortcutsCard(view, page));
    column->addWidget(lineNavigationCard(view, page));

    auto* ssh = new QWidget;
    auto* sshColumn = new QVBoxLayout(ssh);
    sshColumn->setContentsMargins(0, 0, 0, 0);
    sshColumn->setSpacing(6);
    auto* tracking = toggle(
        page, localized("settings.ssh_command_tracking"), [&p] { return p.sshRemoteCommandTrackingEnabled(); },
        [&p](bool on) { p.sshRemoteCommandTrackingEnabled.set(on); });
    tracking->setObjectName(QStringLiteral("sshCommandTracking"));
    sshColumn->addWidget(tracking);
    sshColumn->addWidget(label(localized("settings.ssh_command_tracking.help"), TextStyle::caption2, true, true));
    column->addWidget(ssh);

    bind("confirmMultilinePaste", "settings.confirm_multiline_paste", p.confirmMultilinePaste);
    bind("confirmDangerousCommands", "settings.confirm_dangerous_commands", p.confirmDangerousCommands);

    auto* rules = new QWidget;
    rules->setObjectName(QStringLiteral("customDangerousRules"));
    auto* rulesColumn = new QVBoxLayout(rules);
    rulesColumn->setContentsMargins(0, 0, 0, 0);
    rulesColumn->setSpacing(6);
    rulesColumn->addWidget(label(localized("settings.custom_dangerous_rules"), TextStyle::captionSemibold));
    rulesColumn->addWidget(label(localized("settings.custom_dangerous_rules.help"), TextStyle::caption2, true, true));
    // The stored rules go in through the constructor, before textChanged is connected, so building
    // the page does not write the setting.
    auto* editor = new QPlainTextEdit(qs(p.customDangerousCommandRules()));
    editor->setObjectName(QStringLiteral("customDangerousRulesEditor"));
    QFont editorFont = editor->font();
    editorFont.setFamily(QStringLiteral("monospace"));
    editorFont.setStyleHint(QFont::Monospace);
    editor->setFont(editorFont);
    editor->setMinimumHeight(82);
    editor->setMaximumHeight(110);
    const auto skin = p.skin();
    editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: %1; border: 1px solid %2; "
                                         "border-radius: 7px; }")
                              .arg(cssColor(skin.controlFill()), cssColor(skin.hairline())));
    // Every edit stores the complete text, with no separate save step. That keeps the setting
    // equal to the editor while the user types, which the comparison in showRules depends on.
    QObject::connect(editor, &QPlainTextEdit::textChanged, editor,
                     [editor, &p] { p.customDangerousCommandRules.set(editor->toPlainText().toStdString()); });
    rulesColumn->addWidget(editor);
    // Refreshes both the enabled state and the text. Disabling the container also disables the
    // labels and the editor inside it, so the rules stay readable but cannot be edited while
    // confirmation of dangerous commands is off.
    auto showRules = [rules = QPointer<QWidget>(rules), editor = QPointer<QPlainTextEdit>(editor), &p] {
        if (!rules)
            return;
        rules->setEnabled(p.confirmDangerousCommands());
        // The text is replaced only when it really differs. setPlainText resets the cursor and the
        // undo history, so doing it on each refresh would disturb someone who is typing.
        if (editor->toPlainText().toStdString() != p.customDangerousCommandRules()) {
            // Without the blocker, setPlainText would emit textChanged and the handler above would
            // store the text again in the middle of a refresh.
            const QSignalBlocker block(editor);
            editor->setPlainText(qs(p.customDangerousCommandRules()));
        }
    };
    showRules();
    page.onRefresh(showRules);
    column->addWidget(rules);

    auto* cursor = new QHBoxLayout;
    cursor->setContentsMargins(0, 4, 0, 0);
    cursor->addWidget(label(localized("settings.cursor_shape"), TextStyle::body));
    cursor->addStretch(1);
    std::vector<PickerOption> shapes;
    // Options come from the enum's own table, so a shape added there appears here without further
    // edits. Each shape is copied into s so that the lambdas can capture it. An option is given a
    // test for being current and an action to choose it, rather than an index.
    for (const auto& [shape, raw] : EnumTable<TerminalCursorShape>::entries) {
        const auto s = shape;
        shapes.push_back({qs(title(s)), [&p, s] { return p.cursorShape() == s; }, [&p, s] { p.cursorShape.set(s); }});
    }
    auto* shapePicker = segmentedPicker(page, shapes, QStringLiteral("cursorShape"));
    shapePicker->setFixedWidth(240);
    cursor->addWidget(shapePicker);
    column->addLayout(cursor);
    bind("cursorBlink", "settings.cursor_blink", p.cursorBlink);

    auto* line = divider();
    column->addSpacing(4);
    column->addWidget(line);
    column->addSpacing(4);
    // The manager is not registered with the page's refresh. It keeps a copy of the skin and
    // reloads its lists by itself when it is shown.
    column->addWidget(new RecommendationBlacklistManagerView(p.skin()));
}

// The two block layouts are created and added to the column before reload(), because fill() writes
// straight into them. Being part of the column already, they pass this widget on as parent to
// whatever is added later.
RecommendationBlacklistManagerView::RecommendationBlacklistManagerView(TerminalVisualSkin skin, QWidget* parent)
    : QWidget(parent), skin_(skin)
{
    setObjectName(QStringLiteral("blacklistManager"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(label(localized("settings.blacklist.title"), TextStyle::captionSemibold));
    column->addWidget(label(localized("settings.blacklist.help"), TextStyle::caption2, true, true));
    paths_ = new QVBoxLayout;
    paths_->setSpacing(4);
    commands_ = new QVBoxLayout;
    commands_->setSpacing(4);
    column->addLayout(paths_);
    column->addLayout(commands_);
    reload();
}

// Reads the stores again on show, so entries blacklisted or removed while the view was hidden are
// up to date when it appears.
void RecommendationBlacklistManagerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reload();
}

// Loads both lists from the stores and rebuilds both blocks completely; no row survives a reload.
// Code that runs inside a row's own signal must therefore not call this directly.
void RecommendationBlacklistManagerView::reload()
{
    // std::set already iterates in order, so copying is enough. The order is by byte, not by
    // language: "Zeta" comes before "alpha".
    const auto sorted = [](const std::set<std::string>& set) {
        return std::vector<std::string>(set.begin(), set.end());
    };
    paths = sorted(quickPathFiles().loadBlacklist());
    commands = sorted(commandStore().loadBlacklist());
    fill(paths_, "settings.blacklist.paths", paths, "settings.blacklist.empty_paths", true);
    fill(commands_, "settings.blacklist.commands", commands, "settings.blacklist.empty_commands", false);
}

// The order matters: the store is changed first, so that listeners told by notify() and the reload
// that follows both read the list without the entry. The flag picks the store, since an entry is
// plain text and the same string could be in both.
void RecommendationBlacklistManagerView::remove(const std::string& entry, bool isPath)
{
    if (isPath)
        quickPathFiles().removeBlacklisted(entry);
    else
        commandStore().removeBlacklisted(entry);
    recommendationBlacklistChanged().notify();
    reload();
}

// The override is looked up on each call, so one that is set after construction takes effect at
// the next reload or removal. Without one, the shared instance is used.
TerminalQuickPathFiles& RecommendationBlacklistManagerView::quickPathFiles() const
{
    return quickPathFilesOverride ? *quickPathFilesOverride : TerminalQuickPathFiles::shared();
}

// Follows the same rule as quickPathFiles(), but has its own override, so one store can be
// replaced without the other.
LearnedCommandStore& RecommendationBlacklistManagerView::commandStore() const
{
    return commandStoreOverride ? *commandStoreOverride : LearnedCommandStore::shared();
}

// Empties one block and builds it again: a title, then either a placeholder or one row per entry.
// isPath is only handed on to the remove buttons, which need it to choose the store.
void RecommendationBlacklistManagerView::fill(QVBoxLayout* block, const char* titleKey,
                                              const std::vector<std::string>& entries, const char* emptyKey,
                                              bool isPath)
{
    // takeAt(0) hands over the layout item and shifts the rest down, so the loop ends with null
    // once the block is empty. The item and its widget are separate objects: deleting the item
    // does not delete the widget, which is why each gets its own cleanup.
    while (auto* item = block->takeAt(0)) {
        if (auto* widget = item->widget()) {
            widget->hide();
            // Out of the tree now: gone from lookups before the deferred delete.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    auto* title = label(localized(titleKey), TextStyle::caption2, true);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    block->addWidget(title);
    if (entries.empty()) {
        auto* empty = label(localized(emptyKey), TextStyle::caption2, true);
        empty->setObjectName(QStringLiteral("emptyText"));
        block->addWidget(empty);
        return;
    }
    for (const auto& entry : entries) {
        auto* row = new QFrame;
        row->setObjectName(QStringLiteral("blacklistRow"));
        // The label's visible text may be shortened later, so the full entry is kept apart from
        // it, here as a property of the row and below as tooltip and label property.
        row->setProperty("entry", qs(entry));
        row->setStyleSheet(QStringLiteral("QFrame#blacklistRow { background-color: %1; border-radius: 6px; }")
                               .arg(cssColor(skin_.controlFill())));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 4, 8, 4);
        line->setSpacing(8);
        auto* text = new QLabel;
        QFont mono = text->font();
        mono.setFamily(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        // Scales relative to the label's default size instead of fixing one: 10 points become 9.
        mono.setPointSizeF(mono.pointSizeF() * 0.9);
        text->setFont(mono);
        text->setObjectName(QStringLiteral("entryText"));
        // With Ignored the label's size hint has no say in the width, so a very long path cannot
        // stretch the row. The minimum of 40 keeps a few characters visible and matches the floor
        // used when eliding.
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        text->setMinimumWidth(40);
        text->setToolTip(qs(entry));
        text->setProperty("fullText", qs(entry));
        line->addWidget(text, 1);
        line->addSpacing(8);
        auto* remove = new QToolButton;
        remove->setObjectName(QStringLiteral("removeEntry"));
        remove->setAutoRaise(true);
        remove->setText(withSymbol("xmark.circle.fill", {}));
        remove->setToolTip(localized("settings.blacklist.remove"));
        // The entry is captured by value, because the loop variable refers to a vector that
        // reload() replaces. The manager is the context of both the connection and the timer, so
        // nothing fires after it is destroyed. The call is written this->remove because the bare
        // name would find the local button instead of the method.
        QObject::connect(remove, &QToolButton::clicked, this, [this, entry, isPath] {
            // Queued: the click's own button goes away with the reload.
            QTimer::singleShot(0, this, [this, entry, isPath] { this->remove(entry, isPath); });
        });
        line->addWidget(remove);
        block->addWidget(row);
        // One line, the middle elided to the width the row leaves.
        auto elide = [text = QPointer<QLabel>(text), entry] {
            if (text)
                text->setText(text->fontMetrics().elidedText(qs(entry), Qt::ElideMiddle, std::max(40, text->width())));
        };
        // The first call gives the label some text before layout has settled its width; the filter
        // below repeats it with each real size. Setting text from a resize cannot loop, since the
        // ignored size hint keeps the text from changing the width.
        elide();
        text->installEventFilter(new ElideOnResize(text, elide));
    }
}

// The widget already has its new geometry when the resize event arrives, so elide_ can read the
// new width. The base call returns false, which lets the label go on to handle the event itself.
bool ElideOnResize::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
        elide_();
    return QObject::eventFilter(watched, event);
}

// Sidebar sections.

SidebarSectionRow::SidebarSectionRow(SettingsView& view, SidebarSectionKind kind, QWidget* parent)
    : QFrame(parent), view_(view), kind_(kind)
{
    setObjectName(QStringLiteral("sidebarSectionRow"));
    setProperty("kind", QString::fromUtf8(toString(kind).data()));
    setAcceptDrops(true);
    auto& p = view.preferences();
    const auto& order = p.sidebarSectionOrder();
    // The ends of the order decide which arrow is disabled: with sections x, y, z, row x cannot go
    // up and row z cannot go down, and a lone section can do neither. The empty test comes first
    // because front() and back() are undefined on an empty container.
    const bool first = !order.empty() && order.front() == kind;
    const bool last = !order.empty() && order.back() == kind;
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(8);
    handle_ = new QLabel(withSymbol("line.3.horizontal", {}));
    handle_->setObjectName(QStringLiteral("dragHandle"));
    handle_->setFixedSize(20, 28);
    handle_->setAlignment(Qt::AlignCenter);
    handle_->setCursor(Qt::OpenHandCursor);
    handle_->setToolTip(localized("sidebar.section.drag.help"));
    handle_->setAccessibleName(localized("sidebar.section.drag.help"));
    // The row filters its handle's events, so only a press on the handle starts a drag, while the
    // buttons and the checkbox keep their normal clicks.
    handle_->installEventFilter(this);
    line->addWidget(handle_);
    auto* symbol = label(withSymbol(systemImage(kind), {}), TextStyle::body, true);
    symbol->setFixedWidth(18);
    line->addWidget(symbol);
    line->addWidget(label(localized(titleKey(kind)), TextStyle::body));
    line->addStretch(1);
    line->addSpacing(8);
    auto* up = new QToolButton;
    up->setObjectName(QStringLiteral("moveUp"));
    up->setAutoRaise(true);
    up->setText(withSymbol("chevron.up", {}));
    up->setToolTip(localized("settings.sidebar_sections.move_up"));
    up->setEnabled(!first);
    connect(up, &QToolButton::clicked, this, [&p, kind] { p.moveSidebarSection(kind, -1); });
    line->addWidget(up);
    auto* down = new QToolButton;
    down->setObjectName(QStringLiteral("moveDown"));
    down->setAutoRaise(true);
    down->setText(withSymbol("chevron.down", {}));
    down->setToolTip(localized("settings.sidebar_sections.move_down"));
    down->setEnabled(!last);
    connect(down, &QToolButton::clicked, this, [&p, kind] { p.moveSidebarSection(kind, 1); });
    line->addWidget(down);
    visible_ = new QCheckBox;
    visible_->setObjectName(QStringLiteral("visible"));
    // Set before toggled is connected, so showing the stored state does not write it back.
    visible_->setChecked(p.isSidebarSectionVisible(kind));
    visible_->setToolTip(localized("settings.sidebar_sections.visible.help"));
    visible_->setAccessibleName(localized("settings.sidebar_sections.visible"));
    connect(visible_, &QCheckBox::toggled, this, [&p, kind](bool on) { p.setSidebarSection(kind, on); });
    line->addWidget(visible_);
    // The style selector uses the object name given at the top of the constructor.
    showTarget();
}

void SidebarSectionRow::showTarget()
{
    const auto skin = view_.preferences().skin();
    // An empty optional is unequal to any kind, so without a drag in progress the row gets the
    // plain style.
    const bool target = view_.sidebarSectionDropTarget == kind_;
    setProperty("dropTarget", target);
    setStyleSheet(target ? QStringLiteral("QFrame#sidebarSectionRow { background-color: %1; border: 1.5px solid %2; "
                                          "border-radius: 9px; }")
                               .arg(cssColor(skin.accent().at(0.18)), cssColor(skin.accent().at(0.55)))
                         : QStringLiteral("QFrame#sidebarSectionRow { background-color: %1; border-radius: 9px; }")
                               .arg(cssColor(skin.controlFill().at(skin.controlFill().alpha * 0.6))));
}

// A press on the handle starts a drag whose payload is the section's kind as text, the same form
// drop() reads. exec() runs until the drag ends, so drag events on the rows are handled inside
// this call. Returning true keeps the press from the label. The drag owns its mime data.
bool SidebarSectionRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == handle_ && event->type() == QEvent::MouseButtonPress) {
        auto* drag = new QDrag(handle_);
        auto* data = new QMimeData;
        data->setText(QString::fromUtf8(toString(kind_).data()));
        drag->setMimeData(data);
        drag->exec(Qt::MoveAction);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// The target lives in the view rather than in the row, so at most one section is highlighted, and
// rows built by the refresh can see it.
void SidebarSectionRow::setDropTarget(bool on)
{
    view_.sidebarSectionDropTarget = on ? std::optional(kind_) : std::nullopt;
    view_.refresh();
}

// Without text the event is left unaccepted, so Qt sends this row no drop. Text of any content
// passes here; whether it names a usable section is settled in drop().
void SidebarSectionRow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasText())
        return;
    event->setDropAction(Qt::MoveAction);
    event->accept();
    setDropTarget(true);
}

void SidebarSectionRow::dragLeaveEvent(QDragLeaveEvent* event)
{
    QFrame::dragLeaveEvent(event);
    // Clears the highlight only if it is still this row's. If another row has taken over the
    // target, a late leave must not erase it.
    if (view_.sidebarSectionDropTarget == kind_)
        setDropTarget(false);
}

void SidebarSectionRow::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    drop(event->mimeData()->text().toStdString());
}

// The source is worked out now, while the event's data is at hand, and the move is queued, because
// the refresh may replace this very row. The lambda captures the view and copied kinds but not the
// row, and its timer belongs to the view. Text that gives no source moves nothing, yet the
// highlight is still cleared.
void SidebarSectionRow::drop(const std::string& text)
{
    auto& view = view_;
    const auto target = kind_;
    const auto source = SidebarSectionOrder::droppedKind(text, target);
    QTimer::singleShot(0, &view, [&view, source, target] {
        if (source)
            SidebarSectionOrder::move(*source, target, view.preferences());
        view.sidebarSectionDropTarget.reset();
        view.refresh();
    });
}

void buildSidebarSectionsSection(SettingsView& view, SettingsPage& page)
{
    auto& p = view.preferences();
    auto* column = page.column();
    column->addWidget(label(localized("settings.sidebar_sections"), TextStyle::headline));
    column->addWidget(label(localized("settings.sidebar_sections.summary"), TextStyle::caption, true, true));
    column->addWidget(rebuilding(
        page,
        [&view, &p] {
            // The key spells out what the rows draw: order, "+" or "-" for visibility, "*" for the
            // drop target, then the skin. A visible x followed by a hidden, targeted y gives
            // "x+,y-*," and the skin's raw value. New preference state shown in a row belongs here
            // as well, or a change to it would leave the key the same.
            std::string key;
            for (auto kind : p.sidebarSectionOrder())
                key += std::string(toString(kind)) + (p.isSidebarSectionVisible(kind) ? "+" : "-")
                       + (view.sidebarSectionDropTarget == kind ? "*" : "") + ",";
            return key + std::string(p.skin().rawValue());
        },
        [&view, &p](QVBoxLayout* box) {
            box->setSpacing(10);
            for (auto kind : p.sidebarSectionOrder())
                box->addWidget(new SidebarSectionRow(view, kind));
        },
        10));
}

} // namespace corvane::ui
