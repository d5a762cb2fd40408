/*
 * Lays out a command block, and separately a history search match, as a framed card of Qt widgets.
 * Each constructor reads its arguments once, working from the top of the card to the bottom, and
 * gives the widgets the card as parent, so they are destroyed with it. The free functions turn
 * skin colours into style sheet text, scale fonts and shorten text: commands and snippets keep
 * their first lines, output keeps its last. The callbacks passed in end up in the buttons' click
 * connections.
 */
#include "app/ui/inspector/CommandBlockCard.h"

#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"
#include "runtime-core/text/UnicodeText.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

namespace {

QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }
QString qs(const std::string& value) { return QString::fromStdString(value); }

QColor toneColor(CommandBlockCardContent::Tone tone, const TerminalVisualSkin& skin)
{
    switch (tone) {
    case CommandBlockCardContent::Tone::accent: return qColor(skin.accent());
    case CommandBlockCardContent::Tone::success: return QColor::fromRgbF(0.2f, 0.72f, 0.35f, 0.78f);
    case CommandBlockCardContent::Tone::failure: return QColor::fromRgbF(0.92f, 0.26f, 0.24f, 0.82f);
    }
    return qColor(skin.accent());
}

// Style sheets take the colour parts from 0 to 255, while the alpha here is a fraction: the
// success tone above becomes 51, 184, 89 with an alpha of about 0.78.
QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// Scales relative to the given font, so 10 points at 0.82 become 8.2. The base has to be sized in
// points, as Qt reports -1 for a font sized in pixels.
QFont smallFont(QFont base, double scale, bool monospaced = false)
{
    if (monospaced)
        base.setFamilies(QFontDatabase::systemFont(QFontDatabase::FixedFont).families());
    base.setPointSizeF(base.pointSizeF() * scale);
    return base;
}

// The transparent background lets the card's fill show through. A later setStyleSheet on the label
// replaces this text completely, so callers that add a fill repeat the colour.
QLabel* label(const QString& value, const QFont& font, const QColor& color, QWidget* parent, bool selectable = false)
{
    auto* l = new QLabel(value, parent);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(color)));
    if (selectable)
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// The first `lines` lines of a text; Qt labels have no line limit of their own.
QString limitedLines(const std::string& value, int lines)
{
    // Only newlines count, so a long line that the label wraps still takes several rows. With a
    // limit of 2, the three lines a, b, c become a and b… on two lines.
    const QStringList all = qs(value).split(QLatin1Char('\n'));
    if (all.size() <= lines)
        return all.join(QLatin1Char('\n'));
    return all.mid(0, lines).join(QLatin1Char('\n')) + QStringLiteral("…");
}

} // namespace

// Keeps the end of the output, where limitedLines keeps the start. With a limit of 4, five uncut
// lines a to e give the ellipsis line followed by c, d and e.
QString outputPreviewText(const std::string& output, bool cutAtFront, int lines)
{
    QStringList all = qs(output).split(QLatin1Char('\n'));
    // An output cut at its front begins inside a line: that line's rest is no line of its own.
    if (cutAtFront && all.size() > 1)
        all.removeFirst();
    // Trailing blank lines go before counting, so they do not use up the limit. One entry stays
    // even when all are blank; split returns at least one, so back() has something to read.
    while (all.size() > 1 && all.back().trimmed().isEmpty())
        all.removeLast();
    // A cut output gets the ellipsis line even if the rest fits, because its beginning is missing.
    if (all.size() <= lines && !cutAtFront)
        return all.join(QLatin1Char('\n'));
    // Qt labels have no line limit of their own; the ellipsis line counts as one.
    const qsizetype kept = std::max(1, lines - 1);
    // The lower bound of 0 matters for short cut outputs: 2 lines left with 11 allowed would give
    // a start of -9.
    return QStringLiteral("…\n") + all.mid(std::max<qsizetype>(0, all.size() - kept)).join(QLatin1Char('\n'));
}

// Compares the block's count with the number of graphemes in the tail it holds: 5000 against 4000
// means the front is gone, equal numbers mean it is not. Counting the tail's bytes would go wrong
// for non-ASCII text, where one grapheme takes several.
bool outputCutAtFront(const TerminalCommandBlock& block)
{
    return block.outputCharacterCount > static_cast<std::int64_t>(text::graphemeCount(block.outputTail));
}

// The button's text is a glyph, so the title serves as the accessible name too, and the symbolName
// property keeps the name the glyph came from.
QToolButton* makeSymbolButton(const QString& symbolName, const QString& title, int width, int height, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(symbolGlyph(symbolName));
    button->setProperty("symbolName", symbolName);
    button->setToolTip(title);
    button->setAccessibleName(title);
    button->setAutoRaise(true);
    button->setFixedSize(width, height);
    return button;
}

