#include "app/ui/sidebar/SidebarSection.h"

#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::ui {

SidebarSection::SidebarSection(const QString& title, const QString& symbolName, TerminalVisualSkin skin,
                               bool localExpansion, std::optional<SidebarSectionKind> kind,
                               TerminalPreferences* preferences, QWidget* content, QWidget* parent)
    : QFrame(parent), kind_(kind), preferences_(preferences), localExpansion_(localExpansion), content_(content)
{
    setObjectName(QStringLiteral("sidebarSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* headerRow = new QHBoxLayout;
    header_ = new QToolButton;
    header_->setObjectName(QStringLiteral("header"));
    header_->setProperty("symbolName", symbolName);
    header_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    header_->setAutoRaise(true);
    header_->setText(symbolGlyph(symbolName) + QStringLiteral("  ") + title);
    header_->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; font-weight: 600; }").arg(cssColor(skin.terminalForegroundColor())));
    headerRow->addWidget(header_);
    headerRow->addStretch(1);
    if (kind_) {
        hide_ = new QToolButton;
        hide_->setObjectName(QStringLiteral("hideSection"));
        hide_->setProperty("symbolName", QStringLiteral("eye.slash"));
        hide_->setText(symbolGlyph(QStringLiteral("eye.slash")));
        hide_->setAutoRaise(true);
        hide_->setVisible(false);
        headerRow->addWidget(hide_);
        connect(hide_, &QToolButton::clicked, this, [this] {
            if (preferences_)
                preferences_->setSidebarSection(*kind_, false);
        });
    }
    column->addLayout(headerRow);
    column->addWidget(content_);

    connect(header_, &QToolButton::clicked, this, [this] { setExpanded(!isExpanded()); });
    if (kind_ && preferences_) {
        // The change is announced before it is stored, so the new set comes from the signal.
        expansionChanges_ = preferences_->sidebarSectionExpansionOverrides.changes().connect(
            [this](const std::set<SidebarSectionKind>& overrides) {
                showExpansion(overrides.contains(*kind_) != isExpandedByDefault(*kind_));
            });
    }
    showExpansion(isExpanded());
}

bool SidebarSection::isExpanded() const
{
    if (kind_ && preferences_)
        return preferences_->isSidebarSectionExpanded(*kind_);
    return localExpansion_;
}

void SidebarSection::setExpanded(bool expanded)
{
    if (kind_ && preferences_) {
        preferences_->setSidebarSectionExpanded(*kind_, expanded);
        return;
    }
    localExpansion_ = expanded;
    showExpansion(expanded);
}

void SidebarSection::showExpansion(bool expanded)
{
    content_->setVisible(expanded);
    header_->setProperty("expanded", expanded);
}

void SidebarSection::enterEvent(QEnterEvent* event)
{
    if (hide_)
        hide_->setVisible(true);
    QFrame::enterEvent(event);
}

void SidebarSection::leaveEvent(QEvent* event)
{
    if (hide_)
        hide_->setVisible(false);
    QFrame::leaveEvent(event);
}

} // namespace corvane::ui
