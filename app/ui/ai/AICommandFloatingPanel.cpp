/*
 * Shows the assistant's current phase as a card with a fixed header and footer and a body that is
 * thrown away and rebuilt on each render. Signals from the model and the preferences queue a
 * render; it clears the body, adds the context card, then adds whatever phaseContent builds for
 * the phase. Buttons in that content call the model and do not touch the panel, so their effect
 * comes back through the same signals. After each rebuild contentChanged tells the owner, which
 * can ask contentHeight for the new size.
 */
#include "app/ui/ai/AICommandFloatingPanel.h"

#include "app/ui/ai/AICommandFadingShadow.h"
#include "app/model/L10n.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/ai/AICommandGlyphs.h"
#include "app/ui/ai/AICommandRiskBadge.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::ui {

using Phase = AICommandAssistantPhase;

namespace {

QString localized(const char* key) { return QString::fromStdString(L10n::string(key)); }

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setObjectName(QStringLiteral("aiCommandDivider"));
    return line;
}

// Builds a wrapping label in one colour. A maxLines of 0 leaves the height free; otherwise it is
// capped and further lines are cut off. Three lines at a spacing of 15 give 3 * 15 + 2 = 47
// pixels.
QLabel* label(const QString& text, const QFont& font, const QColor& color, int maxLines = 0)
{
    auto* l = new QLabel(text);
    l->setFont(font);
    l->setWordWrap(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    if (maxLines > 0)
        l->setMaximumHeight(QFontMetrics(font).lineSpacing() * maxLines + 2);
    return l;
}

// A flat area that paints a rounded fill behind its children.
class Card : public QFrame {
public:
    Card(QColor fill, double radius, QColor border = Qt::transparent) : fill_(fill), border_(border), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
        p.fillPath(path, fill_);
        // The default border, Qt::transparent, has an alpha of 0, so a card made without a border
        // colour gets the fill alone.
        if (border_.alpha() > 0) {
            p.setPen(QPen(border_, 1));
            p.drawPath(path);
        }
    }

private:
    QColor fill_;
    QColor border_;
    double radius_;
};

} // namespace

AICommandFloatingPanel::AICommandFloatingPanel(AICommandAssistantModel& model, TerminalWorkspace& workspace,
                                               TerminalPreferences& preferences, QWidget* parent)
    : QFrame(parent), model_(model), workspace_(workspace), preferences_(preferences)
{
    setObjectName(QStringLiteral("aiCommandFloatingPanel"));
    setFixedWidth(panelWidth);
    // The panel must accept focus itself: render parks the keyboard here while it replaces the
    // buttons, and keyPressEvent needs it to hear Escape.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    const auto skin = preferences_.skin();
    const QColor accent = qColor(skin.accent());
    const QColor ink = primaryTextColor(skin.isDarkColorScheme());
    const QColor secondary = withAlpha(ink, 0.62);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 11, 14, 11);
    header->addWidget(label(aiGlyph(QStringLiteral("sparkles")), font(), accent));
    auto* title = label(localized("ai_command.title"), scaledFont(font(), 1.1, QFont::Bold), ink);
    title->setObjectName(QStringLiteral("aiCommandTitle"));
    // label turns wrapping on; the title stays on one line beside the stretch and the close
    // button.
    title->setWordWrap(false);
    header->addWidget(title);
    header->addStretch(1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("aiCommandClose"));
    close->setProperty("symbolName", QStringLiteral("xmark"));
    close->setText(aiGlyph(QStringLiteral("xmark")));
    close->setFont(scaledFont(font(), 0.9, QFont::DemiBold));
    close->setFixedSize(24, 24);
    close->setAutoRaise(true);
    close->setToolTip(localized("ai_command.close_help"));
    connect(close, &QToolButton::clicked, this, [this] { model_.close(AICommandAssistantNotice::ended()); });
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(divider());

    // Only this layout is emptied and refilled by render. The header, the dividers and the footer
    // are built once and stay, so nothing that must outlast a render belongs in it.
    body_ = new QVBoxLayout;
    body_->setContentsMargins(14, 14, 14, 14);
    body_->setSpacing(12);
    column->addLayout(body_);
    column->addWidget(divider());

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(14, 9, 14, 9);
    footer->setSpacing(6);
    const QFont small = scaledFont(font(), 0.8);
    footer->addWidget(label(aiGlyph(QStringLiteral("info.circle")), small, secondary));
    auto* ends = label(localized("ai_command.close_ends_session"), small, secondary);
    ends->setObjectName(QStringLiteral("aiCommandFooter"));
    footer->addWidget(ends, 1);
    column->addLayout(footer);

    // The alpha of 0.24 comes to 61 of 255 (61.2 cut to a whole number).
    setGraphicsEffect(new AICommandFadingShadow(QColor(0, 0, 0, static_cast<int>(0.24 * 255)), 22, 10, this));

    // Every published change renders again, once per turn of the event loop.
    auto queue = [this, alive = std::weak_ptr<bool>(alive_)] {
        // The weak pointer is tested first, so that a signal arriving after the shared flag has
        // gone returns before reading any member of the panel.
        if (alive.expired() || renderQueued_)
            return;
        renderQueued_ = true;
        // The panel is the timer's context, so a render still waiting is dropped when the panel is
        // destroyed.
        QTimer::singleShot(0, this, [this] {
            renderQueued_ = false;
            render();
        });
    };
    modelChanged_ = model_.objectWillChange.connect(queue);
    preferencesChanged_ = preferences_.objectWillChange.connect(queue);
    // The signals report later changes only, so the state at construction has to be drawn by a
    // direct call.
    render();
}