// The selector names the object because QLabel is itself a QFrame: a bare QFrame rule would put
// the fill and border on the labels inside the card too. The name passed in must equal the
// widget's object name.
QString cardStyle(const QString& objectName, const TerminalVisualSkin& skin, int radius)
{
    return QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
        .arg(objectName, cssColor(skin.controlFill()), cssColor(skin.hairline()))
        .arg(radius);
}

CommandBlockCard::CommandBlockCard(const TerminalCommandBlock& block, const CommandBlockCardContent& content,
                                   const TerminalVisualSkin& skin, bool isExplaining, Actions actions, QWidget* parent)
    : QFrame(parent)
{
    // Set before cardStyle reads objectName(), or the selector would not match this card.
    setObjectName(QStringLiteral("command-block-card"));
    setStyleSheet(cardStyle(objectName(), skin, 8));
    const QColor ink = primaryTextColor(skin.isDarkColorScheme());
    QColor secondary = ink;
    secondary.setAlphaF(0.62f);
    const QColor status = toneColor(content.statusTone, skin);
    const QFont caption = smallFont(font(), 0.92, true);
    const QFont caption2 = smallFont(font(), 0.82);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* dot = new QLabel(this);
    dot->setObjectName(QStringLiteral("status-dot"));
    dot->setFixedSize(7, 7);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(rgba(status)));
    header->addWidget(dot);
    auto* command = label(limitedLines(block.command, 2), caption, ink, this, true);
    command->setObjectName(QStringLiteral("command"));
    command->setWordWrap(true);
    header->addWidget(command, 1);
    header->addSpacing(4);
    auto* statusLabel = label(qs(content.statusText), smallFont(font(), 0.82, true), status, this);
    statusLabel->setObjectName(QStringLiteral("status"));
    header->addWidget(statusLabel);
    column->addLayout(header);

    if (content.hasSensitiveOutput) {
        auto* warning = label(symbolGlyph(QStringLiteral("exclamationmark.shield")) + QStringLiteral(" ")
                                  + text("safety.sensitive_output.card"),
                              caption2, QColor(245, 150, 40), this);
        warning->setObjectName(QStringLiteral("sensitive-warning"));
        warning->setWordWrap(true);
        column->addWidget(warning);
    }
    if (content.showsDiagnosticLine) {
        // diagnosticLine is read without a check, so showsDiagnosticLine may be true only when the
        // line is set.
        auto* diagnostic = label(symbolGlyph(QStringLiteral("exclamationmark.triangle.fill")) + QStringLiteral(" ")
                                     + limitedLines(*content.diagnosticLine, 2),
                                 caption2, QColor::fromRgbF(0.92f, 0.26f, 0.24f, 0.9f), this, true);
        diagnostic->setObjectName(QStringLiteral("diagnostic"));
        diagnostic->setWordWrap(true);
        column->addWidget(diagnostic);
    }

    auto* place = new QHBoxLayout;
    place->setSpacing(8);
    if (block.workingDirectory && !block.workingDirectory->empty()) {
        auto* folder = label(symbolGlyph(QStringLiteral("folder")) + QStringLiteral(" ") + qs(*block.workingDirectory),
                             caption2, secondary, this);
        folder->setObjectName(QStringLiteral("directory"));
        place->addWidget(folder);
    }
    // Tests for presence, not for zero, so a command of 0 ms still shows its duration.
    if (const auto ms = block.durationMilliseconds()) {
        auto* timer = label(symbolGlyph(QStringLiteral("timer")) + QStringLiteral(" ")
                                + qs(L10n::format("command_inspector.duration_ms", {*ms})),
                            caption2, secondary, this);
        timer->setObjectName(QStringLiteral("duration"));
        place->addWidget(timer);
    }
    place->addStretch(1);
    column->addLayout(place);

    if (!content.insightKinds.empty()) {
        auto* chips = new QHBoxLayout;
        chips->setSpacing(5);
        for (const auto kind : content.insightKinds) {
            auto* chip = label(qs(L10n::string(labelKey(kind))), caption2, ink, this);
            chip->setObjectName(QStringLiteral("insight-chip"));
            chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 3px 6px;")
                                    .arg(rgba(ink), cssColor(skin.selectionFill())));
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        column->addLayout(chips);
    }

    if (!content.displayOutput.empty()) {
        // Whether the front is missing is judged from the block, while the text shown comes from
        // content.
        auto* output = label(outputPreviewText(content.displayOutput, outputCutAtFront(block), maximumOutputLines),
                             smallFont(font(), 0.82, true), ink, this, true);
        output->setObjectName(QStringLiteral("output"));
        // Works on a copy, so the skin keeps its alpha; a panel alpha of 0.5 becomes 0.36 here.
        ViewColor fill = skin.panelFill();
        fill.alpha *= 0.72;
        output->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 8px;")
                                  .arg(rgba(ink), cssColor(fill)));
        output->setWordWrap(true);
        column->addWidget(output);
    }

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // The order here is the order on screen. The explain entry must stay last, because the
    // progress indicator below is put on buttons_.back().
    const struct {
        const char* symbol;
        const char* tooltip;
        const char* accessible;
        std::function<void()> action;
        bool enabled;
    } specs[] = {
        {"doc.on.doc", "command_inspector.tooltip.copy_command", "command_inspector.copy_command",
         std::move(actions.copyCommand), true},
        {"text.page", "command_inspector.tooltip.copy_output", "command_inspector.copy_output",
         std::move(actions.copyOutput), content.canCopyOutput},
        {"sparkles", "command_inspector.tooltip.copy_ai_context", "command_inspector.copy_ai_context",
         std::move(actions.copyAIContext), true},
        {"text.badge.checkmark", "command_inspector.tooltip.copy_output_summary",
         "command_inspector.copy_output_summary", std::move(actions.copyOutputSummary), content.canCopyOutputSummary},
        {"arrow.turn.down.right", "command_inspector.tooltip.stage_command", "runbook.stage_command",
         std::move(actions.stageCommand), true},
        {"wand.and.stars", "command_inspector.tooltip.explain_command", "ai_explain.button",
         std::move(actions.explainCommand), !isExplaining},
    };
    for (const auto& spec : specs) {
        auto* button = makeSymbolButton(QString::fromLatin1(spec.symbol), text(spec.tooltip), 24, 22, this);
        button->setAccessibleName(text(spec.accessible));
        button->setEnabled(spec.enabled);
        button->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(secondary)));
        // An empty std::function throws when called, so a button without a callback is left
        // unconnected: it shows, but a click does nothing. With the button as context, the
        // connection ends when the button does.
        if (spec.action)
            QObject::connect(button, &QToolButton::clicked, button, spec.action);
        row->addWidget(button);
        buttons_.push_back(button);
    }
    if (isExplaining) {
        // The running explanation's indicator in place of the wand.
        buttons_.back()->setText(QStringLiteral("\u22EF"));
        // Keeps the property in step with the new glyph. The button is already disabled through
        // !isExplaining in the table.
        buttons_.back()->setProperty("symbolName", QStringLiteral("progress"));
    }
    row->addStretch(1);
    column->addLayout(row);
}

