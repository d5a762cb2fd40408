/*
 * Keeps the query field and the model's query in step in both directions, and turns keys and
 * clicks into model calls. Typing writes the query to the model, while change signals from the
 * model and the preferences queue a render that copies the state back into the controls. The
 * writingQuery_ flag stops these two paths from feeding each other. Submitting goes by the
 * generate button or the field's key filter, closing by the close button or Escape. The first
 * render touches the field, both menu controls, the summary and the generate button, so the
 * constructor builds them all before it.
 */
#include "app/ui/ai/AICommandComposerBar.h"

#include "app/ui/ai/AICommandFadingShadow.h"
#include "Vorlith/view/TerminalKeyEventRecord.h"
#include "app/features/ai/AICommandComposerKeyResolver.h"
#include "app/model/L10n.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/ai/AICommandGlyphs.h"
#include "app/ui/ai/AICommandMenus.h"
#include "runtime-core/text/UnicodeText.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

QString localized(const char* key) { return QString::fromStdString(L10n::string(key)); }

} // namespace

AICommandComposerBar::AICommandComposerBar(AICommandAssistantModel& model, TerminalPreferences& preferences,
                                           QWidget* parent)
    : QFrame(parent), model_(model), preferences_(preferences)
{
    using L = AICommandComposerLayout;
    setObjectName(QStringLiteral("aiCommandComposerBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumHeight(L::minimumBarHeight);
    const QColor accent = qColor(preferences_.skin().accent());
    // The skin's ink on the bar's material, for every child.
    const QColor ink = primaryTextColor(preferences_.skin().isDarkColorScheme());
    QColor faint = ink;
    faint.setAlphaF(0.5f);
    QPalette pal = palette();
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(role, ink);
    pal.setColor(QPalette::PlaceholderText, faint);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, faint);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, faint);
    // Children without a palette of their own take this ink when they join the bar; the sparkles
    // label and the query field set theirs.
    setPalette(pal);

    auto* bar = new QHBoxLayout(this);
    bar->setContentsMargins(14, 10, 14, 10);
    bar->setSpacing(L::controlSpacing);
    auto* sparkles = new QLabel(aiGlyph(QStringLiteral("sparkles")));
    sparkles->setContentsMargins(0, 2, 0, 0);
    QPalette accentInk = sparkles->palette();
    accentInk.setColor(QPalette::WindowText, accent);
    sparkles->setPalette(accentInk);
    bar->addWidget(sparkles, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(L::rowSpacing);
    query_ = new QPlainTextEdit;
    query_->setObjectName(QStringLiteral("aiCommandQuery"));
    query_->setFrameShape(QFrame::NoFrame);
    query_->setPlaceholderText(localized("ai_command.input.placeholder"));
    query_->setToolTip(localized("ai_command.input.keyboard_help"));
    query_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    query_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport fills no background and the transparent Base below keeps the field clear, so
    // the rounded fill from paintEvent shows behind the text.
    query_->viewport()->setAutoFillBackground(false);
    QPalette field = pal;
    field.setColor(QPalette::Base, Qt::transparent);
    query_->setPalette(field);
    query_->installEventFilter(this);
    connect(query_, &QPlainTextEdit::textChanged, this, [this] {
        // The height must follow text set by render too, so this comes before the guard.
        fitQueryHeight();
        if (writingQuery_)
            return;
        writingQuery_ = true;
        model_.query.set(query_->toPlainText().toStdString());
        writingQuery_ = false;
    });
    column->addWidget(query_);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(L::controlSpacing);
    provider_ = new AICommandMenuControl(localized("ai_command.provider"), 170, preferences_.skin());
    provider_->setObjectName(QStringLiteral("aiCommandProviderControl"));
    modelControl_ = new AICommandMenuControl(localized("ai_command.model"), 250, preferences_.skin());
    modelControl_->setObjectName(QStringLiteral("aiCommandModelControl"));
    controls->addWidget(provider_);
    controls->addWidget(modelControl_);
    controls->addStretch(1);
    column->addLayout(controls);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(L::controlSpacing);
    summary_ = new QLabel;
    summary_->setObjectName(QStringLiteral("aiCommandComposerSummary"));
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    summary_->setFont(small);
    // A disabled label draws with the palette's Disabled group, whose WindowText was set to the
    // half-opaque ink above.
    summary_->setEnabled(false); // the secondary ink
    summary_->setMinimumWidth(0);
    // Ignored keeps a long summary from widening the bar; render shortens the text to the width
    // the label was given.
    summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    footer->addWidget(summary_, 1);
    generate_ = new QToolButton;
    generate_->setObjectName(QStringLiteral("aiCommandGenerate"));
    generate_->setProperty("symbolName", QStringLiteral("arrow.up.circle.fill"));
    generate_->setText(QStringLiteral("\u2B06"));
    generate_->setAutoRaise(true);
    generate_->setToolTip(localized("ai_command.generate"));
    connect(generate_, &QToolButton::clicked, this, [this] { model_.submit(preferences_); });
    footer->addWidget(generate_);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("aiCommandComposerClose"));
    close->setProperty("symbolName", QStringLiteral("xmark"));
    close->setText(aiGlyph(QStringLiteral("xmark")));
    close->setAutoRaise(true);
    close->setToolTip(localized("ai_command.close_help"));
    connect(close, &QToolButton::clicked, this, [this] { model_.close(AICommandAssistantNotice::ended()); });
    footer->addWidget(close);
    column->addLayout(footer);
    bar->addLayout(column, 1);

    // The alpha of 0.16 comes to 40 of 255 (40.8 cut to a whole number).
    setGraphicsEffect(new AICommandFadingShadow(QColor(0, 0, 0, static_cast<int>(0.16 * 255)), 14, 6, this));

    // Several signals in one turn make one render: the first raises renderQueued_ and the rest
    // return. The zero timer fires after the current handler has finished, so render reads the
    // settled state. With the bar as its context, the timer is dropped if the bar is destroyed
    // first.
    auto queue = [this] {
        if (renderQueued_)
            return;
        renderQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            renderQueued_ = false;
            render();
        });
    };
    modelChanged_ = model_.objectWillChange.connect(queue);
    preferencesChanged_ = preferences_.objectWillChange.connect(queue);
    render();
    // render changes the height only when it replaces the text, so a query that starts out empty
    // still needs this call.
    fitQueryHeight();
}

