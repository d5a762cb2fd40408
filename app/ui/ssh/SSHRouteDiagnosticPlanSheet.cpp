/*
 * Builds the sheet that lists the checks of one SSH route, one row to a step. The constructor lays
 * out the fixed parts once: header, route banner, an empty summary slot, the scrolling list and
 * the action buttons, or a short note when the model has no plan. Rows keep no link to the model
 * themselves; refresh() hands them functions that call it with the step and its position. When the
 * model signals a change, refresh() discards the rows and builds new ones from the model's plan
 * and results. The footer has to exist before the first refresh, which writes the message into it.
 */
#include "app/ui/ssh/SSHRouteDiagnosticPlanSheet.h"

#include "app/model/L10n.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/sidebar/ElidedLabel.h"
#include "app/ui/sidebar/EnvironmentBadge.h"
#include "app/ui/ssh/SSHConfigPreviewSheet.h"
#include "app/ui/ssh/SSHRouteDiagnosticViews.h"
#include "app/ui/ssh/SSHViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

using namespace sshview;

namespace {

// The verbose route leaves the switch and takes the colour after it, so a value is returned on
// every path. Without a default label, a compiler that warns about unhandled enumerators can point
// here when a kind is added.
QColor kindColor(SSHRouteDiagnosticProbeKind kind)
{
    switch (kind) {
    case SSHRouteDiagnosticProbeKind::dnsLookup: return systemColor("blue");
    case SSHRouteDiagnosticProbeKind::tcpPort: return systemColor("orange");
    case SSHRouteDiagnosticProbeKind::generatedConfig: return systemColor("purple");
    case SSHRouteDiagnosticProbeKind::verboseRoute: break;
    }
    return systemColor("green");
}

// Follows the same cases as kindColor(), since a row shows the kind's text in the kind's colour; a
// new kind needs an entry in both.
const char* kindKey(SSHRouteDiagnosticProbeKind kind)
{
    switch (kind) {
    case SSHRouteDiagnosticProbeKind::dnsLookup: return "ssh.diagnostic_plan.kind.dns";
    case SSHRouteDiagnosticProbeKind::tcpPort: return "ssh.diagnostic_plan.kind.port";
    case SSHRouteDiagnosticProbeKind::generatedConfig: return "ssh.diagnostic_plan.kind.config";
    case SSHRouteDiagnosticProbeKind::verboseRoute: break;
    }
    return "ssh.diagnostic_plan.kind.verbose";
}

// The button's text holds only the glyph, so the symbol's name is kept as a property. The button
// has no parent until a layout takes it in.
QPushButton* barButton(const char* key, const char* symbolName, const char* name)
{
    auto* b = new QPushButton(symbolGlyph(QString::fromUtf8(symbolName)) + QStringLiteral(" ") + localized(key));
    b->setObjectName(QString::fromUtf8(name));
    b->setProperty("symbolName", QString::fromUtf8(symbolName));
    return b;
}

} // namespace

