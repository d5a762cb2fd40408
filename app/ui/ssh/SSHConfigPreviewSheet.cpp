/*
 * Builds a fixed-size sheet that shows the SSH configuration text for one profile, along with
 * commands whose output can be parsed from the clipboard. The constructor lays out the lasting
 * parts once from the model's preview, and refresh() rebuilds the banner, recommendation card and
 * command rows. Button handlers here only call the model; its changed signal leads back to
 * refresh(), which reads the new state. The widgets therefore keep no results of their own.
 */
#include "app/ui/ssh/SSHConfigPreviewSheet.h"

#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/sidebar/EnvironmentBadge.h"
#include "app/ui/ssh/SSHRouteDiagnosticViews.h"
#include "app/ui/ssh/SSHViewStyle.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

using namespace sshview;

// Wraps the system clipboard as a pair of functions for the model. The clipboard is looked up on
// each call, so a QGuiApplication has to exist when they are called, not when the pair is built.
SSHSheetPasteboard clipboardPasteboard()
{
    return {
        .write =
            [](const std::string& text) {
                auto* clipboard = QGuiApplication::clipboard();
                clipboard->clear();
                clipboard->setText(QString::fromStdString(text));
            },
        .read = []() -> std::optional<std::string> {
            const QString text = QGuiApplication::clipboard()->text();
            // Only a null string counts as no text. An empty string that is not null is returned
            // as an empty value, so callers can meet both cases.
            if (text.isNull())
                return std::nullopt;
            return text.toStdString();
        },
    };
}

namespace {

// One figure: a symbol in the accent over a caption and a value.
QWidget* figure(const char* captionKey, const QString& value, const char* symbolName, const TerminalVisualSkin& skin)
{
    auto* chip = new QFrame;
    // The object name and the name passed to filled() are the same string, here and for the other
    // filled frames; change them together.
    chip->setObjectName(QStringLiteral("figure"));
    chip->setStyleSheet(filled(QStringLiteral("figure"), qColor(skin.controlFill()), 7));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    row->addWidget(symbol(QString::fromUtf8(symbolName), textFont(TextStyle::subheadline), qColor(skin.accent())));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(localized(captionKey), sizedFont(9, QFont::Medium), secondaryColor()));
    // The label is created empty so that its own font metrics can measure the value before the
    // shortened text is set.
    auto* v = label({}, sizedFont(11, QFont::DemiBold, true));
    v->setObjectName(QString::fromUtf8(captionKey));
    v->setToolTip(value);
    // The three figures share 760 - 36 for margins - 16 for gaps = 708 pixels, or 236 each. Taking
    // off 20 for the chip's margins and 8 for spacing leaves 208, so 190 for the value leaves
    // about 18 for the symbol.
    v->setText(v->fontMetrics().elidedText(value, Qt::ElideMiddle, 190));
    // Keeps the full value readable from code, since the label's text may be elided.
    v->setProperty("value", value);
    texts->addWidget(v);
    row->addLayout(texts, 1);
    return chip;
}

// A caption and a value after a small symbol, in one line of the recommendation card.
QWidget* detailLine(const char* symbolName, const char* captionKey, const std::string& value, bool monospaced)
{
    auto* line = new QWidget;
    line->setObjectName(QString::fromUtf8(captionKey));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(symbol(QString::fromUtf8(symbolName), sizedFont(10, QFont::DemiBold), secondaryColor()), 0,
                   Qt::AlignTop);
    row->addWidget(label(localized(captionKey), sizedFont(10, QFont::DemiBold), secondaryColor()), 0, Qt::AlignTop);
    auto* v = label(qs(value), sizedFont(10, QFont::Normal, monospaced), secondaryColor());
    v->setObjectName(QStringLiteral("value"));
    v->setWordWrap(true);
    // Caps the wrapped value at two lines plus 2 pixels: with a line spacing of 13 that is 28.
    // Longer text is cut off instead of making the card taller.
    v->setMaximumHeight(v->fontMetrics().lineSpacing() * 2 + 2);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(v, 1);
    return line;
}

} // namespace

