#include "app/ui/banner/TerminalRuntimeIssueView.h"

#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"

#include <QEvent>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

namespace corvane::ui {

namespace {

QString bannerText(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

constexpr int spacing = 10;

} // namespace

TerminalRuntimeIssueView::TerminalRuntimeIssueView(std::shared_ptr<TerminalSession> session, QWidget* covered)
    : QWidget(covered ? covered->parentWidget() : nullptr), session_(std::move(session)), subject_(*session_),
      banner_(subject_), covered_(covered)
{
    setObjectName(QStringLiteral("runtime-issue-") + QString::fromStdString(session_->id.toString()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(spacing, spacing, spacing, spacing);
    row->setSpacing(spacing);
    const QFont caption = captionFont(0.85, false);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("message"));
    message_->setFont(caption);
    message_->setTextFormat(Qt::PlainText);
    // A long message gives way to the action rather than pushing it out of the pane.
    message_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(message_, 1, Qt::AlignVCenter);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(64, 6);
    row->addWidget(progress_, 0, Qt::AlignVCenter);
    action_ = new QPushButton(this);
    action_->setObjectName(QStringLiteral("action"));
    action_->setFont(caption);
    // The keys stay with the terminal when the button is clicked.
    action_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(action_, 0, Qt::AlignVCenter);
    QObject::connect(action_, &QPushButton::clicked, this, [this] {
        banner_.performAction();
        rebuild_.schedule();
    });
    // The session announces before it changes: the banner reads it once the change has landed.
    changes_ = session_->objectWillChange.connect([this] { rebuild_.schedule(); });
    if (covered_)
        covered_->installEventFilter(this);
    hide();
    rebuild();
}

TerminalRuntimeIssueView::~TerminalRuntimeIssueView()
{
    if (covered_)
        covered_->removeEventFilter(this);
}

void TerminalRuntimeIssueView::rebuild()
{
    rebuild_.done();
    const auto content = banner_.content();
    shows_ = content.has_value();
    if (content) {
        message_->setText(bannerText(content->messageKey));
        message_->setToolTip(message_->text());
        const bool progress = content->action == TerminalRuntimeIssueBanner::Action::progress;
        progress_->setVisible(progress);
        action_->setVisible(!progress && content->buttonTitleKey.has_value());
        if (content->buttonTitleKey)
            action_->setText(bannerText(*content->buttonTitleKey));
        action_->setEnabled(content->enabled);
        setProperty("issue", QString::fromStdString(std::string(toString(content->issue))));
    } else {
        setProperty("issue", QVariant());
    }
    follow();
}

void TerminalRuntimeIssueView::follow()
{
    // The terminal may have moved on to another pane or panel, which has a banner of its own.
    const bool visible = shows_ && covered_ && covered_->parentWidget() == parentWidget() && !covered_->isHidden();
    // Above the terminal in its column, so its first rows stay in sight (the terminal gives up
    // the banner's height while it shows).
    if (visible && parentWidget())
        if (auto* column = qobject_cast<QBoxLayout*>(parentWidget()->layout()); column && column->indexOf(this) < 0)
            if (const int at = column->indexOf(covered_); at >= 0)
                column->insertWidget(at, this);
    setVisible(visible);
}

bool TerminalRuntimeIssueView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == covered_
        && (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show
            || event->type() == QEvent::Hide || event->type() == QEvent::ParentChange))
        follow();
    return QWidget::eventFilter(watched, event);
}

void TerminalRuntimeIssueView::paintEvent(QPaintEvent*)
{
    // An opaque material a little apart from the panel, with a hairline where it ends.
    QPainter painter(this);
    const QColor base = palette().color(QPalette::Window);
    const QColor ink = palette().color(QPalette::WindowText);
    painter.fillRect(rect(), QColor::fromRgbF(base.redF() * 0.92f + ink.redF() * 0.08f,
                                              base.greenF() * 0.92f + ink.greenF() * 0.08f,
                                              base.blueF() * 0.92f + ink.blueF() * 0.08f));
    painter.setPen(QPen(withAlpha(ink, 0.16), 1));
    painter.drawLine(rect().bottomLeft(), rect().bottomRight());
}

} // namespace corvane::ui
