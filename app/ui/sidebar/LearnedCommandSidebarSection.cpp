/*
 * Shows the top learned commands as clickable rows and turns clicks and menu choices into calls on
 * the library. A change in the library queues a rebuild(), which throws away all rows and makes
 * new ones from visibleRecords(). A click goes through run(), which asks for confirmation by
 * runAlert and reports a failure by presentError. Menu entries only call the library; the rows
 * follow through its changed signal, not through the menu handlers. Handlers keep their own copies
 * of the record or its id, since the list a row was built from is gone by the time it is clicked.
 */
#include "app/ui/sidebar/LearnedCommandSidebarSection.h"

#include "app/features/learned/LearnedCommandRunConfirmation.h"
#include "app/model/L10n.h"
#include "app/model/workspace/TerminalContextExecutionError.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/menus/TerminalMenuBar.h"
#include "app/ui/sidebar/ElidedLabel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

} // namespace

LearnedCommandSidebarSection::LearnedCommandSidebarSection(
    std::shared_ptr<TerminalWorkspace> workspace, std::shared_ptr<LearnedCommandLibrary> library,
    std::function<std::vector<SSHConnectionProfile>()> sshProfiles, TerminalVisualSkin skin,
    TerminalPreferences* preferences, QWidget* parent)
    : SidebarSection(text("learned_command.section"), QStringLiteral("bolt.fill"), skin, false,
                     SidebarSectionKind::learnedCommands, preferences, new QWidget, parent),
      workspace_(std::move(workspace)), library_(std::move(library)), sshProfiles_(std::move(sshProfiles)), skin_(skin)
{
    column_ = new QVBoxLayout(content());
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(4);
    // Both handlers are public members with a modal dialog as the default, so a caller can replace
    // them after construction. window() is evaluated when the dialog opens, by which time the
    // section may sit in another window than at construction.
    runAlert = [this](const TerminalCommandAlert& alert) { return runModalAlert(alert, window()); };
    presentError = [this](const QString& title, const QString& message) {
        QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::NoButton, window());
        box.addButton(text("action.ok"), QMessageBox::RejectRole);
        box.exec();
    };
    if (library_) {
        changes_ = library_->changed.connect([this] {
            std::weak_ptr<bool> alive = alive_;
            // The rebuild waits for the next event-loop turn because the signal can come from a
            // row's own click or menu handler, and rebuild() deletes rows at once. Deleting a
            // button while it is still emitting clicked would leave Qt working on freed memory.
            // With the section as context object, the call is dropped if the section is destroyed
            // first.
            QTimer::singleShot(0, this, [this, alive] {
                if (alive.lock())
                    rebuild();
            });
        });
    }
    rebuild();
}

std::vector<LearnedCommandRecord> LearnedCommandSidebarSection::visibleRecords(const LearnedCommandLibrary& library)
{
    auto records = library.recommendedLearnedCommands();
    // The guard makes resize() a pure cut: 9 records become the first 6, while 4 stay 4 instead of
    // being padded with blank ones.
    if (records.size() > maximumRows)
        records.resize(maximumRows);
    return records;
}

