#include "app/ui/palette/CommandPaletteView.h"

#include "Vorlith/view/TerminalKeyEventRecord.h"
#include "app/model/L10n.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// One row: the title with the kind at the trailing edge, the subtitle below.
QWidget* makeRow(const CommandPaletteItem& item)
{
    auto* row = new QWidget;
    auto* layout = new QGridLayout(row);
    layout->setContentsMargins(10, 6, 10, 6);
    auto* title = new QLabel(qs(item.title));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* kind = new QLabel(qs(item.kindTitle));
    kind->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* subtitle = new QLabel(qs(item.subtitle));
    subtitle->setEnabled(false);
    layout->addWidget(title, 0, 0);
    layout->addWidget(kind, 0, 1);
    layout->addWidget(subtitle, 1, 0, 1, 2);
    return row;
}

} // namespace

CommandPaletteView::CommandPaletteView(Actions actions, QWidget* parent) : QFrame(parent), actions_(std::move(actions))
{
    setObjectName("commandPalette");
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(paletteWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(listPadding / 2, listPadding / 2, listPadding / 2, listPadding / 2);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(qs(L10n::string("command_palette.placeholder")));
    search_->installEventFilter(this);
    list_ = new QListWidget(this);
    list_->setSpacing(rowSpacing / 2);
    list_->setUniformItemSizes(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setResizeMode(QListView::Adjust);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(search_);
    layout->addWidget(list_);
    connect(search_, &QLineEdit::textChanged, this, [this] { refilter(); });
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        select(list_->row(item));
        executeSelected();
    });
    hide();
}

void CommandPaletteView::present()
{
    model_.setItems(actions_.sources ? CommandPaletteModel::catalogue(actions_.sources())
                                     : std::vector<CommandPaletteItem>{});
    search_->blockSignals(true);
    search_->clear();
    search_->blockSignals(false);
    refilter();
    if (!isVisible()) {
        QWidget* focused = QApplication::focusWidget();
        previousFocus_ = focused && !isAncestorOf(focused) ? focused : nullptr;
    }
    show();
    raise();
    search_->setFocus();
}

void CommandPaletteView::dismiss()
{
    if (!isVisible())
        return;
    hide();
    if (previousFocus_)
        previousFocus_->setFocus();
    if (actions_.dismissed)
        actions_.dismissed();
}

void CommandPaletteView::refilter()
{
    shown_ = model_.filteredItems(search_->text().toStdString());
    list_->clear();
    for (const auto& item : shown_) {
        auto* row = new QListWidgetItem(list_);
        row->setSizeHint(QSize(1, rowHeight));
        list_->setItemWidget(row, makeRow(item));
    }
    const int visible = CommandPaletteScrollPolicy::visibleRowCount(static_cast<int>(shown_.size()), rowHeight,
                                                                    rowSpacing, listPadding, maximumListHeight);
    list_->setFixedHeight(std::max(visible, 1) * (rowHeight + rowSpacing) + listPadding);
    list_->verticalScrollBar()->setValue(0);
    selected_ = 0;
    if (!shown_.empty())
        list_->setCurrentRow(0);
    adjustSize();
}

int CommandPaletteView::topIndex() const { return list_->verticalScrollBar()->value(); }

void CommandPaletteView::select(int index)
{
    if (shown_.empty())
        return;
    selected_ = std::clamp(index, 0, static_cast<int>(shown_.size()) - 1);
    list_->setCurrentRow(selected_);
    const int count = static_cast<int>(shown_.size());
    const int visible = CommandPaletteScrollPolicy::visibleRowCount(count, rowHeight, rowSpacing, listPadding,
                                                                    maximumListHeight);
    const auto plan = CommandPaletteScrollPolicy::plan(topIndex(), selected_, visible, count, scrollMargin);
    if (plan.scrollTopTo)
        list_->verticalScrollBar()->setValue(*plan.scrollTopTo);
}

void CommandPaletteView::executeSelected()
{
    if (selected_ < 0 || selected_ >= static_cast<int>(shown_.size()))
        return;
    const auto action = shown_[static_cast<std::size_t>(selected_)].action;
    dismiss();
    if (actions_.execute)
        actions_.execute(action);
}

void CommandPaletteView::perform(CommandPaletteKeyboardAction action)
{
    switch (action) {
    case CommandPaletteKeyboardAction::selectPrevious: select(selected_ - 1); break;
    case CommandPaletteKeyboardAction::selectNext: select(selected_ + 1); break;
    case CommandPaletteKeyboardAction::execute: executeSelected(); break;
    case CommandPaletteKeyboardAction::dismiss: dismiss(); break;
    }
}

std::optional<CommandPaletteKeyboardAction> CommandPaletteView::keyboardAction(const QKeyEvent& event)
{
    const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
    const auto code = vorlith::TerminalKeyEventRecordBuilder::keyCodeForQtKey(event.key(), keypad);
    std::uint32_t flags = 0;
    const auto modifiers = event.modifiers();
    if (modifiers.testFlag(Qt::ShiftModifier))
        flags |= vorlith::KeyModifierFlags::shift;
    if (modifiers.testFlag(Qt::ControlModifier))
        flags |= vorlith::KeyModifierFlags::control;
    if (modifiers.testFlag(Qt::AltModifier))
        flags |= vorlith::KeyModifierFlags::option;
    if (modifiers.testFlag(Qt::MetaModifier))
        flags |= vorlith::KeyModifierFlags::command;
    return CommandPaletteModel::keyboardAction(event.type() == QEvent::KeyPress, code, flags);
}

bool CommandPaletteView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        if (const auto action = keyboardAction(*static_cast<QKeyEvent*>(event))) {
            perform(*action);
            return true; // consumed: the key must not also reach the field or the terminal
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace corvane::ui
