/*
 * Builds the coloured summary and result boxes for route diagnostics and the base dialog with its
 * footer. Both boxes take their colour from the status and use it at full strength for the main
 * text and at a tenth for the background. They are snapshots: a changed result needs a new box. A
 * derived sheet calls addFooter() once while building its layout, and only then showMessage(); the
 * ways of closing meet in reject(), which hands over to the owner's function.
 */
#include "app/ui/ssh/SSHRouteDiagnosticViews.h"

#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/ssh/SSHViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane::ui {

using namespace sshview;

// The overall status may be absent. The property is then an empty string, and the colour and
// symbol come from the no-status branches of statusColor() and statusSymbol().
QWidget* summaryBanner(const SSHRouteDiagnosticResultSummary& summary, int horizontalPadding, int verticalPadding,
                       int radius)
{
    const auto status = summary.overallStatus();
    const QColor colour = statusColor(status);
    auto* banner = new QFrame;
    banner->setObjectName(QStringLiteral("resultSummary"));
    banner->setProperty("status", status ? QString::fromUtf8(toString(*status)) : QString());
    banner->setStyleSheet(filled(QStringLiteral("resultSummary"), withAlpha(colour, 0.1), radius));
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    row->setSpacing(6);
    auto* icon = symbol(statusSymbol(status), textFont(TextStyle::caption), colour);
    icon->setObjectName(QStringLiteral("statusSymbol"));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = label(qs(L10n::format("ssh.diagnostic_plan.result_summary",
                                       {summary.parsedSteps, summary.totalSteps, summary.passed, summary.failed,
                                        summary.needsAttention, summary.unknown})),
                       textFont(TextStyle::caption), colour);
    text->setObjectName(QStringLiteral("summaryText"));
    text->setWordWrap(true);
    // Room for two wrapped lines and 2 pixels more: a line spacing of 14 gives 30. Text beyond
    // that is cut off.
    text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2 + 2);
    row->addWidget(text, 1);
    return banner;
}

QWidget* resultBox(const SSHRouteDiagnosticStepResult& result, int padding)
{
    const QColor colour = statusColor(result.status);
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("result"));
    box->setProperty("status", QString::fromUtf8(toString(result.status)));
    box->setStyleSheet(filled(QStringLiteral("result"), withAlpha(colour, 0.1), 6));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    // The qualified name is needed, because the local variable declared here already hides the
    // function title() in its own initialiser.
    auto* title = label(qs(corvane::title(result.status)), sizedFont(10, QFont::Bold), colour);
    title->setObjectName(QStringLiteral("statusTitle"));
    line->addWidget(title, 0, Qt::AlignTop);
    auto* summary = label(qs(result.summary), textFont(TextStyle::caption2), secondaryColor());
    summary->setObjectName(QStringLiteral("summary"));
    summary->setWordWrap(true);
    line->addWidget(summary, 1);
    column->addLayout(line);
    // Absent and empty evidence both leave the box with its status line alone.
    if (result.evidence && !result.evidence->empty()) {
        auto* evidence = label({}, textFont(TextStyle::caption2, QFont::Normal, true), secondaryColor());
        evidence->setObjectName(QStringLiteral("evidence"));
        evidence->setToolTip(qs(*result.evidence));
        // The label is created empty so that its own font can measure the text. What exceeds 560
        // pixels loses its middle, and selecting then yields the shortened text; the tooltip holds
        // the whole.
        evidence->setText(evidence->fontMetrics().elidedText(qs(*result.evidence), Qt::ElideMiddle, 560));
        evidence->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(evidence);
    }
    return box;
}

SSHProbeSheet::SSHProbeSheet(std::function<void()> onClose, QWidget* parent)
    : QDialog(parent), onClose_(std::move(onClose))
{}

// Does not call QDialog::reject(), so the dialog neither hides nor finishes here; that is left to
// the owner's function. Escape and the window's close reach this override through QDialog.
void SSHProbeSheet::reject()
{
    if (onClose_)
        onClose_();
}

// The message takes the spare width, which keeps the buttons at the right. The layout makes the
// given buttons children of the dialog.
void SSHProbeSheet::addFooter(QVBoxLayout* root, const std::vector<QPushButton*>& buttons)
{
    auto* footer = new QHBoxLayout;
    message_ = label({}, textFont(TextStyle::caption2), secondaryColor());
    message_->setObjectName(QStringLiteral("message"));
    message_->setWordWrap(true);
    message_->setMaximumHeight(message_->fontMetrics().lineSpacing() * 2 + 2);
    footer->addWidget(message_, 1);
    for (auto* button : buttons)
        footer->addWidget(button);
    auto* close = new QPushButton(localized("action.close"));
    close->setObjectName(QStringLiteral("close"));
    connect(close, &QPushButton::clicked, this, [this] { reject(); });
    footer->addWidget(close);
    root->addLayout(footer);
}

// Needs the label from addFooter(). An empty message hides the label instead of leaving a blank
// one.
void SSHProbeSheet::showMessage(const std::string& message)
{
    message_->setText(qs(message));
    message_->setVisible(!message.empty());
}

} // namespace corvane::ui
