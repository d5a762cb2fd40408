/*
 * Puts a safety question to the user in a modal dialog and reports whether they chose to go ahead.
 * The static ask builds the dialog from the question, runs it and reads the answer the button
 * handler stored. The second button is the default and holds the focus, so pressing Enter straight
 * away declines.
 */
#include "app/ui/host/SafetyConfirmationAlert.h"

#include "app/ui/host/SafetyPreviewTextView.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

namespace corvane::ui {

namespace {

QLabel* textLabel(const std::string& text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromStdString(text), parent);
    // Rule names and commands come from the user: never read them as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

SafetyConfirmationAlert::SafetyConfirmationAlert(const SafetyConfirmation& question, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromStdString(question.messageText));
    setModal(true);

    auto* icon = new QLabel(this);
    // Any style other than critical gets the warning icon.
    const auto standard = question.style == SafetyConfirmation::Style::critical ? QStyle::SP_MessageBoxCritical
                                                                                : QStyle::SP_MessageBoxWarning;
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(standard, nullptr, this).pixmap(iconSize, iconSize));

    auto* message = textLabel(question.messageText, this);
    QFont headline = message->font();
    headline.setBold(true);
    message->setFont(headline);
    auto* informative = textLabel(question.informativeText, this);
    preview_ = new SafetyPreviewTextView(QString::fromStdString(question.preview), this);

    auto* buttons = new QDialogButtonBox(this);
    first_ = buttons->addButton(QString::fromStdString(question.firstButton), QDialogButtonBox::AcceptRole);
    second_ = buttons->addButton(QString::fromStdString(question.secondButton), QDialogButtonBox::RejectRole);
    // A focused auto-default button would take over Enter; with this off, Enter stays with the
    // second button.
    first_->setAutoDefault(false);
    second_->setDefault(true);
    connect(buttons, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
        // The answer is stored before accept or reject ends the dialog, so ask can read it once
        // exec returns. Escape rejects without passing through here and leaves proceeds_ as it
        // was.
        proceeds_ = button == first_;
        if (proceeds_)
            accept();
        else
            reject();
    });

    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(message, 0, 1);
    grid->addWidget(informative, 1, 1);
    grid->addWidget(preview_, 2, 1);
    grid->addWidget(buttons, 3, 0, 1, 2);
    // Ties the dialog to its layout's preferred size, so the user cannot resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    second_->setFocus();
}

bool SafetyConfirmationAlert::ask(const SafetyConfirmation& question, QWidget* parent)
{
    // On the heap: closing the window while the alert runs deletes the alert with it.
    QPointer<SafetyConfirmationAlert> alert = new SafetyConfirmationAlert(question, parent);
    alert->exec();
    // The guarded pointer is null if the parent was destroyed during exec; that counts as
    // declining.
    if (!alert)
        return false;
    // Read before the delete, as the answer lives in the dialog.
    const bool proceeds = alert->proceeds();
    delete alert;
    return proceeds;
}

} // namespace corvane::ui