// The profile is moved into the model during initialisation, so the body must read
// model_.profile() and not the parameter, which has been moved from.
SSHConfigPreviewSheet::SSHConfigPreviewSheet(SSHConnectionProfile profile, TerminalVisualSkin skin,
                                             std::function<void()> onClose, QWidget* parent)
    : SSHProbeSheet(std::move(onClose), parent), skin_(skin), model_(std::move(profile), clipboardPasteboard())
{
    setObjectName(QStringLiteral("SSHConfigPreviewSheet"));
    setWindowTitle(localized("ssh.config_preview.title"));
    setFixedSize(760, 640);
    applySkinPalette(this, skin_.isDarkColorScheme());
    // The alias, counts and configuration text are taken from this preview once. refresh() does
    // not update them, so a model change that altered them would not show up here.
    const auto& preview = model_.preview();
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 18, 18, 18);
    root->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = symbol(QStringLiteral("doc.plaintext"), sizedFont(25, QFont::DemiBold), qColor(skin_.accent()));
    icon->setFixedSize(34, 34);
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(label(localized("ssh.config_preview.title"), textFont(TextStyle::headline)));
    auto* name = label(qs(model_.profile().displayName()), textFont(TextStyle::subheadline, QFont::DemiBold));
    name->setObjectName(QStringLiteral("profileName"));
    titles->addWidget(name);
    titles->addWidget(label(localized("ssh.config_preview.subtitle"), textFont(TextStyle::caption), secondaryColor()));
    header->addLayout(titles, 1);
    header->addWidget(new EnvironmentBadge(model_.profile().environment), 0, Qt::AlignTop);
    // The header widgets were created without a parent; joining the root layout makes them
    // children of the sheet, which then deletes them. The other nested layouts rely on the same
    // rule.
    root->addLayout(header);

    auto* figures = new QHBoxLayout;
    figures->setSpacing(8);
    figures->addWidget(figure("ssh.config_preview.target_alias", qs(preview.targetAlias), "scope", skin_), 1);
    figures->addWidget(figure("ssh.config_preview.host_blocks", QString::number(preview.hostBlockCount),
                              "list.bullet.rectangle", skin_),
                       1);
    figures->addWidget(figure("ssh.config_preview.lines", QString::number(preview.lineCount), "number", skin_), 1);
    root->addLayout(figures);

    auto* commands = new QFrame;
    commands->setObjectName(QStringLiteral("commandsPanel"));
    commands->setStyleSheet(filled(QStringLiteral("commandsPanel"), qColor(skin_.controlFill()), 7));
    auto* panel = new QVBoxLayout(commands);
    panel->setContentsMargins(10, 10, 10, 10);
    panel->setSpacing(8);
    auto* heading = new QHBoxLayout;
    auto* headingTexts = new QVBoxLayout;
    headingTexts->setSpacing(2);
    headingTexts->addWidget(
        label(localized("ssh.config_preview.commands"), textFont(TextStyle::subheadline, QFont::DemiBold)));
    headingTexts->addWidget(
        label(localized("ssh.config_preview.commands.help"), textFont(TextStyle::caption2), secondaryColor()));
    heading->addLayout(headingTexts);
    heading->addStretch(1);
    copyCommands_ = new QPushButton(symbolGlyph(QStringLiteral("terminal")) + QStringLiteral(" ")
                                    + localized("ssh.config_preview.copy_commands"));
    copyCommands_->setObjectName(QStringLiteral("copyCommands"));
    copyResults_ = new QPushButton(symbolGlyph(QStringLiteral("checklist.checked")) + QStringLiteral(" ")
                                   + localized("ssh.config_preview.copy_results"));
    copyResults_->setObjectName(QStringLiteral("copyResults"));
    clearResults_ = new QToolButton;
    clearResults_->setObjectName(QStringLiteral("clearResults"));
    clearResults_->setText(symbolGlyph(QStringLiteral("xmark.circle")));
    clearResults_->setProperty("symbolName", QStringLiteral("xmark.circle"));
    clearResults_->setToolTip(localized("ssh.config_preview.clear_results"));
    heading->addWidget(copyCommands_);
    heading->addWidget(copyResults_);
    heading->addWidget(clearResults_);
    // The command list is read from the model at the time of the click, so no copy of it is held
    // in the handler.
    connect(copyCommands_, &QPushButton::clicked, this, [this] { model_.copyCommands(model_.preview().commands); });
    connect(copyResults_, &QPushButton::clicked, this, [this] { model_.copyResults(); });
    connect(clearResults_, &QToolButton::clicked, this, [this] { model_.clearResults(); });
    panel->addLayout(heading);
    // The rows scroll once the results make them taller than the sheet allows.
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("commandRows"));
    // This is the layout that refresh() empties and refills. Its container and the scroll area
    // around it stay in place for the life of the sheet.
    dynamic_ = new QVBoxLayout(rows);
    dynamic_->setContentsMargins(0, 0, 0, 0);
    dynamic_->setSpacing(6);
    rowsScroll_ = new QScrollArea;
    rowsScroll_->setFrameShape(QFrame::NoFrame);
    rowsScroll_->setWidgetResizable(true);
    // With no horizontal bar, content wider than the viewport would be cut off, which is why the
    // rows elide or wrap their long texts.
    rowsScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rowsScroll_->setWidget(rows);
    rowsScroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The viewport is a widget of its own with its own background, so it has to be transparent as
    // well for the panel's fill to show through.
    rowsScroll_->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    // Must come after setWidget(), which turns automatic background filling on for the widget it
    // receives.
    rows->setAutoFillBackground(false);
    panel->addWidget(rowsScroll_);
    // The Minimum policy treats the panel's size hint as its smallest height. The configuration
    // area below, added with a stretch of 1, takes whatever height remains.
    commands->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    root->addWidget(commands);

    // Word wrap stays off, so each configuration line keeps its own line and long ones scroll
    // sideways.
    auto* config = new QLabel(qs(preview.config));
    config->setObjectName(QStringLiteral("configText"));
    config->setFont(textFont(TextStyle::caption, QFont::Normal, true));
    config->setTextInteractionFlags(Qt::TextSelectableByMouse);
    config->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    config->setContentsMargins(10, 10, 10, 10);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("configScroll"));
    scroll->setWidget(config);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The selector names this one scroll area, so the border and background are not inherited by
    // the widgets inside it.
    scroll->setStyleSheet(QStringLiteral("QScrollArea#configScroll { background-color: rgba(0, 0, 0, 0.05); "
                                         "border: 1px solid rgba(128, 128, 128, 0.2); border-radius: 7px; }"));
    config->setStyleSheet(QStringLiteral("background: transparent;"));
    scroll->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    scroll->setMinimumHeight(70);
    root->addWidget(scroll, 1);

    auto* copy = new QPushButton(symbolGlyph(QStringLiteral("doc.on.doc")) + QStringLiteral(" ")
                                 + localized("ssh.config_preview.copy"));
    copy->setObjectName(QStringLiteral("copyConfig"));
    connect(copy, &QPushButton::clicked, this, [this] { model_.copyConfig(); });
    addFooter(root, {copy});

    changes_ = model_.changed.connect([this] { refresh(); });
    // The subscription covers later changes; this call fills the rows for the first display and
    // sets which buttons are enabled.
    refresh();
}

