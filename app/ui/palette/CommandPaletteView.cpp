/*
 * Draws and drives a command palette: a dimmed backdrop over the parent widget with a panel
 * holding a search field, a result list and key hints. present() loads the look and the items, and
 * each edit of the search text filters them into shown_, which the list model borrows and the row
 * delegate paints. The keyboard focus stays in the search field, whose event filter turns palette
 * keys into moves, execution or dismissal, while the mouse selects by hovering and runs by
 * clicking. Selection lives in this class and its model, not in Qt's selection model. Running an
 * item goes through the execute callback.
 */
#include "app/ui/palette/CommandPaletteView.h"

#include "Vorlith/view/TerminalKeyEventRecord.h"
#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Writes a colour for a Qt style sheet with alpha as a fraction of 1, not out of 255: opaque black
// gives "rgba(0, 0, 0, 1)".
QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

QColor ink(bool darkScheme) { return primaryTextColor(darkScheme); }

// The panel: a rounded sheet of the window's material with a hairline of the text colour.
class PalettePanel : public QWidget {
public:
    explicit PalettePanel(QWidget* parent) : QWidget(parent) {}
    // A plain field that asks for no repaint; applyAppearance() writes it each time the palette is
    // presented.
    bool darkScheme = true;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A 1-pixel line is centred on its path, so moving the path in by half a pixel keeps the
        // whole outline inside the widget and on pixel boundaries. The radius of 13 has to match
        // the bottom corners of the hints bar, set in applyAppearance().
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
        p.fillPath(path, darkScheme ? QColor(32, 34, 41, 246) : QColor(248, 248, 250, 246));
        p.setPen(QPen(withAlpha(ink(darkScheme), 0.14), 1));
        p.drawPath(path);
    }
};

} // namespace