AICommandComposerBar::~AICommandComposerBar() = default;

void AICommandComposerBar::render()
{
    const QString query = QString::fromStdString(model_.query());
    // While the user types, the model already matches the field and nothing is rewritten;
    // setPlainText would clear the undo history and move the cursor to the start. It runs only for
    // a query that was changed elsewhere, with the flag raised so that textChanged does not write
    // the text back to the model.
    if (query_->toPlainText() != query) {
        writingQuery_ = true;
        query_->setPlainText(query);
        query_->moveCursor(QTextCursor::End);
        writingQuery_ = false;
    }
    const auto choice = model_.modelChoice();
    provider_->update(QString::fromStdString(choice.provider.displayName()), true,
                      [this] { return aiProviderMenu(model_, preferences_); });
    // With no options for the current provider and model, the model control is passed false here;
    // the provider control always gets true.
    const bool hasModels = !modelMenuOptions(model_.discoveredModels(), choice.provider, choice.model).empty();
    modelControl_->update(QString::fromStdString(choice.model), hasModels, [this] { return aiModelMenu(model_); });
    if (const auto& context = model_.context()) {
        const QString text = QString::fromStdString(context->summary());
        // The middle is cut so that both ends stay readable, and the tooltip keeps the full text.
        // The floor of 60 pixels leaves something to show when the label is still very narrow.
        summary_->setText(summary_->fontMetrics().elidedText(text, Qt::ElideMiddle, std::max(60, summary_->width())));
        summary_->setToolTip(text);
    } else {
        summary_->clear();
        summary_->setToolTip({});
    }
    // A query of nothing but whitespace counts as empty and disables the button.
    generate_->setEnabled(!text::trimmed(model_.query()).empty());
}

void AICommandComposerBar::fitQueryHeight()
{
    using L = AICommandComposerLayout;
    // The field grows from two to five lines and scrolls beyond that. With a line spacing of 15
    // and a document margin of 4, two lines need 30 + 8 + 4 = 42, raised to the minimum of 44, and
    // five need 75 + 8 + 4 = 87.
    const int lines = std::clamp(static_cast<int>(query_->document()->lineCount()), L::minimumLines, L::maximumLines);
    const int height = lines * query_->fontMetrics().lineSpacing()
                       + 2 * static_cast<int>(query_->document()->documentMargin()) + 4;
    query_->setFixedHeight(std::max(L::minimumFieldHeight, height));
}

bool AICommandComposerBar::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses in the query field are examined here; other events take the default path.
    if (watched != query_ || event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const auto& key = static_cast<const QKeyEvent&>(*event);
    vorlith::TerminalKeyEventRecordBuilder builder;
    const auto record = builder.record(key);
    switch (AICommandComposerKeyResolver::resolve(record.keyCode, record.modifierFlags.rawValue)) {
    case AICommandComposerKeyAction::submit: model_.submit(preferences_); return true;
    // Returning true consumes the key, so the field never sees it and the newline has to be
    // inserted by hand.
    case AICommandComposerKeyAction::insertNewline: query_->insertPlainText(QStringLiteral("\n")); return true;
    case AICommandComposerKeyAction::passthrough: break;
    }
    return QFrame::eventFilter(watched, event);
}

void AICommandComposerBar::keyPressEvent(QKeyEvent* event)
{
    // A key the focused child leaves unhandled travels up to its parent, which is how Escape
    // pressed in the field arrives here.
    if (event->key() == Qt::Key_Escape) {
        model_.close(AICommandAssistantNotice::ended());
        return;
    }
    QFrame::keyPressEvent(event);
}

void AICommandComposerBar::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    query_->setFocus();
}

void AICommandComposerBar::paintEvent(QPaintEvent*)
{
    const auto skin = preferences_.skin();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset centres the one-pixel border on whole pixels and keeps it inside the
    // widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(path, skin.isDarkColorScheme() ? QColor(38, 40, 46, 238) : QColor(248, 248, 250, 238));
    QColor border = qColor(skin.accent());
    border.setAlphaF(0.32f);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
}

} // namespace corvane::ui