// Discards the dynamic rows and builds them again from the model, so anything kept only in a row
// widget, such as a text selection, is lost on every change.
void SSHConfigPreviewSheet::refresh()
{
    clearLayout(dynamic_, true);
    const auto& commands = model_.preview().commands;
    // Copying and clearing results need at least one parsed result, while copying commands only
    // needs commands.
    const bool hasResults = !model_.parsedResults().empty();
    copyCommands_->setEnabled(!commands.empty());
    copyResults_->setEnabled(hasResults);
    clearResults_->setEnabled(hasResults);
    // The summary is given the total number of commands as well, as the parsed results alone do
    // not tell how many steps there are. No banner appears until a step has been parsed.
    const auto summary = model_.summary(commands.size());
    if (summary.hasParsedSteps())
        dynamic_->addWidget(summaryBanner(summary, 8, 6, 6));
    if (const auto recommendation = model_.recommendation())
        dynamic_->addWidget(recommendationCard(*recommendation));
    // The position in the command list doubles as the key for parsed results, so rows must be
    // numbered in the same order as the preview's commands.
    for (std::size_t i = 0; i < commands.size(); ++i)
        dynamic_->addWidget(commandRow(commands[i], static_cast<std::int64_t>(i)));
    showMessage(model_.message());
    // The new rows are not shown yet, so the layout does not count them: add them up here.
    int height = 0;
    // Spacing is added before each item except the first. Three widgets of 40 pixels with a
    // spacing of 6 give 40 + 46 + 46 = 132.
    for (int i = 0; i < dynamic_->count(); ++i)
        if (auto* widget = dynamic_->itemAt(i)->widget())
            height += widget->sizeHint().height() + (i > 0 ? dynamic_->spacing() : 0);
    // The area fits its content up to 330 pixels and scrolls beyond that. Seven widgets of 40 need
    // 316 and fit; eight need 362 and scroll. With nothing to show the height is 0.
    rowsScroll_->setFixedHeight(std::min(height, 330));
}