// The shown items and which of them is selected, for the list and its row painter.
class CommandPaletteListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // Keeps a pointer to the caller's vector, not a copy, so the vector must outlive its use here.
    // After any change to it this must be called again, as refilter() does, for the list to learn
    // the new row count.
    void setItems(const std::vector<CommandPaletteItem>& items)
    {
        beginResetModel();
        items_ = &items;
        endResetModel();
    }
    void setSelected(int row)
    {
        const int before = selected_;
        // Both the old and the new row are repainted, so that the accent leaves one and appears on
        // the other. The old row may be out of range after filtering: with row 7 selected and 3
        // rows left, only the new row is announced.
        selected_ = row;
        for (const int r : {before, row})
            if (r >= 0 && r < rowCount())
                Q_EMIT dataChanged(index(r), index(r));
    }
    [[nodiscard]] int selected() const { return selected_; }
    // Does no bounds check; the row must be below rowCount() and the items must have been set.
    [[nodiscard]] const CommandPaletteItem& item(int row) const { return (*items_)[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // Rows have no children, so a valid parent gives 0, as a flat list model must.
        return parent.isValid() || !items_ ? 0 : static_cast<int>(items_->size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        // The delegate paints straight from item(); the title is given here for whatever asks the
        // model by role, such as accessibility tools.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return qs(item(index.row()).title);
        return {};
    }

private:
    const std::vector<CommandPaletteItem>* items_ = nullptr;
    int selected_ = 0;
};

namespace {

// One row: the symbol on its tile, the title over the subtitle, the kind at the trailing edge;
// the selected row in the skin's accent with white ink.
class PaletteRowDelegate : public QStyledItemDelegate {
public:
    PaletteRowDelegate(const CommandPaletteListModel& model, const CommandPaletteView::Appearance& appearance,
                       QObject* parent)
        : QStyledItemDelegate(parent), model_(model), appearance_(appearance)
    {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The gap between rows is part of each row's height, since paint() fills only the upper
        // rowHeight pixels. refilter() counts the same sum for every row.
        return {option.rect.width(), CommandPaletteView::rowHeight + CommandPaletteView::rowSpacing};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto& item = model_.item(index.row());
        // Selection is read from the model, because the list runs with Qt's own selection turned
        // off and option.state would not show it.
        const bool selected = index.row() == model_.selected();
        const QColor text = ink(appearance_.darkScheme);
        const QColor accent = appearance_.accent;
        const QRectF row(option.rect.x(), option.rect.y(), option.rect.width(), CommandPaletteView::rowHeight);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (selected) {
            QPainterPath path;
            path.addRoundedRect(row, 8, 8);
            p->fillPath(path, accent);
        }

        const QRectF tile(row.x() + 10, row.center().y() - 14, 28, 28);
        QPainterPath tilePath;
        tilePath.addRoundedRect(tile, 7, 7);
        p->fillPath(tilePath, selected ? withAlpha(Qt::white, 0.16) : withAlpha(accent, 0.10));
        p->setFont(scaledFont(option.font, 1.05, QFont::DemiBold));
        p->setPen(selected ? QColor(Qt::white) : accent);
        p->drawText(tile, Qt::AlignCenter, symbolGlyph(qs(item.systemImage)));

        const QFont kindFont = scaledFont(option.font, 0.85, QFont::Medium);
        const QString kind = qs(item.kindTitle);
        const int kindWidth = QFontMetrics(kindFont).horizontalAdvance(kind);
        // The kind label is measured first and gets its full width; title and subtitle share what
        // is left. In a row 600 wide starting at 0, with a kind 50 wide, kindLeft is 540, the text
        // starts at 50 and has 482 pixels.
        const double kindLeft = row.right() - 10 - kindWidth;
        p->setFont(kindFont);
        p->setPen(selected ? withAlpha(Qt::white, 0.72) : withAlpha(text, 0.62));
        p->drawText(QRectF(kindLeft, row.y(), kindWidth, row.height()), Qt::AlignVCenter | Qt::AlignRight, kind);

        const double left = tile.right() + 12;
        // A very long kind in a narrow row would make this negative, so it stops at 0.
        const double width = std::max(0.0, kindLeft - 8 - left);
        const QFont titleFont = option.font;
        const QFont subtitleFont = scaledFont(option.font, 0.9);
        const QFontMetrics titleMetrics(titleFont), subtitleMetrics(subtitleFont);
        const bool hasSubtitle = !item.subtitle.empty();
        // Title and subtitle are centred as one block. With heights of 16 and 14 the block is 33,
        // so the title starts 16.5 above the middle; without a subtitle the title is centred
        // alone.
        const double block = titleMetrics.height() + (hasSubtitle ? 3 + subtitleMetrics.height() : 0);
        double y = row.center().y() - block / 2;
        p->setFont(titleFont);
        p->setPen(selected ? QColor(Qt::white) : text);
        p->drawText(QRectF(left, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    titleMetrics.elidedText(qs(item.title), Qt::ElideRight, static_cast<int>(width)));
        // The subtitle is shortened in the middle, so both its start and its end stay readable,
        // while the title loses its end.
        if (hasSubtitle) {
            y += titleMetrics.height() + 3;
            p->setFont(subtitleFont);
            p->setPen(selected ? withAlpha(Qt::white, 0.78) : withAlpha(text, 0.62));
            p->drawText(QRectF(left, y, width, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        subtitleMetrics.elidedText(qs(item.subtitle), Qt::ElideMiddle, static_cast<int>(width)));
        }
        // The list uses the same painter for the next row, so pen, font and render hints must be
        // put back.
        p->restore();
    }

private:
    const CommandPaletteListModel& model_;
    // Refers to the view's own appearance_, so a new look assigned in present() is used at the
    // next repaint without telling the delegate.
    const CommandPaletteView::Appearance& appearance_;
};

// The result list, its rows inset on every side.
class PaletteList : public QListView {
public:
    explicit PaletteList(QWidget* parent) : QListView(parent)
    {
        // Half the padding on each side adds up to one listPadding in height, the amount
        // refilter() adds to the rows.
        const int inset = CommandPaletteView::listPadding / 2;
        setViewportMargins(inset, inset, inset, inset);
    }
};

} // namespace

// Builds the whole widget tree once and leaves it hidden. Colours are not set here but in
// applyAppearance(), which present() calls before each showing.
CommandPaletteView::CommandPaletteView(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions))
{
    setObjectName("commandPalette");
    // paintEvent() lays a translucent colour over the parent's content, so Qt must not fill a
    // background first.
    setAttribute(Qt::WA_NoSystemBackground);
    // The palette covers its parent without being in a layout, so it watches the parent's resize
    // events to follow its size.
    if (parent)
        parent->installEventFilter(this);

    auto* panel = new PalettePanel(this);
    panel_ = panel;
    panel_->setObjectName("commandPalettePanel");
    panel_->setFixedWidth(paletteWidth);
    auto* shadow = new QGraphicsDropShadowEffect(panel_);
    shadow->setColor(QColor(0, 0, 0, 71));
    shadow->setBlurRadius(28);
    shadow->setOffset(0, 12);
    panel_->setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* searchRow = new QWidget(panel_);
    searchRow->setFixedHeight(58);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(18, 0, 18, 0);
    searchLayout->setSpacing(11);
    searchSymbol_ = new QLabel(symbolGlyph("magnifyingglass"), searchRow);
    searchSymbol_->setFont(scaledFont(font(), 1.3));
    search_ = new QLineEdit(searchRow);
    search_->setObjectName("commandPaletteSearch");
    search_->setFrame(false);
    search_->setFont(scaledFont(font(), 1.2));
    search_->setPlaceholderText(qs(L10n::string("command_palette.placeholder")));
    // Lets eventFilter() see a key before the field does, so that arrows and Return can drive the
    // list while typing goes on as usual.
    search_->installEventFilter(this);
    badge_ = new QLabel(searchRow);
    badge_->setObjectName("commandPaletteBinding");
    badge_->setFont(scaledFont(font(), 0.85, QFont::DemiBold));
    searchLayout->addWidget(searchSymbol_);
    searchLayout->addWidget(search_, 1);
    searchLayout->addWidget(badge_, 0, Qt::AlignVCenter);
    column->addWidget(searchRow);

    auto* divider = new QFrame(panel_);
    divider->setObjectName("commandPaletteDivider");
    divider->setFixedHeight(1);
    column->addWidget(divider);

    results_ = new QStackedWidget(panel_);
    list_ = new PaletteList(results_);
    list_->setObjectName("commandPaletteList");
    listModel_ = new CommandPaletteListModel(list_);
    list_->setModel(listModel_);
    list_->setItemDelegate(new PaletteRowDelegate(*listModel_, appearance_, list_));
    // Holds because the delegate gives every row the same height; it spares the list from
    // measuring each one.
    list_->setUniformItemSizes(true);
    // Scrolling goes by whole rows, matching top_ and the scroll policy, which both count rows.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // The list must never take the focus, or typing and the palette's keys would stop reaching the
    // search field.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setFrameShape(QFrame::NoFrame);
    // Without tracking, the entered signal would come only while a mouse button is held, and
    // hovering would select nothing.
    list_->setMouseTracking(true);
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // Hovering selects without scrolling; a scroll here would slide another row under the pointer.
    connect(list_, &QListView::entered, this, [this](const QModelIndex& index) { select(index.row(), false); });
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { activateRow(index.row()); });
    results_->addWidget(list_);

    emptyState_ = new QWidget(results_);
    emptyState_->setObjectName("commandPaletteEmpty");
    auto* emptyLayout = new QVBoxLayout(emptyState_);
    emptyLayout->setSpacing(9);
    emptyLayout->addStretch(1);
    auto* emptySymbol = new QLabel(symbolGlyph("command"), emptyState_);
    emptySymbol->setObjectName("commandPaletteEmptySymbol");
    QFont symbolFont = font();
    symbolFont.setPixelSize(24);
    emptySymbol->setFont(symbolFont);
    emptySymbol->setAlignment(Qt::AlignCenter);
    auto* emptyText = new QLabel(qs(L10n::string("command_palette.empty")), emptyState_);
    emptyText->setObjectName("commandPaletteEmptyText");
    emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptySymbol);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch(1);
    results_->addWidget(emptyState_);
    column->addWidget(results_);

    hints_ = new QWidget(panel_);
    hints_->setObjectName("commandPaletteHints");
    hints_->setFixedHeight(34);
    // Has Qt paint the style sheet background that applyAppearance() gives this bar, with its
    // rounded lower corners.
    hints_->setAttribute(Qt::WA_StyledBackground);
    auto* hintLayout = new QHBoxLayout(hints_);
    hintLayout->setContentsMargins(14, 0, 14, 0);
    hintLayout->setSpacing(14);
    const auto hint = [this](const QString& text) {
        auto* label = new QLabel(text, hints_);
        label->setFont(scaledFont(font(), 0.85));
        return label;
    };
    hintLayout->addWidget(hint(symbolGlyph("arrow.up.arrow.down") + QStringLiteral(" ")
                               + qs(L10n::string("command_palette.hint.navigate"))));
    hintLayout->addWidget(
        hint(symbolGlyph("return") + QStringLiteral(" ") + qs(L10n::string("command_palette.hint.execute"))));
    hintLayout->addStretch(1);
    hintLayout->addWidget(hint(qs(L10n::string("command_palette.hint.context"))));
    column->addWidget(hints_);

    // Connected after the field is set up; present() blocks this signal while clearing the text
    // and filters once itself.
    connect(search_, &QLineEdit::textChanged, this, [this] { refilter(); });
    hide();
}

