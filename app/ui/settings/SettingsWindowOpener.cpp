#include "app/ui/settings/SettingsWindowOpener.h"

#include "app/model/L10n.h"
#include "app/ui/EscapeCloses.h"
#include "app/ui/SkinStyle.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

constexpr QSize windowSize(700, 500);

QPointer<QWidget>& stored()
{
    static QPointer<QWidget> window;
    return window;
}

void applySkin(QWidget* window, const TerminalVisualSkin& skin)
{
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, qColor(skin.panelFill().at(1)));
    pal.setColor(QPalette::WindowText, primaryTextColor(skin.isDarkColorScheme()));
    window->setPalette(pal);
    window->setAutoFillBackground(true);
}

} // namespace

void SettingsWindowOpener::open(TerminalPreferences& preferences)
{
    QWidget* window = stored();
    if (!window) {
        window = new QWidget(nullptr, Qt::Window);
        window->setObjectName(QStringLiteral("settingsWindow"));
        window->setWindowTitle(QString::fromStdString(L10n::string("settings.title")));
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* column = new QVBoxLayout(window);
        column->setContentsMargins(20, 20, 20, 20);
        auto* heading = new QLabel(QString::fromStdString(L10n::string("settings.title")), window);
        QFont font = heading->font();
        font.setPointSizeF(font.pointSizeF() * 1.4);
        font.setWeight(QFont::DemiBold);
        heading->setFont(font);
        column->addWidget(heading);
        column->addStretch(1);
        window->resize(windowSize);
        applySkin(window, preferences.skin());
        closeOnEscape(window);
        stored() = window;
    }
    window->showNormal();
    if (const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - QPoint(window->width() / 2, window->height() / 2));
    window->raise();
    window->activateWindow();
}

QWidget* SettingsWindowOpener::window() { return stored(); }

} // namespace corvane::ui