// Builds one row for the command at index, adding the result box if the model already holds a
// result for that index.
QWidget* SSHConfigPreviewSheet::commandRow(const SSHConfigPreviewCommand& command, std::int64_t index)
{
    auto* row = new QFrame;
    row->setObjectName(QStringLiteral("commandRow"));
    row->setProperty("index", static_cast<qlonglong>(index));
    // The tint derives from the palette's text colour, so it follows the light or dark palette
    // applied in the constructor.
    row->setStyleSheet(filled(QStringLiteral("commandRow"), withAlpha(palette().color(QPalette::WindowText), 0.04), 6));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(8, 7, 8, 7);
    column->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(qs(command.title), textFont(TextStyle::caption, QFont::DemiBold)));
    auto* text = label({}, sizedFont(10, QFont::Normal, true), secondaryColor());
    text->setObjectName(QStringLiteral("command"));
    text->setToolTip(qs(command.command));
    // Selecting this text with the mouse yields the shortened form when it was elided. The tooltip
    // and the copy button use the whole command.
    text->setText(text->fontMetrics().elidedText(qs(command.command), Qt::ElideMiddle, 520));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(text);
    line->addLayout(texts, 1);
    line->addSpacing(8);
    auto* copy = symbolButton(QStringLiteral("doc.on.doc"), localized("ssh.diagnostic_plan.copy_step"), QSize(24, 22));
    copy->setObjectName(QStringLiteral("copyStep"));
    auto* parse = symbolButton(QStringLiteral("doc.text.magnifyingglass"),
                               localized("ssh.config_preview.parse_clipboard"), QSize(24, 22));
    parse->setObjectName(QStringLiteral("parseClipboard"));
    // Copies a single step through the same model call as the button for all commands, with a list
    // of one. The command is captured by value, so the handler does not depend on the reference
    // passed in.
    connect(copy, &QToolButton::clicked, this, [this, command] { model_.copyCommands({command}); });
    connect(parse, &QToolButton::clicked, this, [this, command, index] { model_.parseClipboard(command, index); });
    line->addWidget(copy);
    line->addWidget(parse);
    column->addLayout(line);
    // No result for this index means no box, and the row keeps only its title, command and
    // buttons.
    if (const auto* result = model_.result(index))
        column->addWidget(resultBox(*result, 7));
    return row;
}