CommandPaletteView::~CommandPaletteView() = default;

// Starts every showing afresh with a new look, a new catalogue, an empty search and the first row
// selected. It may also be called while the palette is already visible.
void CommandPaletteView::present()
{
    if (actions_.appearance)
        appearance_ = actions_.appearance();
    applyAppearance();
    model_.setItems(actions_.sources ? CommandPaletteModel::catalogue(actions_.sources())
                                     : std::vector<CommandPaletteItem>{});
    // Clearing a field that holds text would filter through textChanged, and clearing an empty one
    // would not. Blocking the signal and calling refilter() below gives exactly one pass in both
    // cases.
    search_->blockSignals(true);
    search_->clear();
    search_->blockSignals(false);
    refilter();
    // The focus is remembered only when opening from hidden. When presented again while visible,
    // the focus is normally in the palette itself, and the widget noted the first time must be
    // kept.
    if (!isVisible()) {
        QWidget* focused = QApplication::focusWidget();
        previousFocus_ = focused && !isAncestorOf(focused) ? focused : nullptr;
    }
    layOut();
    show();
    raise();
    search_->setFocus();
}

// Hides the palette, gives the focus back and then reports the dismissal. The visibility check
// makes a second call harmless, so the callback runs once per showing.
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

// Applies appearance_ to the style sheets and the panel. The rows need only a repaint at the end,
// because their delegate reads appearance_ itself.
void CommandPaletteView::applyAppearance()
{
    const bool dark = appearance_.darkScheme;
    // The cast holds because the constructor always creates panel_ as a PalettePanel.
    static_cast<PalettePanel*>(panel_)->darkScheme = dark;
    const QColor text = ink(dark);
    const QString secondary = rgba(withAlpha(text, 0.62));
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }").arg(rgba(text)));
    searchSymbol_->setStyleSheet(QStringLiteral("color: %1;").arg(secondary));
    badge_->setText(appearance_.bindingText);
    badge_->setVisible(!appearance_.bindingText.isEmpty());
    badge_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 5px; padding: 4px 7px; }")
                              .arg(secondary, rgba(withAlpha(text, 0.07))));
    panel_->findChild<QFrame*>("commandPaletteDivider")
        ->setStyleSheet(QStringLiteral("background: %1;").arg(rgba(withAlpha(text, 0.10))));
    emptyState_->setStyleSheet(QStringLiteral("QLabel#commandPaletteEmptySymbol { color: %1; }"
                                              "QLabel#commandPaletteEmptyText { color: %2; }")
                                   .arg(rgba(withAlpha(text, 0.38)), secondary));
    hints_->setStyleSheet(
        QStringLiteral("QWidget#commandPaletteHints { background: %1; border-bottom-left-radius: 13px;"
                       " border-bottom-right-radius: 13px; } QLabel { color: %2; }")
            .arg(rgba(withAlpha(text, 0.035)), secondary));
    list_->viewport()->update();
}

