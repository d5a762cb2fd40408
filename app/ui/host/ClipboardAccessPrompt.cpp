/*
 * Puts clipboard access requests to the user as message boxes and passes each decision back
 * through the callback given with the request. A request first goes against the set of grants;
 * without a match it joins a queue, from which the next one is taken and shown when the box before
 * it has finished. The open request is held apart from the queue, and its callback doubles as the
 * sign that a question is pending. Destruction turns whatever is still open or queued into a
 * denial, so callers are not left without an answer.
 */
#include "app/ui/host/ClipboardAccessPrompt.h"

#include "app/model/L10n.h"

#include <QMessageBox>
#include <QPushButton>

namespace corvane::ui {

namespace {

using Direction = vorlith::KittyClipboardPermissionDirection;
using Location = vorlith::KittyClipboardLocation;

QString promptText(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

std::string_view messageKey(const ClipboardAccessPrompt::Question& question)
{
    const bool primary = question.location == Location::primary;
    if (question.direction == Direction::read)
        return primary ? "terminal.clipboard_access.read_primary" : "terminal.clipboard_access.read";
    return primary ? "terminal.clipboard_access.write_primary" : "terminal.clipboard_access.write";
}

} // namespace

ClipboardAccessPrompt::ClipboardAccessPrompt(std::function<QWidget*()> parent, std::function<QString()> tabName)
    : parent_(std::move(parent)), tabName_(std::move(tabName))
{}

ClipboardAccessPrompt::~ClipboardAccessPrompt()
{
    // The box's finished handler captures this object, so its connections must go before the box
    // is left to the event loop for deletion. The pointer is already null if the box was destroyed
    // together with its parent window.
    if (box_) {
        QObject::disconnect(box_, nullptr, nullptr, nullptr);
        box_->deleteLater();
    }
    auto current = std::exchange(current_, nullptr);
    auto waiting = std::exchange(waiting_, {});
    if (current)
        current(Answer::deny);
    for (auto& pending : waiting)
        pending.answer(Answer::deny);
}

bool ClipboardAccessPrompt::allowsForTab(Direction direction, Location location) const
{
    // A grant covers one pair of direction and location: leave to read the standard clipboard says
    // nothing about writing it, or about reading the primary selection.
    return grants_.contains({direction, location});
}

QString ClipboardAccessPrompt::messageText(const Question& question, const QString& tabName)
{
    return QString::fromStdString(L10n::format(messageKey(question), {tabName.toStdString()}));
}

QString ClipboardAccessPrompt::detailText(const Question& question)
{
    QStringList lines;
    if (!question.programName.empty())
        lines << QString::fromStdString(L10n::format("terminal.clipboard_access.program", {question.programName}));
    // The types become one line, separated by commas: "text/plain" and "text/html" give
    // "text/plain, text/html".
    if (!question.mimeTypes.empty()) {
        std::string types;
        for (const auto& type : question.mimeTypes)
            types += (types.empty() ? "" : ", ") + type;
        lines << QString::fromStdString(L10n::format("terminal.clipboard_access.types", {types}));
    }
    return lines.join('\n');
}

void ClipboardAccessPrompt::ask(const Question& question, std::function<void(Answer)> answer)
{
    // With a grant in place the callback runs before this call returns, so callers must be ready
    // for an answer from inside ask.
    if (allowsForTab(question.direction, question.location)) {
        answer(Answer::allowForTab);
        return;
    }
    waiting_.push_back({question, std::move(answer)});
    if (!current_)
        showNext();
}

void ClipboardAccessPrompt::showNext()
{
    // Takes requests in order of arrival until one needs a box. If two more reads of the same
    // location wait when the first is allowed for the tab, both are answered here without being
    // shown.
    while (!current_ && !waiting_.empty()) {
        Pending next = std::move(waiting_.front());
        waiting_.pop_front();
        // An earlier answer may have allowed this kind for the tab.
        if (allowsForTab(next.question.direction, next.question.location)) {
            next.answer(Answer::allowForTab);
            continue;
        }
        current_ = std::move(next.answer);
        currentQuestion_ = next.question;
    }
    if (!current_)
        return;
    QWidget* parent = parent_ ? parent_() : nullptr;
    auto* box = new QMessageBox(parent);
    // The box deletes itself on closing, and box_ is a QPointer, so it does not dangle afterwards.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(promptText("terminal.clipboard_access.title"));
    box->setText(messageText(currentQuestion_, tabName_ ? tabName_() : QString()));
    box->setInformativeText(detailText(currentQuestion_));
    QPushButton* once = box->addButton(promptText("terminal.clipboard_access.allow_once"), QMessageBox::AcceptRole);
    QPushButton* tab = box->addButton(promptText("terminal.clipboard_access.allow_tab"), QMessageBox::YesRole);
    QPushButton* deny = box->addButton(promptText("terminal.clipboard_access.deny"), QMessageBox::RejectRole);
    once->setObjectName("allowOnce");
    tab->setObjectName("allowForTab");
    deny->setObjectName("deny");
    // Deny is what Return and Escape give: a stray key never hands over the clipboard.
    box->setDefaultButton(deny);
    box->setEscapeButton(deny);
    // With a parent only that window is blocked; without one there is no window to tie the
    // question to, so the whole application is.
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // Anything but a click on one of the two allow buttons counts as deny, including a box that
    // finished with no button clicked.
    QObject::connect(box, &QMessageBox::finished, box, [this, box, once, tab] {
        const QAbstractButton* clicked = box->clickedButton();
        finish(clicked == once ? Answer::allowOnce : clicked == tab ? Answer::allowForTab : Answer::deny);
    });
    box_ = box;
    // Returns at once; the decision comes later through the finished signal.
    box->open();
}

void ClipboardAccessPrompt::finish(Answer answer)
{
    box_ = nullptr;
    // The grant is stored before the queue moves on, because showNext checks it for the requests
    // still waiting.
    if (answer == Answer::allowForTab)
        grants_.insert({currentQuestion_.direction, currentQuestion_.location});
    auto current = std::exchange(current_, nullptr);
    if (current)
        current(answer);
    showNext();
}

} // namespace corvane::ui