// Shows the model's recommendation with one colour, taken from its status, for the symbol, the
// faint background and the action text. The parts that depend on a step appear only when the
// detail supplies them.
QWidget* SSHConfigPreviewSheet::recommendationCard(const SSHRouteDiagnosticRecommendation& recommendation)
{
    const auto detail = model_.recommendationDetail(recommendation);
    const QColor colour = statusColor(recommendation.status);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("recommendation"));
    card->setProperty("kind", QString::fromUtf8(toString(recommendation.kind)));
    card->setStyleSheet(filled(QStringLiteral("recommendation"), withAlpha(colour, 0.1), 6));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(5);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(symbol(statusSymbol(recommendation.status), textFont(TextStyle::caption), colour));
    header->addWidget(label(qs(recommendation.title), textFont(TextStyle::caption, QFont::DemiBold)));
    // The one-based index is for display only; list access below uses the zero-based one. An index
    // without a title falls back to a fixed text, and no index at all leaves the label out.
    if (detail.oneBasedStepIndex) {
        const auto step = detail.stepTitle ? L10n::format("ssh.config_preview.recommendation.step",
                                                          {*detail.oneBasedStepIndex, *detail.stepTitle})
                                           : L10n::string("ssh.diagnostic_recommendation.step.none");
        auto* stepLabel = label(qs(step), sizedFont(10, QFont::Medium), secondaryColor());
        stepLabel->setObjectName(QStringLiteral("step"));
        header->addWidget(stepLabel);
    }
    header->addStretch(1);
    header->addSpacing(8);
    const auto& commands = model_.preview().commands;
    // With three commands, indexes 0 to 2 get buttons, while -1 and 3 get none. The negative check
    // has to precede the cast, which would turn -1 into a huge unsigned number.
    if (detail.zeroBasedStepIndex && *detail.zeroBasedStepIndex >= 0
        && *detail.zeroBasedStepIndex < static_cast<std::int64_t>(commands.size())) {
        const auto index = *detail.zeroBasedStepIndex;
        // A copy, because the click handlers run long after this function has returned.
        const auto command = commands[static_cast<std::size_t>(index)];
        auto* copy = symbolButton(QStringLiteral("doc.on.doc"),
                                  localized("ssh.config_preview.recommendation.copy_command"), QSize(22, 20));
        copy->setObjectName(QStringLiteral("copyStep"));
        auto* parse = symbolButton(QStringLiteral("doc.text.magnifyingglass"),
                                   localized("ssh.config_preview.recommendation.parse_output"), QSize(22, 20));
        parse->setObjectName(QStringLiteral("parseClipboard"));
        connect(copy, &QToolButton::clicked, this, [this, command] { model_.copyCommands({command}); });
        // Passes the same command and index as the parse button in the matching row, so both
        // buttons make the same request to the model.
        connect(parse, &QToolButton::clicked, this, [this, command, index] { model_.parseClipboard(command, index); });
        header->addWidget(copy);
        header->addWidget(parse);
    }
    column->addLayout(header);
    auto* summary = label(qs(recommendation.summary), textFont(TextStyle::caption2), secondaryColor());
    summary->setWordWrap(true);
    column->addWidget(summary);
    auto* action = label(qs(recommendation.action), textFont(TextStyle::caption2, QFont::Medium), colour);
    action->setObjectName(QStringLiteral("action"));
    action->setWordWrap(true);
    column->addWidget(action);
    // A missing and an empty value are treated alike: the line is left out, so no caption stands
    // without text. The command line below follows the same rule.
    if (detail.evidence && !detail.evidence->empty())
        column->addWidget(
            detailLine("text.magnifyingglass", "ssh.config_preview.recommendation.evidence", *detail.evidence, false));
    if (detail.command && !detail.command->empty())
        column->addWidget(detailLine("terminal", "ssh.config_preview.recommendation.command", *detail.command, true));
    return card;
}

} // namespace corvane::ui
