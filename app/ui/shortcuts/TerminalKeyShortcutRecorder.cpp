/*
 * Records a keyboard shortcut from a key press and writes it to a stored text. A click starts
 * recording and makes the button an event filter on the whole application; the filter then clears,
 * cancels, accepts or refuses. All but a refusal end in stopRecording, which takes the filter off
 * and restores the title. The recorder widget connects the button to the text: update() reads it,
 * onChange writes it.
 */
#include "app/ui/shortcuts/TerminalKeyShortcutRecorder.h"

#include "app/model/L10n.h"
#include "app/ui/shortcuts/KeyEventTranslation.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>

namespace corvane::ui {

TerminalKeyShortcutRecorderButton::TerminalKeyShortcutRecorderButton(QWidget* parent) : QPushButton(parent)
{
    setObjectName(QStringLiteral("shortcutRecorderButton"));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(QApplication::font().pointSizeF());
    font.setWeight(QFont::Medium);
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPushButton::clicked, this, [this] { beginRecording(); });
}

// A button destroyed in the middle of recording is still installed as a filter on the application.
TerminalKeyShortcutRecorderButton::~TerminalKeyShortcutRecorderButton()
{
    if (monitorInstalled_)
        qApp->removeEventFilter(this);
}

// While recording, the new binding is kept but the prompt stays; stopRecording shows the binding
// later.
void TerminalKeyShortcutRecorderButton::setBinding(std::optional<TerminalKeyBinding> binding)
{
    binding_ = std::move(binding);
    if (!recording_)
        showTitle();
}

void TerminalKeyShortcutRecorderButton::showTitle()
{
    setText(binding_ ? shortcutText(*binding_) : QString::fromStdString(L10n::string("settings.shortcuts.unassigned")));
}

void TerminalKeyShortcutRecorderButton::beginRecording()
{
    if (recording_)
        return;
    recording_ = true;
    setText(QString::fromStdString(L10n::string("settings.shortcuts.recording")));
    // Losing the focus is what cancels a recording, so the button must hold it first.
    setFocus(Qt::OtherFocusReason);
    // Application-wide, like a local key monitor: every key press reaches the recorder first.
    qApp->installEventFilter(this);
    monitorInstalled_ = true;
}

void TerminalKeyShortcutRecorderButton::stopRecording()
{
    recording_ = false;
    if (monitorInstalled_) {
        qApp->removeEventFilter(this);
        monitorInstalled_ = false;
    }
    showTitle();
}

bool TerminalKeyShortcutRecorderButton::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the events of every object in the application, so everything but these two
    // key events passes through, key releases included.
    if (!recording_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return QPushButton::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Keeps menu shortcuts from firing; the key press itself follows.
        event->accept();
        return true;
    }
    // Swallowed at its first delivery (the window), so each press is seen once.
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // Modifiers are not looked at, so Ctrl+Backspace clears too and cannot be recorded.
        binding_.reset();
        if (onChange)
            onChange(std::nullopt);
        stopRecording();
        return true;
    case Qt::Key_Escape: stopRecording(); return true;
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_AltGr: return true; // a modifier on its own is no key yet
    default: break;
    }
    const auto candidate = TerminalKeyBinding::fromEvent(terminalKeyEvent(*key));
    // An empty validator accepts every binding. A refusal leaves recording on, so the user can try
    // another key at once.
    if (!candidate || (validator && !validator(*candidate))) {
        ++refused_;
        QApplication::beep();
        return true;
    }
    // The handler runs before recording ends, so if it calls setBinding the title is still drawn
    // just once, by stopRecording.
    binding_ = candidate;
    if (onChange)
        onChange(binding_);
    stopRecording();
    return true;
}

void TerminalKeyShortcutRecorderButton::focusOutEvent(QFocusEvent* event)
{
    QPushButton::focusOutEvent(event);
    if (recording_)
        stopRecording();
}

TerminalKeyShortcutRecorder::TerminalKeyShortcutRecorder(StorageValue storageValue,
                                                         TerminalKeyShortcutRecorderButton::Validator validator,
                                                         QWidget* parent)
    : QWidget(parent), storageValue_(std::move(storageValue)), validator_(std::move(validator)),
      button_(new TerminalKeyShortcutRecorderButton)
{
    // A validator passed in replaces this check entirely and has to refuse reserved shortcuts
    // itself if they matter.
    if (!validator_)
        validator_ = [](const TerminalKeyBinding& b) { return !TerminalKeyBinding::isReserved(b); };
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(button_);
    update();
}

void TerminalKeyShortcutRecorder::update()
{
    // setBinding does not call onChange, so reading the text does not write it back. Text that
    // does not parse shows as unassigned.
    button_->setBinding(TerminalKeyBinding::parse(storageValue_.get()));
    button_->validator = validator_;
    button_->onChange = [this](const std::optional<TerminalKeyBinding>& binding) {
        storageValue_.set(binding ? TerminalKeyBinding::storageText(*binding) : std::string());
    };
    button_->setToolTip(QString::fromStdString(L10n::string("settings.shortcuts.record_help")));
    button_->setAccessibleName(QString::fromStdString(L10n::string("settings.shortcuts.record_accessibility")));
}

} // namespace corvane::ui