// Covers the whole parent and centres the panel at a fixed distance from the top. It has to run
// again whenever the parent's size or the panel's height changes.
void CommandPaletteView::layOut()
{
    if (QWidget* host = parentWidget())
        setGeometry(host->rect());
    panel_->adjustSize();
    // A parent 100 pixels narrower than the panel would give x = -50; the limit of 0 keeps the
    // panel's left edge in view.
    panel_->move(std::max(0, (width() - panel_->width()) / 2), panelTop);
}

// Recomputes the shown rows from the search text and goes back to the first one, since an old
// index would point at an unrelated item in the new result.
void CommandPaletteView::refilter()
{
    shown_ = model_.filteredItems(search_->text().toStdString());
    selected_ = 0;
    top_ = 0;
    listModel_->setItems(shown_);
    listModel_->setSelected(0);
    const int count = static_cast<int>(shown_.size());
    const int visible = CommandPaletteScrollPolicy::visibleRowCount(count, rowHeight, rowSpacing, listPadding,
                                                                    maximumListHeight);
    // If all rows fit, the list is exactly as tall as they are: 3 rows take 3 times rowHeight plus
    // rowSpacing, plus listPadding. Otherwise it stops at the maximum height and scrolls.
    list_->setFixedHeight(visible >= count ? count * (rowHeight + rowSpacing) + listPadding : maximumListHeight);
    list_->verticalScrollBar()->setValue(0);
    results_->setCurrentWidget(shown_.empty() ? emptyState_ : static_cast<QWidget*>(list_));
    // The stack is given the height of the page it shows, so the panel shrinks and grows with the
    // result instead of keeping the taller page's size.
    results_->setFixedHeight(shown_.empty() ? 170 : list_->height());
    layOut();
}

// The first row as the palette tracks it, changed by filtering and keyboard moves only; scrolling
// with the wheel does not alter it.
int CommandPaletteView::topIndex() const { return top_; }