AICommandFloatingPanel::~AICommandFloatingPanel() = default;

void AICommandFloatingPanel::render()
{
    // Renders run from a queued turn, never inside a handler of the widgets they replace. A
    // button about to go that holds the keyboard hands it to the panel, so that it stays here
    // and the overlay can pass it on (to the terminal after a fill).
    if (const QWidget* focused = QApplication::focusWidget(); focused && focused != this && isAncestorOf(focused))
        setFocus(Qt::OtherFocusReason);
    // takeAt hands over the layout item but does not delete its widget, so both are deleted here,
    // the widget first because it is reached through the item. The widget's children and their
    // click connections go with it. The loop ends when the layout is empty and takeAt returns
    // null.
    while (auto* item = body_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    body_->addWidget(contextCard());
    // The hidden and composing phases give null, which leaves the context card alone in the body.
    if (auto* content = phaseContent())
        body_->addWidget(content);
    // Shown now rather than on a later turn, and measured afresh: the column keeps the height
    // of the old content until told otherwise.
    for (int i = 0; i < body_->count(); ++i)
        if (auto* widget = body_->itemAt(i)->widget(); widget && isVisible())
            widget->show();
    layout()->invalidate();
    // Called last, when the new content is in place and the old measurements are discarded, so
    // that a height asked for inside the callback belongs to the new body. An unset callback is
    // skipped.
    if (contentChanged)
        contentChanged();
}

int AICommandFloatingPanel::contentHeight() const
{
    // Wrapped labels make the height depend on the width, so the layout is asked at the panel's
    // fixed width. A result of zero or less, including the -1 for no height-for-width, falls back
    // to the size hint.
    const int needed = hasHeightForWidth() ? heightForWidth(panelWidth) : -1;
    return needed > 0 ? needed : sizeHint().height();
}

QWidget* AICommandFloatingPanel::contextCard()
{
    const auto skin = preferences_.skin();
    const QColor accent = qColor(skin.accent());
    auto* card = new Card(withAlpha(accent, 0.08), 8);
    card->setObjectName(QStringLiteral("aiCommandContextCard"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(7);
    // Without a context the card holds just the line about automatic execution, which is added in
    // either case.
    if (const auto& context = model_.context()) {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(font().pointSizeF() * 0.9);
        auto* summary = label(QString::fromStdString(context->summary()), mono,
                              primaryTextColor(skin.isDarkColorScheme()), 2);
        summary->setObjectName(QStringLiteral("aiCommandContextSummary"));
        layout->addWidget(summary);
    }
    auto* shield = label(aiGlyph(QStringLiteral("checkmark.shield")) + QStringLiteral("  ")
                             + localized("ai_command.never_auto_executes"),
                         scaledFont(font(), 0.9), accent);
    shield->setObjectName(QStringLiteral("aiCommandNeverAutoExecutes"));
    layout->addWidget(shield);
    return card;
}

QWidget* AICommandFloatingPanel::progressRow(const char* textKey)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(9);
    auto* spinner = new QProgressBar;
    // Equal limits of zero put the bar into Qt's busy mode, which shows activity without a
    // percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 16);
    layout->addWidget(spinner);
    const auto ink = primaryTextColor(preferences_.skin().isDarkColorScheme());
    layout->addWidget(label(localized(textKey), scaledFont(font(), 0.95, QFont::DemiBold), ink), 1);
    return row;
}

// Builds the widget for the current phase without a parent; render adds it to the body, which
// gives it one and makes the next render delete it. A caller that does not place the result has to
// delete it.
QWidget* AICommandFloatingPanel::phaseContent()
{
    const QColor secondary = withAlpha(primaryTextColor(preferences_.skin().isDarkColorScheme()), 0.62);
    switch (model_.phase()) {
    case Phase::hidden:
    case Phase::composing: return nullptr;
    case Phase::generating: {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("aiCommandGenerating"));
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        layout->addWidget(progressRow("ai_command.generating"));
        // The steps are fixed text with the same mark on each; they do not follow the progress of
        // the request.
        for (const char* step :
             {"ai_command.generating.context", "ai_command.generating.risk", "ai_command.generating.candidates"})
            layout->addWidget(label(aiGlyph(QStringLiteral("circle.dotted")) + QStringLiteral("  ") + localized(step),
                                    scaledFont(font(), 0.9), secondary));
        return box;
    }
    case Phase::review: return reviewContent();
    case Phase::filling: {
        auto* row = progressRow("ai_command.filling");
        row->setObjectName(QStringLiteral("aiCommandFilling"));
        return row;
    }
    case Phase::failed: return failedContent();
    }
    // Reached only for a value outside the listed phases. With no default case, the compiler can
    // warn when a new phase is left out of the switch.
    return nullptr;
}

// Builds the list of suggestions, the explanation of the selected one and the action buttons. The
// selection is read once from the model, so a click on a row changes nothing here directly: select
// updates the model, and a later render draws the list again with the mark moved.
QWidget* AICommandFloatingPanel::reviewContent()
{
    const auto skin = preferences_.skin();
    const QColor accent = qColor(skin.accent());
    const QColor ink = primaryTextColor(skin.isDarkColorScheme());
    const QColor secondary = withAlpha(ink, 0.62);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("aiCommandReview"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(label(localized("ai_command.suggestions"), scaledFont(font(), 0.9, QFont::DemiBold), ink));

    auto* list = new Card(Qt::transparent, 8, qColor(skin.hairline()));
    list->setObjectName(QStringLiteral("aiCommandSuggestionList"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const auto selected = model_.selectedCandidate();
    const auto& candidates = model_.candidates();
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(font().pointSizeF() * 0.9);
    for (const auto& suggestion : candidates) {
        // Rows are matched by id, so two suggestions with the same command text are still told
        // apart. With nothing selected, every row is drawn unmarked.
        const bool isSelected = selected && selected->id == suggestion.id;
        auto* row = new QPushButton;
        row->setObjectName(QStringLiteral("aiCommandSuggestionRow"));
        row->setFlat(true);
        row->setProperty("selected", isSelected);
        // The inner arg calls build the colour before the outer one places it in the rule: an
        // accent of 0, 122, 255 gives rgba(0, 122, 255, 0.1), a faint tint that leaves the command
        // readable.
        row->setStyleSheet(isSelected ? QStringLiteral("QPushButton { background: %1; border: none; }")
                                            .arg(QStringLiteral("rgba(%1, %2, %3, 0.1)")
                                                     .arg(accent.red())
                                                     .arg(accent.green())
                                                     .arg(accent.blue()))
                                      : QStringLiteral("QPushButton { background: transparent; border: none; }"));
        auto* content = new QHBoxLayout(row);
        content->setContentsMargins(10, 10, 10, 10);
        content->setSpacing(9);
        const QString symbol = isSelected ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle");
        auto* mark = label(aiGlyph(symbol), font(), accent);
        mark->setProperty("symbolName", symbol);
        content->addWidget(mark, 0, Qt::AlignTop);
        auto* command = label(QString::fromStdString(suggestion.command), mono, ink, 3);
        command->setObjectName(QStringLiteral("aiCommandSuggestionCommand"));
        // The label lies on top of the button, so it lets the mouse through and a click on the
        // command text selects the row.
        command->setAttribute(Qt::WA_TransparentForMouseEvents);
        content->addWidget(command, 1, Qt::AlignTop);
        auto* badge = new AICommandRiskBadge(suggestion.riskProfile);
        content->addWidget(badge, 0, Qt::AlignTop);
        const QFontMetrics metrics(mono);
        // Counts the wrapped lines at the narrower width, held between 1 and 3 to agree with the
        // label's own limit. With a spacing of 15, a height of 60 means four lines and is held to
        // 3.
        const int lines = std::min(3, std::max(1, command->heightForWidth(panelWidth - 160) / metrics.lineSpacing()));
        // A push button takes its size hint from its own text and icon, not from a layout placed
        // inside it, so without this minimum the row could squash its content. The 20 covers the
        // top and bottom margins of 10: three lines of 15 give 65, unless the badge is taller than
        // 45.
        row->setMinimumHeight(std::max(lines * metrics.lineSpacing(), badge->sizeHint().height()) + 20);
        // The click handler keeps its own copy of the id, because the reference to the suggestion
        // may no longer be valid when the click comes.
        const Uuid id = suggestion.id;
        connect(row, &QPushButton::clicked, this, [this, id] { model_.select(id); });
        rows->addWidget(row);
        // A divider follows each row except the last. back() is safe to call here because the loop
        // body runs only when there is at least one candidate.
        if (suggestion.id != candidates.back().id)
            rows->addWidget(divider());
    }
    layout->addWidget(list);

    // The explanation belongs to the selected suggestion, so its heading and text are both left
    // out when there is no selection.
    if (selected) {
        layout->addWidget(label(localized("ai_command.explanation"), scaledFont(font(), 0.9, QFont::DemiBold), ink));
        auto* explanation = label(QString::fromStdString(selected->explanation), scaledFont(font(), 0.9), secondary, 5);
        explanation->setObjectName(QStringLiteral("aiCommandExplanation"));
        layout->addWidget(explanation);
    }

    auto* buttons = new QHBoxLayout;
    auto* askAgain = new QPushButton(localized("ai_command.ask_again"));
    askAgain->setObjectName(QStringLiteral("aiCommandAskAgain"));
    connect(askAgain, &QPushButton::clicked, this, [this] { model_.returnToComposer(); });
    auto* copy = new QPushButton(localized("ai_command.copy"));
    copy->setObjectName(QStringLiteral("aiCommandCopy"));
    connect(copy, &QPushButton::clicked, this, [this] { model_.copySelectedCommand(); });
    auto* fill = new QPushButton(localized("ai_command.fill_terminal"));
    fill->setObjectName(QStringLiteral("aiCommandFill"));
    fill->setDefault(true);
    // The workspace is kept in the panel for this call, which lets the model reach the terminal it
    // fills.
    connect(fill, &QPushButton::clicked, this, [this] { model_.fill(workspace_); });
    buttons->addWidget(askAgain);
    buttons->addWidget(copy);
    buttons->addStretch(1);
    buttons->addWidget(fill);
    layout->addLayout(buttons);
    return box;
}

// Builds the error view: a heading in a fixed orange that does not follow the skin, the model's
// message, and the two ways onward. Asking again returns to the composer, while retry submits
// straight from here.
QWidget* AICommandFloatingPanel::failedContent()
{
    const QColor ink = primaryTextColor(preferences_.skin().isDarkColorScheme());
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("aiCommandFailed"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* heading = label(aiGlyph(QStringLiteral("exclamationmark.triangle")) + QStringLiteral("  ")
                              + localized("ai_command.failed"),
                          scaledFont(font(), 0.95, QFont::DemiBold), QColor(255, 149, 0));
    layout->addWidget(heading);
    auto* error = label(QString::fromStdString(model_.errorMessage()), scaledFont(font(), 0.9), withAlpha(ink, 0.62),
                        6);
    error->setObjectName(QStringLiteral("aiCommandErrorMessage"));
    // Selectable text lets the user copy the message, for example to search for it; labels are not
    // selectable by default.
    error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(error);
    auto* buttons = new QHBoxLayout;
    auto* askAgain = new QPushButton(localized("ai_command.ask_again"));
    askAgain->setObjectName(QStringLiteral("aiCommandAskAgain"));
    connect(askAgain, &QPushButton::clicked, this, [this] { model_.returnToComposer(); });
    auto* retry = new QPushButton(localized("ai_command.retry"));
    retry->setObjectName(QStringLiteral("aiCommandRetry"));
    retry->setDefault(true);
    // The same call as the composer's generate button. Only the preferences are passed, so the
    // request itself has to come from what the model holds.
    connect(retry, &QPushButton::clicked, this, [this] { model_.submit(preferences_); });
    buttons->addWidget(askAgain);
    buttons->addStretch(1);
    buttons->addWidget(retry);
    layout->addLayout(buttons);
    return box;
}

void AICommandFloatingPanel::paintEvent(QPaintEvent*)
{
    // The skin is read on each paint, so the fill and the outline use its current colours.
    const auto skin = preferences_.skin();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // A light translucent material over the terminal.
    p.fillPath(path, skin.isDarkColorScheme() ? QColor(34, 36, 42, 232) : QColor(250, 250, 252, 232));
    p.setPen(QPen(qColor(skin.hairline()), 1));
    p.drawPath(path);
}

void AICommandFloatingPanel::keyPressEvent(QKeyEvent* event)
{
    // Escape arrives here when the panel holds the keyboard or when a focused button leaves the
    // key unhandled. It closes with the same notice as the close button; other keys take the
    // default path.
    if (event->key() == Qt::Key_Escape) {
        model_.close(AICommandAssistantNotice::ended());
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace corvane::ui
