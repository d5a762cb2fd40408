#include "app/ui/window/WindowSizeMemory.h"

#include "app/platform/UserDefaults.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstdint>

namespace corvane::ui {

WindowSizeMemory::WindowSizeMemory(QWidget& window, UserDefaults& defaults)
    : QObject(&window), window_(window), defaults_(defaults)
{
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(saveDelayMilliseconds);
    connect(&saveTimer_, &QTimer::timeout, this, [this] { save(); });
    restore();
    window_.installEventFilter(this);
}

// Called while the window is being taken apart: only the kept values are read.
WindowSizeMemory::~WindowSizeMemory()
{
    if (saveTimer_.isActive())
        save();
}

void WindowSizeMemory::restore()
{
    normalSize_ = window_.size();
    const auto* stored = defaults_.object(defaultsKey);
    if (!stored || !stored->is_object())
        return;
    const auto number = [&](const char* name) {
        const auto found = stored->find(name);
        return found != stored->end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
    };
    const auto width = number("width");
    const auto height = number("height");
    if (width > 0 && height > 0 && width <= maximumSide && height <= maximumSide) {
        QSize size(static_cast<int>(width), static_cast<int>(height));
        // A size kept on a larger screen still fits this one.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            size = size.boundedTo(screen->availableGeometry().size());
        window_.resize(size.expandedTo(window_.minimumSizeHint()));
        normalSize_ = window_.size();
    }
    if (const auto maximized = stored->find("maximized");
        maximized != stored->end() && maximized->is_boolean() && maximized->get<bool>()) {
        window_.setWindowState(window_.windowState() | Qt::WindowMaximized);
        maximized_ = true;
    }
}

bool WindowSizeMemory::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_ && window_.isVisible()
        && (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange)) {
        const auto state = window_.windowState();
        if (!(state & (Qt::WindowFullScreen | Qt::WindowMinimized))) {
            maximized_ = state & Qt::WindowMaximized;
            // Maximized, the size to come back to is the one the window keeps for that.
            if (!maximized_)
                normalSize_ = window_.size();
            else if (window_.normalGeometry().isValid())
                normalSize_ = window_.normalGeometry().size();
            saveTimer_.start();
        }
    }
    return QObject::eventFilter(watched, event);
}

// Full screen and minimized are left out: the size and state before them are what is kept.
void WindowSizeMemory::save()
{
    saveTimer_.stop();
    if (normalSize_.width() <= 0 || normalSize_.height() <= 0)
        return;
    const nlohmann::json value{
        {"width", normalSize_.width()}, {"height", normalSize_.height()}, {"maximized", maximized_}};
    if (const auto* stored = defaults_.object(defaultsKey); stored && *stored == value)
        return;
    defaults_.set(defaultsKey, value);
}

} // namespace corvane::ui