// Uses the same frame and dimmed ink as the block card, but its one button carries a caption
// beside the glyph, and the callback alone decides what is copied.
HistorySearchResultCard::HistorySearchResultCard(const TerminalHistorySearchResult& result,
                                                 const TerminalVisualSkin& skin, std::function<void()> copySnippet,
                                                 QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("history-search-card"));
    setStyleSheet(cardStyle(objectName(), skin, 8));
    const QColor ink = primaryTextColor(skin.isDarkColorScheme());
    QColor secondary = ink;
    secondary.setAlphaF(0.62f);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(9, 9, 9, 9);
    auto* header = new QHBoxLayout;
    QFont bold = smallFont(font(), 0.92);
    bold.setWeight(QFont::DemiBold);
    header->addWidget(
        label(symbolGlyph(QStringLiteral("scroll")) + QStringLiteral(" ") + text("command_inspector.history_match"),
              bold, qColor(skin.accent()), this));
    header->addStretch(1);
    auto* count = label(qs(L10n::format("command_inspector.history_matches", {result.matchCount})),
                        smallFont(font(), 0.82, true), secondary, this);
    count->setObjectName(QStringLiteral("match-count"));
    header->addWidget(count);
    column->addLayout(header);
    // The label shows at most 12 lines of the snippet; the shortened text is not what copySnippet
    // is given, as it takes no argument.
    auto* snippet = label(limitedLines(result.snippet, 12), smallFont(font(), 0.82, true), ink, this, true);
    snippet->setObjectName(QStringLiteral("snippet"));
    snippet->setWordWrap(true);
    column->addWidget(snippet);
    auto* row = new QHBoxLayout;
    auto* copy = new QToolButton(this);
    copy->setObjectName(QStringLiteral("copy-history"));
    copy->setAutoRaise(true);
    copy->setText(symbolGlyph(QStringLiteral("doc.on.doc")) + QStringLiteral(" ")
                  + text("command_inspector.copy_history"));
    if (copySnippet)
        QObject::connect(copy, &QToolButton::clicked, copy, std::move(copySnippet));
    row->addWidget(copy);
    row->addStretch(1);
    column->addLayout(row);
}

} // namespace corvane::ui