bool CommandPaletteView::showsEmptyState() const { return results_->currentWidget() == emptyState_; }

void CommandPaletteView::select(int index, bool byKeyboard)
{
    if (shown_.empty())
        return;
    const int count = static_cast<int>(shown_.size());
    // Moves stop at the ends and do not wrap round: with 5 rows, index 5 becomes 4 and index -1
    // becomes 0.
    selected_ = std::clamp(index, 0, count - 1);
    listModel_->setSelected(selected_);
    // Only keyboard moves may scroll; a row selected by the mouse is already under the pointer.
    if (!byKeyboard)
        return;
    const int visible = CommandPaletteScrollPolicy::visibleRowCount(count, rowHeight, rowSpacing, listPadding,
                                                                    maximumListHeight);
    // The policy works out from the current top row, the selection and the margin whether the list
    // must move. No value means that it stays, and a value outside the rows is ignored.
    const auto plan = CommandPaletteScrollPolicy::plan(top_, selected_, visible, count, scrollMargin);
    if (plan.scrollTopTo && *plan.scrollTopTo >= 0 && *plan.scrollTopTo < count) {
        top_ = *plan.scrollTopTo;
        list_->scrollTo(listModel_->index(top_), QAbstractItemView::PositionAtTop);
    }
}

// Runs the clicked row by its own index without changing the selection. An invalid model index has
// row -1 and is turned away here.
void CommandPaletteView::activateRow(int index)
{
    if (index < 0 || index >= static_cast<int>(shown_.size()))
        return;
    run(shown_[static_cast<std::size_t>(index)].action);
}

// With no results selected_ is 0 and the list is empty, so the range check makes Return do
// nothing.
void CommandPaletteView::executeSelected()
{
    if (selected_ < 0 || selected_ >= static_cast<int>(shown_.size()))
        return;
    run(shown_[static_cast<std::size_t>(selected_)].action);
}

void CommandPaletteView::run(const CommandPaletteItemAction& action)
{
    const auto copy = action; // the list may change while the item runs
    // A learned command may be declined or fail, so the palette stays open until execute reports
    // that it ran, and the search text is still there for another try.
    if (std::holds_alternative<CommandPaletteItemAction::Learned>(copy.value)) {
        if (actions_.execute && actions_.execute(copy))
            dismiss();
        return;
    }
    // Other items close the palette first, so the previous widget has the focus again and any tab
    // or panel the item opens is not covered.
    dismiss();
    if (actions_.execute)
        actions_.execute(copy);
}

void CommandPaletteView::perform(CommandPaletteKeyboardAction action)
{
    switch (action) {
    // The neighbouring index may lie outside the list; select() clamps it.
    case CommandPaletteKeyboardAction::selectPrevious: select(selected_ - 1, true); break;
    case CommandPaletteKeyboardAction::selectNext: select(selected_ + 1, true); break;
    case CommandPaletteKeyboardAction::execute: executeSelected(); break;
    case CommandPaletteKeyboardAction::dismiss: dismiss(); break;
    }
}

// Translates a Qt key event into the key code and modifier bits that the palette model
// understands. No value means that the key is not one of the palette's and belongs to the search
// field.
std::optional<CommandPaletteKeyboardAction> CommandPaletteView::keyboardAction(const QKeyEvent& event)
{
    const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
    const auto code = vorlith::TerminalKeyEventRecordBuilder::keyCodeForQtKey(event.key(), keypad);
    // Modifiers are gathered bit by bit: Ctrl+Shift sets both the control and the shift flag, and
    // Qt's Meta modifier becomes command.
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

// Serves two watched objects: the search field for its key presses and the parent for its resizes.
// Everything else goes on to the base class.
bool CommandPaletteView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        if (const auto action = keyboardAction(*static_cast<QKeyEvent*>(event))) {
            perform(*action);
            return true; // consumed: the key must not also reach the field or the terminal
        }
    }
    // A widget already has its new size when its resize event is delivered, so layOut() can read
    // it. While hidden nothing is done, because present() lays the palette out before showing it.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        layOut();
    return QWidget::eventFilter(watched, event);
}

void CommandPaletteView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 56)); // the backdrop, black at 22 %
}

void CommandPaletteView::mousePressEvent(QMouseEvent* event)
{
    // The panel is a direct child, so its geometry and the event position share this widget's
    // coordinates. A press on the backdrop closes the palette; one on the panel does not.
    if (!panel_->geometry().contains(event->position().toPoint()))
        dismiss();
    // An ignored press would pass on to the parent, so accepting it keeps clicks on the palette
    // from acting on the content underneath.
    event->accept();
}

} // namespace corvane::ui
