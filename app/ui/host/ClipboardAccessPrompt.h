#pragma once

#include "Vorlith/terminal/input/KittyClipboardTypes.h"

#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QMessageBox;
class QWidget;

namespace corvane::ui {

// Asks the person before a program in one tab reads or replaces a clipboard: allow once, allow
// for this tab until it closes, or deny. One question shows at a time, the others wait their
// turn; a kind of access allowed for the tab is not asked about again. Main thread only.
class ClipboardAccessPrompt {
public:
    enum class Answer { allowOnce, allowForTab, deny };

    struct Question {
        vorlith::KittyClipboardPermissionDirection direction = vorlith::KittyClipboardPermissionDirection::read;
        vorlith::KittyClipboardLocation location = vorlith::KittyClipboardLocation::standard;
        std::string programName; // what the program calls itself; may be empty
        std::vector<std::string> mimeTypes;
    };

    // `parent` gives the window the question belongs to, `tabName` the tab it names.
    ClipboardAccessPrompt(std::function<QWidget*()> parent, std::function<QString()> tabName);
    // Questions still open are answered deny.
    ~ClipboardAccessPrompt();
    ClipboardAccessPrompt(const ClipboardAccessPrompt&) = delete;
    ClipboardAccessPrompt& operator=(const ClipboardAccessPrompt&) = delete;

    // The answer arrives once, at once when the tab already allows this access.
    void ask(const Question& question, std::function<void(Answer)> answer);

    // The question on screen, if any.
    [[nodiscard]] QMessageBox* openQuestion() const { return box_; }
    [[nodiscard]] std::size_t waitingQuestions() const { return waiting_.size(); }
    [[nodiscard]] bool allowsForTab(vorlith::KittyClipboardPermissionDirection direction,
                                    vorlith::KittyClipboardLocation location) const;

    // The texts of one question: the message (naming the tab) and the details.
    [[nodiscard]] static QString messageText(const Question& question, const QString& tabName);
    [[nodiscard]] static QString detailText(const Question& question);

private:
    using Grant = std::pair<vorlith::KittyClipboardPermissionDirection, vorlith::KittyClipboardLocation>;
    struct Pending {
        Question question;
        std::function<void(Answer)> answer;
    };

    void showNext();
    void finish(Answer answer);

    std::function<QWidget*()> parent_;
    std::function<QString()> tabName_;
    std::deque<Pending> waiting_;
    std::set<Grant> grants_;
    QPointer<QMessageBox> box_;
    std::function<void(Answer)> current_;
    Question currentQuestion_;
};

} // namespace corvane::ui
