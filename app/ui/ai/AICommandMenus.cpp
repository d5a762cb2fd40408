/*
 * Builds the provider and model menus and the small titled control that opens one of them. The
 * control shows its value in a capsule and lays a transparent button over it; update hands that
 * button a menu provider, and a press calls the provider, so the menu reflects the model at that
 * moment. A pick goes straight to the model through the action's handler. The handlers hold
 * references, so the model and preferences must outlive a menu.
 */
#include "app/ui/ai/AICommandMenus.h"

#include "app/features/ai/AICommandComposerKeyResolver.h"
#include "app/model/L10n.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/ui/SkinStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedLayout>

namespace corvane::ui {

AICommandMenuButtonView::AICommandMenuButtonView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("aiCommandMenuButton"));
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::PointingHandCursor);
}

// The size hint is used because the menu has not been shown yet. For a hint 100 high, the menu's
// top lies at -104 in this view and its bottom at -4.
QPoint AICommandMenuButtonView::menuPosition(const QMenu& menu) const
{
    return mapToGlobal(QPoint(0, -menu.sizeHint().height() - 4));
}

void AICommandMenuButtonView::mousePressEvent(QMouseEvent* event)
{
    // Accepted before the checks, so that a press handled here does not pass on to the parent even
    // when no menu opens.
    event->accept();
    if (!isControlEnabled || !menuProvider)
        return;
    auto menu = menuProvider();
    if (!menu || menu->actions().isEmpty())
        return;
    // exec runs its own event loop until the menu closes. The local pointer owns the menu, so it
    // is still there while the picked action's handler runs and is destroyed afterwards.
    menu->exec(menuPosition(*menu));
}

std::unique_ptr<QMenu> aiProviderMenu(AICommandAssistantModel& model, const TerminalPreferences& preferences)
{
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("aiCommandProviderMenu"));
    const AIProviderKind current = model.modelChoice().provider;
    for (const AIProviderKind kind : AIProviderKind::allCases()) {
        auto* action = menu->addAction(QString::fromStdString(kind.displayName()));
        action->setCheckable(true);
        action->setChecked(kind == current);
        // The raw value is passed with its length, so it need not end in a null character.
        action->setData(QString::fromLatin1(kind.rawValue().data(), static_cast<qsizetype>(kind.rawValue().size())));
        QObject::connect(action, &QAction::triggered, menu.get(),
                         [&model, &preferences, kind] { model.selectProvider(kind, preferences); });
    }
    return menu;
}

std::unique_ptr<QMenu> aiModelMenu(AICommandAssistantModel& model)
{
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("aiCommandModelMenu"));
    const auto choice = model.modelChoice();
    for (const auto& name : modelMenuOptions(model.discoveredModels(), choice.provider, choice.model)) {
        auto* action = menu->addAction(QString::fromStdString(name));
        action->setCheckable(true);
        action->setChecked(name == choice.model);
        // The name is captured by value, as the loop's reference is gone by the time an action is
        // triggered.
        QObject::connect(action, &QAction::triggered, menu.get(), [&model, name] { model.selectModel(name); });
    }
    return menu;
}

AICommandMenuControl::AICommandMenuControl(QString title, int labelWidth, TerminalVisualSkin skin, QWidget* parent)
    : QWidget(parent), labelWidth_(labelWidth)
{
    setToolTip(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* titleLabel = new QLabel(title);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    titleLabel->setFont(small);
    titleLabel->setEnabled(false); // the tertiary ink
    row->addWidget(titleLabel);

    auto* capsule = new QWidget;
    capsule->setObjectName(QStringLiteral("aiCommandMenuCapsule"));
    capsule->setFixedWidth(labelWidth);
    auto* stack = new QStackedLayout(capsule);
    // StackAll keeps both layers visible, where the default mode would show only the current one.
    // Making the button current below raises it above the capsule, so it gets the clicks.
    stack->setStackingMode(QStackedLayout::StackAll);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("aiCommandMenuCapsuleContent"));
    content->setStyleSheet(
        QStringLiteral("#aiCommandMenuCapsuleContent { background: %1; border: 1px solid %2; border-radius: 9px; }"
                       " QLabel { color: %3; }")
            .arg(cssColor(skin.controlFill()), cssColor(skin.hairline()))
            .arg(primaryTextColor(skin.isDarkColorScheme()).name()));
    auto* inner = new QHBoxLayout(content);
    inner->setContentsMargins(10, 3, 10, 3);
    inner->setSpacing(6);
    value_ = new QLabel;
    value_->setObjectName(QStringLiteral("aiCommandMenuValue"));
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.9);
    value_->setFont(caption);
    inner->addWidget(value_, 1);
    auto* chevron = new QLabel(QStringLiteral("\u2195"));
    QFont tiny = font();
    tiny.setPointSizeF(8);
    tiny.setWeight(QFont::DemiBold);
    chevron->setFont(tiny);
    inner->addWidget(chevron);
    stack->addWidget(content);
    button_ = new AICommandMenuButtonView;
    button_->setAccessibleName(title);
    stack->addWidget(button_);
    stack->setCurrentWidget(button_);
    row->addWidget(capsule);
}

void AICommandMenuControl::update(const QString& value, bool enabled, AICommandMenuButtonView::MenuProvider menu)
{
    const QString shown = value.isEmpty() ? QString::fromStdString(L10n::string("ai_command.model.none")) : value;
    // Of the 40 points taken off, 26 are the capsule's side margins (10 + 10) and spacing (6),
    // which leaves 14 for the arrow. A label width of 140 gives the text 100.
    value_->setText(value_->fontMetrics().elidedText(shown, Qt::ElideRight, labelWidth_ - 40));
    // The label may hold a shortened text, so the whole one is kept beside it for shownValue,
    // which returns an empty string before the first update.
    value_->setProperty("fullText", shown);
    button_->isControlEnabled = enabled;
    button_->menuProvider = std::move(menu);
    button_->setAccessibleDescription(shown);
    // Dimmed through the ink: a graphics effect inside the bar's shadow would not be drawn.
    opacity_ = enabled ? 1.0 : 0.55;
    setEnabled(enabled);
}

QString AICommandMenuControl::shownValue() const { return value_->property("fullText").toString(); }

double AICommandMenuControl::opacity() const { return opacity_; }

} // namespace corvane::ui