void LearnedCommandSidebarSection::rebuild()
{
    // takeAt() gives up ownership of the layout item but not of its widget, so both are deleted
    // here. The loop ends when the layout is empty and returns null.
    while (auto* item = column_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // rows_ holds plain pointers to the buttons just deleted, so it has to be emptied in the same
    // pass.
    rows_.clear();
    // A missing library counts as an empty one and leads to the placeholder text.
    const auto records = library_ ? visibleRecords(*library_) : std::vector<LearnedCommandRecord>{};
    const QColor ink = primaryTextColor(skin_.isDarkColorScheme());
    QColor secondary = ink;
    // The weaker ink is the same colour at 60 percent opacity. It is written out as HexArgb below,
    // since the default name() drops the alpha.
    secondary.setAlphaF(0.6f);
    if (records.empty()) {
        auto* empty = new QLabel(text("learned_command.empty"), content());
        empty->setObjectName(QStringLiteral("learned-commands-empty"));
        empty->setWordWrap(true);
        QFont font = empty->font();
        font.setPointSizeF(font.pointSizeF() * 0.9);
        empty->setFont(font);
        empty->setStyleSheet(QStringLiteral("color: %1;").arg(secondary.name(QColor::HexArgb)));
        column_->addWidget(empty);
        return;
    }
    for (const auto& record : records) {
        auto* row = new QPushButton(content());
        row->setObjectName(QStringLiteral("learned-command-row"));
        // The id as a property lets a row be matched to its record from outside.
        row->setProperty("recordID", QString::fromStdString(record.id));
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        row->setFlat(true);
        // Symbol, command over its place, and the play mark at the trailing edge.
        auto* label = new QHBoxLayout(row);
        label->setContentsMargins(8, 6, 8, 6);
        label->setSpacing(7);
        auto* symbol = new QLabel(
            symbolGlyph(record.isPinned ? QStringLiteral("pin.fill") : QString::fromUtf8(symbolName(record.category))),
            row);
        symbol->setObjectName(QStringLiteral("symbol"));
        symbol->setFixedWidth(14);
        symbol->setFont(scaledFont(row->font(), 0.9, QFont::Bold));
        symbol->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(skin_.accent())));
        label->addWidget(symbol);
        auto* names = new QVBoxLayout;
        names->setSpacing(2);
        auto* command = new ElidedLabel(QString::fromStdString(record.command), Qt::ElideMiddle, row);
        command->setObjectName(QStringLiteral("command"));
        command->setFont(scaledFont(row->font(), 0.9, QFont::DemiBold));
        command->setStyleSheet(QStringLiteral("color: %1;").arg(ink.name()));
        auto* place = new ElidedLabel(QString::fromStdString(record.context.summaryText()), Qt::ElideMiddle, row);
        place->setObjectName(QStringLiteral("place"));
        place->setFont(scaledFont(row->font(), 0.8));
        place->setStyleSheet(QStringLiteral("color: %1;").arg(secondary.name(QColor::HexArgb)));
        names->addWidget(command);
        names->addWidget(place);
        // Stretch 1 gives the names all the width that symbol and play mark leave, and the elided
        // labels cut themselves to it.
        label->addLayout(names, 1);
        label->addSpacing(2);
        auto* play = new QLabel(symbolGlyph(QStringLiteral("play.fill")), row);
        play->setObjectName(QStringLiteral("play"));
        play->setFont(scaledFont(row->font(), 0.8, QFont::Bold));
        play->setStyleSheet(QStringLiteral("color: %1;").arg(secondary.name(QColor::HexArgb)));
        label->addWidget(play);
        // The labels cover the button, so they let the mouse through; clicks, hover and the
        // context menu then belong to the button beneath.
        for (auto* child : {static_cast<QWidget*>(symbol), static_cast<QWidget*>(command), static_cast<QWidget*>(place),
                            static_cast<QWidget*>(play)})
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A push button works out its size from its own text and icon, both empty here, and not
        // from a layout set on it. Without this minimum the row would be too low for its two
        // lines.
        row->setMinimumHeight(label->sizeHint().height());
        row->setToolTip(QString::fromStdString(record.command));
        row->setAccessibleName(QString::fromStdString(record.command));
        row->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 7px; }")
                               .arg(cssColor(skin_.controlFill())));
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        // The record is captured by copy, as the loop variable refers into a local vector.
        connect(row, &QPushButton::clicked, this, [this, record] { run(record); });
        connect(row, &QWidget::customContextMenuRequested, this, [this, row, record](const QPoint& at) {
            QMenu* menu = makeContextMenu(record, row);
            // popup() returns at once, so the menu has to outlive this handler and is deleted when
            // it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(row->mapToGlobal(at));
        });
        column_->addWidget(row);
        rows_.push_back(row);
    }
}

QMenu* LearnedCommandSidebarSection::makeContextMenu(const LearnedCommandRecord& record, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // A weak pointer keeps an open menu from prolonging the library's life; an entry chosen after
    // the library is gone does nothing.
    std::weak_ptr<LearnedCommandLibrary> weak = library_;
    const std::string id = record.id;
    const bool pinned = record.isPinned;
    auto add = [&](std::string_view key, const char* symbol, std::function<void(LearnedCommandLibrary&)> action) {
        auto* item = menu->addAction(symbolGlyph(QString::fromLatin1(symbol)) + QStringLiteral("  ") + text(key));
        // The localization key doubles as object name, so an entry can be found whatever the
        // language.
        item->setObjectName(QString::fromUtf8(key.data(), static_cast<int>(key.size())));
        QObject::connect(item, &QAction::triggered, menu, [weak, action] {
            if (auto library = weak.lock())
                action(*library);
        });
    };
    // The pinned state is read when the menu is made, and the entry sets the opposite: for a
    // pinned record it reads "unpin" and calls setPinned(false, id).
    add(pinned ? "learned_command.unpin" : "learned_command.pin", pinned ? "pin.slash" : "pin",
        [id, pinned](LearnedCommandLibrary& l) { l.setPinned(!pinned, id); });
    add("learned_command.dismiss", "eye.slash", [id](LearnedCommandLibrary& l) { l.dismiss(id); });
    menu->addSeparator();
    add("learned_command.delete", "trash", [id](LearnedCommandLibrary& l) { l.forget(id); });
    add("learned_command.blacklist", "nosign", [id](LearnedCommandLibrary& l) { l.blacklist(id); });
    return menu;
}

void LearnedCommandSidebarSection::run(const LearnedCommandRecord& record)
{
    // The order matters: without a library or workspace the user is not asked to confirm a command
    // that could not run anyway.
    if (!library_ || !workspace_ || !confirmLearnedCommandRun(record, runAlert))
        return;
    try {
        // The profiles are fetched at the moment of the run, so edits made since the row was built
        // count. Without a provider the list is empty.
        library_->run(*workspace_, record, sshProfiles_ ? sshProfiles_() : std::vector<SSHConnectionProfile>{},
                      Date::now());
    } catch (const TerminalContextExecutionError& error) {
        // Only context errors are handled here; an exception of another type passes on to the
        // caller.
        QApplication::beep();
        errorMessage_ = error.localizedDescription();
        if (presentError)
            presentError(text("learned_command.error.title"), QString::fromStdString(errorMessage_));
        // errorMessage_ is filled only while presentError runs. The default handler blocks until
        // the box is closed, so the text can be read for as long as it is on screen.
        errorMessage_.clear();
    }
}

} // namespace corvane::ui
