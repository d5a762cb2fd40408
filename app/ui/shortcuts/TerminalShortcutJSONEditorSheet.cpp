/*
 * Builds the sheet's widgets around one state object, `state_`, and keeps the two in step. An edit
 * goes into the state first, and the password panel is rebuilt when the selected input, the number
 * of inputs or the decodability of the text has changed. Button presses act on the state or on the
 * owner's callbacks, and `refreshMessages` then copies the resulting messages into labels. The
 * constructor has to create the error label and the password panel before its closing call to
 * `rebuildPasswords`, which uses both.
 */
#include "app/ui/shortcuts/TerminalShortcutJSONEditorSheet.h"

#include "app/features/shortcuts/TerminalShortcutStore.h"
#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

QString text(const char* key) { return QString::fromStdString(L10n::string(key)); }

// Sets the text at nine tenths of the label's own font size, so 10 points become 9. `secondary`
// gives it the palette's placeholder colour, as used for the notice and the password status.
QLabel* wrapped(const QString& content, QWidget* parent, bool secondary = false)
{
    auto* label = new QLabel(content, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A titled panel on a faint rounded background, 354 points wide.
QWidget* panel(const QString& symbol, const char* titleKey, QVBoxLayout*& column, QWidget* parent)
{
    auto* box = new QFrame(parent);
    // The style sheet's `QFrame#panel` selector depends on this name. Without it the background
    // would also apply to the labels inside, since QLabel is a QFrame too.
    box->setObjectName(QStringLiteral("panel"));
    // Fixes the minimum and maximum width alike, so `holdHeight` can read 354 back from
    // `minimumWidth()`.
    box->setFixedWidth(354);
    box->setStyleSheet(QStringLiteral("QFrame#panel { background: rgba(127, 127, 127, 0.08); border-radius: 8px; }"));
    // Handed back through the reference so that the caller can add rows. The title becomes item 0,
    // which `rebuildPasswords` relies on when it empties the column.
    column = new QVBoxLayout(box);
    column->setContentsMargins(10, 8, 10, 10);
    column->setSpacing(6);
    auto* title = new QLabel(symbolGlyph(symbol) + QStringLiteral("  ") + text(titleKey), box);
    title->setProperty("symbolName", symbol);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    return box;
}

// Wrapped labels ask for more height than a panel's minimum says: the panel keeps the height
// its content takes at its fixed width, so the window never squeezes it under the editor.
void holdHeight(QWidget* box) { box->setMinimumHeight(box->layout()->totalHeightForWidth(box->minimumWidth())); }

} // namespace

TerminalShortcutJSONEditorSheet::TerminalShortcutJSONEditorSheet(std::string json, std::function<void()> onCancel,
                                                                 std::function<void(const std::string&)> onSave,
                                                                 QWidget* parent)
    : QWidget(parent), state_(std::move(json)), onCancel_(std::move(onCancel)), onSave_(std::move(onSave))
{
    setObjectName(QStringLiteral("shortcut-json-editor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto* title = new QLabel(text("shortcut.edit_json"), this);
    QFont headline = title->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    title->setFont(headline);
    column->addWidget(title);

    // Filled before `textChanged` is connected, so the initial text sets off no rebuild. The call
    // at the end of the constructor does the first one.
    editor_ = new QPlainTextEdit(QString::fromStdString(state_.text()), this);
    editor_->setObjectName(QStringLiteral("json"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(mono.pointSizeF() * 0.9);
    editor_->setFont(mono);
    editor_->setFixedSize(720, 320);
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor_->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { border: 1px solid rgba(127, 127, 127, 0.45); border-radius: 6px; padding: 4px; }"));
    column->addWidget(editor_);

    auto* panels = new QHBoxLayout;
    panels->setSpacing(12);
    QVBoxLayout* help = nullptr;
    auto* helpPanel = panel(QStringLiteral("questionmark.circle"), "shortcut.edit_help.title", help, this);
    for (const char* key : {"shortcut.edit_help.text_input", "shortcut.edit_help.password_input",
                            "shortcut.edit_help.wait", "shortcut.edit_help.access"})
        help->addWidget(wrapped(text(key), helpPanel));
    // Takes up spare height at the bottom, so the help texts stay together under the title.
    help->addStretch(1);
    holdHeight(helpPanel);
    passwords_ = panel(QStringLiteral("key"), "shortcut.password.section", passwordColumn_, this);
    // Top alignment lets each panel keep its own height instead of growing to match a taller
    // neighbour.
    panels->addWidget(helpPanel, 0, Qt::AlignTop);
    panels->addWidget(passwords_, 0, Qt::AlignTop);
    panels->addStretch(1);
    column->addLayout(panels);

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("error"));
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: #ff3b30;"));
    column->addWidget(error_);

    auto* footer = new QHBoxLayout;
    auto* path = new QLabel(QString::fromStdString(TerminalShortcutStore::fileURL()), this);
    path->setObjectName(QStringLiteral("path"));
    // Starts from the editor's font, already reduced to 0.9, and shrinks it again by 0.85: a 10
    // point system font gives 7.65 points here.
    QFont small = mono;
    small.setPointSizeF(mono.pointSizeF() * 0.85);
    path->setFont(small);
    path->setForegroundRole(QPalette::PlaceholderText);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    footer->addWidget(path, 1);
    cancel_ = new QPushButton(text("action.cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    save_ = new QPushButton(text("action.save"), this);
    save_->setObjectName(QStringLiteral("save"));
    save_->setDefault(true);
    save_->setAutoDefault(true);
    footer->addWidget(cancel_);
    footer->addWidget(save_);
    column->addLayout(footer);

    QObject::connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        // Both values are read before `setText` so that the old and new states can be compared. A
        // keystroke that breaks the JSON flips `textDecodes`, and the controls give way to the
        // notice. The count is compared with the property left by the last rebuild, so adding an
        // input is noticed even when the selection stays the same.
        const auto before = state_.selectedProtectedInput();
        const bool decoded = state_.textDecodes();
        state_.setText(editor_->toPlainText().toStdString());
        // Only a change of what the panel lists rebuilds it, so typing keeps the field's focus.
        if (before != state_.selectedProtectedInput() || decoded != state_.textDecodes()
            || passwords_->property("inputs").toInt() != static_cast<int>(state_.protectedInputs().size()))
            rebuildPasswords();
    });
    QObject::connect(cancel_, &QPushButton::clicked, this, [this] {
        if (onCancel_)
            onCancel_();
    });
    QObject::connect(save_, &QPushButton::clicked, this, [this] {
        // The result of `save` is dropped because `refreshMessages` reads the outcome from the
        // state. That call still uses this sheet after the callback returns, so an owner that
        // closes the sheet must not destroy it inside `onSave`.
        if (onSave_)
            (void)state_.save(onSave_);
        refreshMessages();
    });
    rebuildPasswords();
}

// Replaces the panel's contents with either a single notice or the full set of controls, all taken
// from `state_`. The picker's own handler does not come here, so changing the choice leaves the
// picker and the field in place.
void TerminalShortcutJSONEditorSheet::rebuildPasswords()
{
    // Everything below the panel's title goes.
    while (passwordColumn_->count() > 1) {
        // Taking item 1 moves the later ones down, so the index stays the same on each pass. The
        // layout gives up the item, which is deleted here, but the widget is still a child of the
        // panel and goes only when the event loop runs.
        auto* item = passwordColumn_->takeAt(1);
        if (auto* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // The old widgets may still exist at this point. Null pointers keep `refreshMessages` from
    // touching them while only the notice is shown.
    passwordMessage_ = nullptr;
    passwordField_ = nullptr;
    const auto inputs = state_.protectedInputs();
    passwords_->setProperty("inputs", static_cast<int>(inputs.size()));
    if (!state_.textDecodes() || inputs.empty()) {
        auto* notice = wrapped(
            text(state_.textDecodes() ? "shortcut.password.empty" : "shortcut.password.invalid_json"), passwords_,
            true);
        notice->setObjectName(QStringLiteral("notice"));
        passwordColumn_->addWidget(notice);
        holdHeight(passwords_);
        return;
    }
    const auto selected = state_.selectedProtectedInput();
    auto* picker = new QComboBox(passwords_);
    picker->setObjectName(QStringLiteral("picker"));
    picker->setToolTip(text("shortcut.password.choose"));
    for (const auto& input : inputs)
        picker->addItem(QString::fromStdString(TerminalShortcutJSONEditorState::label(input)),
                        QString::fromStdString(input.id()));
    // The choice is found again by id, because positions can shift when the text changes. With the
    // second of two inputs selected, `i` = 1 matches. This runs before the signal is connected, so
    // restoring the choice does not clear anything.
    for (int i = 0; i < picker->count(); ++i)
        if (selected && picker->itemData(i).toString().toStdString() == selected->id())
            picker->setCurrentIndex(i);
    // Clearing the field on a new choice keeps a secret typed for one event from being stored
    // under another. The clearing also empties `passwordText`, through the field's `textChanged`
    // handler.
    QObject::connect(picker, &QComboBox::currentIndexChanged, this, [this, picker](int index) {
        state_.select(picker->itemData(index).toString().toStdString());
        if (passwordField_)
            passwordField_->clear();
        refreshMessages();
    });
    passwordColumn_->addWidget(picker);

    passwordField_ = new QLineEdit(passwords_);
    passwordField_->setObjectName(QStringLiteral("secret"));
    passwordField_->setEchoMode(QLineEdit::Password);
    passwordField_->setPlaceholderText(text("shortcut.password.value"));
    QObject::connect(passwordField_, &QLineEdit::textChanged, this,
                     [this](const QString& typed) { state_.passwordText = typed.toStdString(); });
    passwordColumn_->addWidget(passwordField_);

    auto* append = new QCheckBox(text("shortcut.password.append_return"), passwords_);
    append->setObjectName(QStringLiteral("append-return"));
    // The tick is kept in the state, so it survives a rebuild that replaces the checkbox.
    append->setChecked(state_.appendReturnToPassword);
    QObject::connect(append, &QCheckBox::toggled, this, [this](bool on) { state_.appendReturnToPassword = on; });
    passwordColumn_->addWidget(append);

    passwordMessage_ = wrapped({}, passwords_, true);
    passwordMessage_->setObjectName(QStringLiteral("password-message"));
    passwordColumn_->addWidget(passwordMessage_);

    auto* buttons = new QHBoxLayout;
    auto* clear = new QPushButton(text("shortcut.password.clear"), passwords_);
    clear->setObjectName(QStringLiteral("clear-secret"));
    auto* store = new QPushButton(text("shortcut.password.save"), passwords_);
    store->setObjectName(QStringLiteral("store-secret"));
    // Return in the secret field stores the secret, not the whole text.
    store->setAutoDefault(false);
    clear->setAutoDefault(false);
    QObject::connect(clear, &QPushButton::clicked, this, [this] {
        state_.clearPassword();
        passwordField_->clear();
        refreshMessages();
    });
    // An empty `passwordText` after `storePassword` is the sign to empty the field. Otherwise the
    // typed secret stays there for another try.
    QObject::connect(store, &QPushButton::clicked, this, [this] {
        state_.storePassword();
        if (state_.passwordText.empty())
            passwordField_->clear();
        refreshMessages();
    });
    buttons->addStretch(1);
    buttons->addWidget(clear);
    buttons->addWidget(store);
    // The buttons sit in a widget and not in a bare nested layout, because the loop that empties
    // the panel deletes only the widgets it finds directly in its items.
    auto* row = new QWidget(passwords_);
    row->setLayout(buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    passwordColumn_->addWidget(row);
    // Messages come first: a hidden label takes no room in the layout, so its visibility must be
    // settled before the height is measured.
    refreshMessages();
    holdHeight(passwords_);
}

void TerminalShortcutJSONEditorSheet::refreshMessages()
{
    // Null while the panel shows only its notice. The save error below is refreshed in either
    // case.
    if (passwordMessage_) {
        passwordMessage_->setText(QString::fromStdString(state_.passwordMessage()));
        passwordMessage_->setVisible(!state_.passwordMessage().empty());
    }
    error_->setText(QString::fromStdString(state_.errorMessage()));
    error_->setVisible(!state_.errorMessage().empty());
}

} // namespace corvane::ui