// The index is the number shown to the user and starts at 1. The result may be null, and it is
// read only while the row is built, so the pointer need not outlive the constructor. A row is not
// updated later; refresh() replaces it.
SSHRouteDiagnosticStepRow::SSHRouteDiagnosticStepRow(std::int64_t index, const SSHRouteDiagnosticPlanStep& step,
                                                     TerminalVisualSkin skin,
                                                     const SSHRouteDiagnosticStepResult* result, bool canStage,
                                                     const std::string& stageHelp, Actions actions, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("stepRow"));
    setProperty("index", static_cast<qlonglong>(index));
    // filled() writes a rule for this object name, so the name set above must be the same; the
    // fill then applies to the frame and not to the labels inside it.
    setStyleSheet(filled(QStringLiteral("stepRow"), qColor(skin.controlFill()), 7));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    const QColor colour = kindColor(step.kind);
    auto* badge = label(QString::number(index), sizedFont(11, QFont::Bold), QColor(Qt::white));
    badge->setObjectName(QStringLiteral("indexBadge"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(22, 22);
    // A radius of 11 is half of the fixed 22 pixel side, which turns the square label into a disc.
    badge->setStyleSheet(
        QStringLiteral("QLabel { color: white; background-color: %1; border-radius: 11px; }").arg(colour.name()));
    top->addWidget(badge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = label(qs(step.title), textFont(TextStyle::caption, QFont::DemiBold));
    title->setObjectName(QStringLiteral("title"));
    title->setWordWrap(true);
    texts->addWidget(title);
    auto* facts = new QHBoxLayout;
    facts->setSpacing(5);
    auto* kind = label(localized(kindKey(step.kind)), sizedFont(10, QFont::Medium), colour);
    kind->setObjectName(QStringLiteral("kind"));
    facts->addWidget(kind);
    const QFont mono = sizedFont(10, QFont::Normal, true);
    // A missing host and an empty one both leave the label out. With the minimum set below, a host
    // that asks for 120 pixels keeps 120, while one that asks for 300 can shrink to 180.
    if (step.host && !step.host->empty()) {
        auto* host = new ElidedLabel(qs(*step.host), Qt::ElideMiddle);
        host->setFont(mono);
        setLabelColour(host, secondaryColor());
        host->setObjectName(QStringLiteral("host"));
        host->setToolTip(qs(*step.host));
        host->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The alias gives way first; a host name is cut only when it is long.
        host->setMinimumWidth(std::min(host->sizeHint().width(), 180));
        facts->addWidget(host);
    }
    if (step.port) {
        auto* port = label(QStringLiteral(":") + QString::number(*step.port), mono, secondaryColor());
        port->setObjectName(QStringLiteral("port"));
        facts->addWidget(port);
    }
    if (step.alias) {
        // Cut in the middle to what the row leaves it, so the row never outgrows the sheet.
        auto* alias = new ElidedLabel(qs(*step.alias), Qt::ElideMiddle);
        alias->setFont(mono);
        setLabelColour(alias, withAlpha(secondaryColor(), 0.85));
        alias->setObjectName(QStringLiteral("alias"));
        alias->setToolTip(qs(*step.alias));
        alias->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        alias->setMaximumWidth(260);
        facts->addWidget(alias);
    }
    // Takes up the spare width, so the facts stay together at the left.
    facts->addStretch(1);
    texts->addLayout(facts);
    top->addLayout(texts, 1);
    // Captures the local layout by reference, which holds because it is called only inside this
    // constructor. The action is moved into the click handler, which lives as long as the
    // connection to this row. An empty std::function would throw when called, hence the test.
    const auto button = [&](const char* symbolName, const QString& help, const char* name,
                            std::function<void()> action) {
        auto* b = symbolButton(QString::fromUtf8(symbolName), help, QSize(22, 22));
        b->setObjectName(QString::fromUtf8(name));
        connect(b, &QToolButton::clicked, this, [action = std::move(action)] {
            if (action)
                action();
        });
        top->addWidget(b, 0, Qt::AlignTop);
        return b;
    };
    button("doc.on.doc", localized("ssh.diagnostic_plan.copy_step"), "copyStep", std::move(actions.copyAction));
    button("doc.text.magnifyingglass", localized("ssh.diagnostic_plan.parse_clipboard"), "parseClipboard",
           std::move(actions.parseClipboardAction));
    // Only staging depends on the state outside the row, so only this button can be disabled; its
    // help text is set in both cases.
    button("terminal", qs(stageHelp), "stageStep", std::move(actions.stageAction))->setEnabled(canStage);
    column->addLayout(top);

    auto* command = label(qs(step.command), textFont(TextStyle::caption2, QFont::Normal, true));
    command->setObjectName(QStringLiteral("command"));
    command->setWordWrap(true);
    command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Four lines of text plus 16 pixels for the margins of 8 above and below; with a line spacing
    // of 14 that is 72 pixels. Longer commands are cut off in the row, while the copy button
    // passes on the whole step.
    command->setMaximumHeight(command->fontMetrics().lineSpacing() * 4 + 16);
    command->setContentsMargins(8, 8, 8, 8);
    command->setStyleSheet(QStringLiteral("QLabel { background-color: rgba(0, 0, 0, 0.05); border-radius: 6px; }"));
    column->addWidget(command);
    // A null result means that the row simply ends with its command.
    if (result)
        column->addWidget(resultBox(*result, 8));
}

// The profile is moved into the model, so the body must read it from there and not from the
// parameter. The sheet does not close itself: the base class receives onClose for that.
SSHRouteDiagnosticPlanSheet::SSHRouteDiagnosticPlanSheet(SSHConnectionProfile profile,
                                                         std::shared_ptr<TerminalWorkspace> workspace,
                                                         TerminalVisualSkin skin, std::function<void()> onClose,
                                                         QWidget* parent)
    : SSHProbeSheet(std::move(onClose), parent), skin_(skin),
      model_(std::move(profile), workspace, clipboardPasteboard())
{
    setObjectName(QStringLiteral("SSHRouteDiagnosticPlanSheet"));
    setWindowTitle(localized("ssh.diagnostic_plan.title"));
    setFixedSize(680, 560);
    applySkinPalette(this, skin_.isDarkColorScheme());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 18, 18, 18);
    root->setSpacing(14);

    const auto& p = model_.profile();
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    // A host reached directly gets the plain network symbol; a single jump host is enough for the
    // route symbol.
    const QString routeSymbol = p.jumpHosts.empty() ? QStringLiteral("network")
                                                    : QStringLiteral("point.3.connected.trianglepath.dotted");
    auto* icon = symbol(routeSymbol, sizedFont(25, QFont::DemiBold), qColor(skin_.accent()));
    icon->setObjectName(QStringLiteral("routeSymbol"));
    icon->setFixedSize(34, 34);
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(label(localized("ssh.diagnostic_plan.title"), textFont(TextStyle::headline)));
    auto* name = label(qs(p.displayName()), textFont(TextStyle::subheadline, QFont::DemiBold));
    name->setObjectName(QStringLiteral("profileName"));
    titles->addWidget(name);
    auto* subtitle = label(localized("ssh.diagnostic_plan.subtitle"), textFont(TextStyle::caption), secondaryColor());
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    header->addWidget(new EnvironmentBadge(p.environment), 0, Qt::AlignTop);
    root->addLayout(header);

    // Without a plan the layout and button members keep their null values. refresh() relies on
    // this and stops before it touches them.
    const auto plan = model_.plan();
    if (!plan) {
        auto* empty = label(localized("ssh.diagnostic_plan.empty"), textFont(TextStyle::caption), secondaryColor());
        empty->setObjectName(QStringLiteral("emptyPlan"));
        empty->setAlignment(Qt::AlignCenter);
        root->addWidget(empty, 1);
    } else {
        auto* route = new QFrame;
        route->setObjectName(QStringLiteral("routeBanner"));
        route->setStyleSheet(filled(QStringLiteral("routeBanner"), qColor(skin_.controlFill()), 7));
        auto* routeRow = new QHBoxLayout(route);
        routeRow->setContentsMargins(10, 8, 10, 8);
        routeRow->addWidget(symbol(QStringLiteral("point.3.connected.trianglepath.dotted"),
                                   textFont(TextStyle::caption), secondaryColor()),
                            0, Qt::AlignTop);
        auto* routeText = label(qs(plan->routeSummary), textFont(TextStyle::caption), secondaryColor());
        routeText->setObjectName(QStringLiteral("routeSummary"));
        routeText->setWordWrap(true);
        routeRow->addWidget(routeText, 1);
        root->addWidget(route);
        // Stays empty until a step has been parsed. Its fixed place between the route banner and
        // the list lets refresh() put the summary in and take it out without moving anything else
        // in the root layout.
        summarySlot_ = new QVBoxLayout;
        root->addLayout(summarySlot_);

        auto* list = new QWidget;
        steps_ = new QVBoxLayout(list);
        steps_->setContentsMargins(0, 2, 0, 2);
        steps_->setSpacing(8);
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("steps"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // A bar that is always shown keeps the width of the rows steady, so wrapped text does not
        // break anew when result boxes make the list longer.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setWidget(list);
        scroll->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
        root->addWidget(scroll, 1);

        auto* actions = new QHBoxLayout;
        actions->setSpacing(8);
        auto* copyAll = barButton("ssh.diagnostic_plan.copy_all", "doc.on.doc", "copyAll");
        copyResults_ = barButton("ssh.diagnostic_plan.copy_results", "checklist.checked", "copyResults");
        clearResults_ = barButton("ssh.diagnostic_plan.clear_results", "xmark.circle", "clearResults");
        actions->addWidget(copyAll);
        actions->addStretch(1);
        actions->addWidget(copyResults_);
        actions->addWidget(clearResults_);
        // Asks the model for the plan at the time of the click, because the plan read above is a
        // local of the constructor and is gone by then.
        connect(copyAll, &QPushButton::clicked, this, [this] {
            if (const auto current = model_.plan())
                model_.copyAllCommands(current->steps);
        });
        connect(copyResults_, &QPushButton::clicked, this, [this] {
            if (const auto current = model_.plan())
                model_.copyResults(current->steps);
        });
        connect(clearResults_, &QPushButton::clicked, this, [this] { model_.clearResults(); });
        root->addLayout(actions);
    }

    // Must come before refresh(), also when there is no plan: it creates the label that
    // showMessage() writes to without a null test. The empty list means that only the close button
    // follows the message.
    addFooter(root, {});

    // The connection is the last member declared, so it is destroyed before the model it listens
    // to. The direct call after it fills the sheet for the first time, since no change has been
    // signalled yet.
    changes_ = model_.changed.connect([this] { refresh(); });
    refresh();
}

// Rebuilds everything that depends on the model. The message is shown first, so that it also
// appears on a sheet without a plan.
void SSHRouteDiagnosticPlanSheet::refresh()
{
    showMessage(model_.message());
    const auto plan = model_.plan();
    if (!plan || !steps_)
        return;
    // Deferred, because a row's own button may have led here: if its action makes the model signal
    // a change, this runs inside that button's click, and deleting the row at once would destroy
    // the sender during its signal.
    clearLayout(summarySlot_, true);
    // The model is given the number of steps in the plan, so the banner can set the parsed steps
    // against the total.
    const auto summary = model_.summary(plan->steps.size());
    if (summary.hasParsedSteps())
        summarySlot_->addWidget(summaryBanner(summary, 10, 8, 7));
    const bool hasResults = !model_.parsedResults().empty();
    copyResults_->setEnabled(hasResults);
    clearResults_->setEnabled(hasResults);
    clearLayout(steps_, true);
    // Read once before the loop, so all rows of one refresh agree on whether staging is possible
    // and why.
    const bool canStage = model_.canStage();
    const auto stageHelp = model_.stageHelp();
    for (std::size_t i = 0; i < plan->steps.size(); ++i) {
        const auto& step = plan->steps[i];
        // The model files results under the position counted from 0, while the row shows it
        // counted from 1: the first step has position 0 and the number 1. Mixing the two would
        // attach a result to the neighbouring step.
        const auto position = static_cast<std::int64_t>(i);
        // The actions copy the step, since the plan is a local of this method and ends before a
        // click can happen. Adding the row to the layout gives it the list widget as parent.
        steps_->addWidget(new SSHRouteDiagnosticStepRow(
            position + 1, step, skin_, model_.result(position), canStage, stageHelp,
            {.copyAction = [this, step] { model_.copyStep(step); },
             .parseClipboardAction = [this, step, position] { model_.parseClipboard(step, position); },
             .stageAction = [this, step] { model_.stageStep(step); }}));
    }
    // Keeps a short list at the top. clearLayout() removed the previous stretch together with the
    // rows, so one is added on each refresh and they do not pile up.
    steps_->addStretch(1);
}

} // namespace corvane::ui
