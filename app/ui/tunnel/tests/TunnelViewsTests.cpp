// The tunnel's views over real workspaces and sessions (whose host controllers only record), on
// the offscreen platform: the create sheet, the mask over a tab, the inspector panel, and the
// main window's content view that presents them.

#include "app/features/tunnel/SessionTunnelPresetStore.h"
#include "app/model/L10n.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/tests/WindowWorkspaceTest.h"
#include "app/ui/tunnel/SessionTunnelCreateSheet.h"
#include "app/ui/tunnel/SessionTunnelInspectorView.h"
#include "app/ui/tunnel/SessionTunnelMask.h"
#include "app/ui/window/ContentView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include <cstdlib>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

QString localized(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

// Saved as a picture when CORVANE_SCREENSHOT_DIR names a folder (for looking at the views).
void photograph(QWidget& widget, const char* name)
{
    if (const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR"))
        widget.grab().save(QString(folder) + "/" + name + ".png");
}

class TunnelViews : public WindowWorkspaceTest {
protected:
    TunnelViews()
    {
        window_ = workspace();
        tab_ = window_->openNewTab();
        controllerLog->processRunning = true;
    }

    static SessionTunnelConfiguration configuration()
    {
        return {.name = "Orders", .targetHost = "db.internal", .targetPort = 5432, .localPort = 15432};
    }
    static SessionTunnelPreset preset(std::string name, std::string host, std::int64_t target, std::int64_t local)
    {
        return {.id = Uuid::random(),
                .name = std::move(name),
                .targetHost = std::move(host),
                .targetPort = target,
                .localPort = local,
                .lastUsedAt = Date::now(),
                .useCount = 1};
    }
    template <class T>
    static T* named(QWidget& root, const QString& name)
    {
        return root.findChild<T*>(name);
    }
    static QString text(QWidget& root, const QString& name)
    {
        auto* label = named<QLabel>(root, name);
        return label ? label->text() : QStringLiteral("<none>");
    }

    std::shared_ptr<TerminalWorkspace> window_;
    std::shared_ptr<TerminalSession> tab_;
};

TEST_F(TunnelViews, theSheetOffersPresetsAndHandsOverTheFieldsAsTheyStand)
{
    std::vector<SessionTunnelConfiguration> started;
    std::vector<bool> presented;
    const std::vector<SessionTunnelPreset> presets{preset("", "db.internal", 5432, 15432), preset("B", "b", 1, 2),
                                                   preset("C", "c", 3, 4)};
    SessionTunnelCreateSheet sheet(
        tab_, presets, [&](bool p) { presented.push_back(p); },
        [&](const SessionTunnelConfiguration& c) { started.push_back(c); });
    const auto buttons = sheet.findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^sessionTunnelPreset-")));
    ASSERT_EQ(buttons.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(buttons[i]->objectName(),
                  QStringLiteral("sessionTunnelPreset-")
                      + QString::fromStdString(presets[static_cast<std::size_t>(i)].id.toString()));
    const auto lines = buttons[0]->findChildren<QLabel*>();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0]->text(), localized("session_tunnel.default_name"));
    EXPECT_EQ(lines[1]->text(), QStringLiteral("db.internal:5432 \u2192 127.0.0.1:15432"));

    // The local side is always 127.0.0.1; ports show without digit grouping.
    auto* localHost = named<QLineEdit>(sheet, QStringLiteral("sessionTunnelLocalHost"));
    EXPECT_FALSE(localHost->isEnabled());
    EXPECT_EQ(localHost->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(named<QLineEdit>(sheet, QStringLiteral("sessionTunnelLocalPort"))->text(), QStringLiteral("13306"));
    EXPECT_TRUE(named<QLabel>(sheet, QStringLiteral("session_tunnel.local_users_notice")));

    named<QPushButton>(sheet, QStringLiteral("sessionTunnelStartButton"))->click();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (SessionTunnelConfiguration{
                              .name = "MySQL", .targetHost = "127.0.0.1", .targetPort = 3306, .localPort = 13306}));
    EXPECT_EQ(presented, std::vector<bool>{false});

    // Escape closes the sheet without starting anything.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&sheet, &escape);
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(presented.size(), 2u);
}

TEST_F(TunnelViews, aRefusedStartStaysOpenWithItsErrorUntilAPresetIsApplied)
{
    std::vector<bool> presented;
    const auto offered = preset("Orders", "db.internal", 5432, 15432);
    SessionTunnelCreateSheet sheet(
        tab_, {offered}, [&](bool p) { presented.push_back(p); },
        [this](const SessionTunnelConfiguration& c) { tab_->startSessionTunnel(c); });
    sheet.show();
    auto* host = named<QLineEdit>(sheet, QStringLiteral("sessionTunnelTargetHost"));
    auto* port = named<QLineEdit>(sheet, QStringLiteral("sessionTunnelTargetPort"));
    host->setText(QStringLiteral("   "));
    Q_EMIT host->textEdited(host->text());
    port->setText(QStringLiteral("70000"));
    Q_EMIT port->textEdited(port->text());
    sheet.start();
    auto* error = named<QLabel>(sheet, QStringLiteral("sessionTunnelCreateError"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->text().endsWith(localized("session_tunnel.error.missing_target_host")))
        << error->text().toStdString();
    EXPECT_TRUE(presented.empty());
    EXPECT_EQ(host->text(), QStringLiteral("   "));
    EXPECT_TRUE(controllerLog->tunnels.empty());

    named<QPushButton>(sheet, QStringLiteral("sessionTunnelPreset-") + QString::fromStdString(offered.id.toString()))
        ->click();
    EXPECT_FALSE(error->isVisible());
    EXPECT_EQ(sheet.configuration(), offered.configuration());
    EXPECT_EQ(port->text(), QStringLiteral("5432"));
    sheet.start();
    ASSERT_EQ(controllerLog->tunnels.size(), 1u);
    EXPECT_EQ(controllerLog->tunnels[0], offered.configuration());
    EXPECT_EQ(presented, std::vector<bool>{false});
}

TEST_F(TunnelViews, theCurrentSessionNamesUserAndHostOrWhatStandsForThem)
{
    tab_->executionContext.modify([](TerminalExecutionContext& c) {
        c.user = "deploy";
        c.host = " web-1 ";
    });
    SessionTunnelCreateSheet known(tab_, {}, {}, {});
    EXPECT_EQ(text(known, QStringLiteral("sessionTunnelCurrentSession")).toStdString(),
              symbolGlyph(QStringLiteral("terminal")).toStdString() + "  " + tab_->displayTitle()
                  + " \u00b7 deploy@web-1");
    EXPECT_FALSE(named<QWidget>(known, QStringLiteral("sessionTunnelPresets"))) << "no presets, no section";
    tab_->executionContext.modify([](TerminalExecutionContext& c) {
        c.user.reset();
        c.host = "  ";
    });
    SessionTunnelCreateSheet unknown(tab_, {}, {}, {});
    EXPECT_TRUE(text(unknown, QStringLiteral("sessionTunnelCurrentSession"))
                    .endsWith(QString::fromStdString(" \u00b7 " + L10n::string("session_tunnel.unknown_user") + "@"
                                                     + tab_->executionContext().displayTargetName())));
}

TEST_F(TunnelViews, theMaskCoversTheTerminalOnlyWhileTheTunnelIsActive)
{
    QWidget pane;
    pane.resize(600, 400);
    auto* terminal = new QWidget(&pane);
    terminal->setGeometry(0, 0, 600, 400);
    int clicks = 0;
    struct ClickCounter : QObject {
        int& count;
        explicit ClickCounter(int& c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::MouseButtonPress)
                ++count;
            return false;
        }
    } counter(clicks);
    terminal->installEventFilter(&counter);
    SessionTunnelMaskContainer container(tab_, preferences.skin(), &pane);
    container.cover(terminal->geometry());
    pane.show();
    EXPECT_FALSE(container.mask());
    EXPECT_FALSE(container.isVisible());

    auto status = SessionTunnelStatus::initial(configuration());
    tab_->sessionTunnelStatus.set(status);
    auto* mask = container.mask();
    ASSERT_TRUE(mask);
    EXPECT_TRUE(container.isVisible());
    EXPECT_EQ(mask->objectName(), QStringLiteral("sessionTunnelMask"));
    EXPECT_EQ(mask->accessibleName(), localized("session_tunnel.mask.starting"));
    EXPECT_EQ(mask->accessibleDescription(), localized("session_tunnel.mask.summary"));
    EXPECT_EQ(SessionTunnelMaskView::dotColor(SessionTunnelPhase::running), QColor(52, 168, 83));
    EXPECT_EQ(SessionTunnelMaskView::dotColor(SessionTunnelPhase::failed), QColor(217, 48, 37));

    // A click lands on the mask, not on the terminal beneath.
    const QPoint centre(300, 200);
    auto* hit = pane.childAt(centre);
    ASSERT_TRUE(hit);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(hit->mapFrom(&pane, centre)),
                      QPointF(hit->mapToGlobal(hit->mapFrom(&pane, centre))), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(hit, &press);
    EXPECT_EQ(clicks, 0);
    EXPECT_NE(hit, terminal);

    // Traffic does not redraw it; the phases name themselves.
    status.phase = SessionTunnelPhase::running;
    tab_->sessionTunnelStatus.set(status);
    status.uploadedBytes = 99;
    status.clients.push_back({.id = 1, .endpoint = "127.0.0.1:5000"});
    tab_->sessionTunnelStatus.set(status);
    EXPECT_EQ(container.mask(), mask);
    EXPECT_EQ(mask->accessibleName(), localized("session_tunnel.mask.running"));
    status.phase = SessionTunnelPhase::stopping;
    tab_->sessionTunnelStatus.set(status);
    EXPECT_EQ(mask->accessibleName(), localized("session_tunnel.mask.stopping"));

    // A failure removes the mask; the terminal takes clicks at once.
    status.phase = SessionTunnelPhase::failed;
    tab_->sessionTunnelStatus.set(status);
    EXPECT_FALSE(container.mask());
    EXPECT_TRUE(waitFor([&] { return !container.isVisible(); }));
    EXPECT_EQ(pane.childAt(centre), terminal);
}

TEST_F(TunnelViews, theInspectorShowsTheRouteTrafficAndConnections)
{
    auto status = SessionTunnelStatus::initial(
        {.name = "", .targetHost = "::1", .targetPort = 5432, .localPort = 13306});
    tab_->sessionTunnelStatus.set(status);
    int dismissed = 0;
    SessionTunnelInspectorView inspector(tab_, preferences, [&] { ++dismissed; });
    EXPECT_EQ(inspector.width(), SessionTunnelInspectorView::panelWidth);
    EXPECT_TRUE(named<QWidget>(inspector, QStringLiteral("sessionTunnelPhase.starting")));
    EXPECT_EQ(text(inspector, QStringLiteral("sessionTunnelName")), localized("session_tunnel.default_name"));
    EXPECT_EQ(text(inspector, QStringLiteral("sessionTunnelRoute.local")), QStringLiteral("127.0.0.1:13306"));
    EXPECT_EQ(text(inspector, QStringLiteral("sessionTunnelRoute.remote")), QStringLiteral("[::1]:5432"));
    EXPECT_EQ(text(inspector, QStringLiteral("sessionTunnelUptime")), QStringLiteral("\u2014"));
    EXPECT_TRUE(named<QLabel>(inspector, QStringLiteral("session_tunnel.local_users_notice")));

    status.phase = SessionTunnelPhase::running;
    status.startedAt = Date::now();
    tab_->sessionTunnelStatus.set(status);
    EXPECT_EQ(text(inspector, QStringLiteral("sessionTunnelConnectionCount")), QStringLiteral("0"));
    EXPECT_TRUE(named<QLabel>(inspector, QStringLiteral("sessionTunnelConnectionsEmpty")));
    EXPECT_TRUE(named<QPushButton>(inspector, QStringLiteral("sessionTunnelStopButton")));
    EXPECT_EQ(SessionTunnelInspectorView::uptimeValue(Date::fromUnixSeconds(1000), Date::fromUnixSeconds(999.5)),
              QStringLiteral("00:00"));
    EXPECT_EQ(SessionTunnelInspectorView::uptimeValue(Date::fromUnixSeconds(1000), Date::fromUnixSeconds(4600)),
              QStringLiteral("01:00:00"));

    status.clients = {{.id = 2, .endpoint = "127.0.0.1:40001", .uploadedBytes = 2048, .downloadedBytes = 1 << 20},
                      {.id = 1, .endpoint = "127.0.0.1:40000"}};
    status.uploadedBytes = 2048;
    status.downloadedBytes = 1 << 20;
    tab_->sessionTunnelStatus.set(status);
    EXPECT_EQ(text(inspector, QStringLiteral("sessionTunnelConnectionCount")), QStringLiteral("2"));
    const auto rows = inspector.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^sessionTunnelConnection-")));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->objectName(), QStringLiteral("sessionTunnelConnection-2")) << "in the status's order";
    const auto traffic = rows[0]->findChildren<QLabel*>();
    EXPECT_EQ(traffic.back()->text().toStdString(),
              L10n::format("session_tunnel.connection_traffic", {std::string("2 KB"), std::string("1.0 MB")}));
    EXPECT_EQ(text(inspector, QStringLiteral("sessionTunnelTransferred")), QStringLiteral("1.0 MB"));
    // More traffic updates the values where they are.
    status.clients[0].uploadedBytes = 3 << 20;
    tab_->sessionTunnelStatus.set(status);
    EXPECT_EQ(inspector.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^sessionTunnelConnection-")))[0],
              rows[0]);
    EXPECT_TRUE(traffic.back()->text().startsWith(QStringLiteral("\u2191 3.0 MB")));

    QApplication::clipboard()->setText(QStringLiteral("something else"));
    named<QToolButton>(inspector, QStringLiteral("sessionTunnelCopyLocalEndpoint"))->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("127.0.0.1:13306"));

    named<QPushButton>(inspector, QStringLiteral("sessionTunnelStopButton"))->click();
    EXPECT_EQ(controllerLog->tunnelStops, 1);
    status.phase = SessionTunnelPhase::stopping;
    tab_->sessionTunnelStatus.set(status);
    EXPECT_TRUE(named<QPushButton>(inspector, QStringLiteral("sessionTunnelStopButton"))) << "still stoppable";
    // A clean end closes the panel without a click.
    tab_->sessionTunnelStatus.set(std::nullopt);
    EXPECT_EQ(dismissed, 1);
}

TEST_F(TunnelViews, aFailedTunnelKeepsThePanelUntilClosed)
{
    auto status = SessionTunnelStatus::initial(configuration());
    status.phase = SessionTunnelPhase::failed;
    status.errorMessage = "The remote side did not answer.";
    tab_->sessionTunnelStatus.set(status);
    int dismissed = 0;
    SessionTunnelInspectorView inspector(tab_, preferences, [&] { ++dismissed; });
    EXPECT_TRUE(named<QWidget>(inspector, QStringLiteral("sessionTunnelPhase.failed")));
    EXPECT_TRUE(text(inspector, QStringLiteral("sessionTunnelError")).endsWith(QStringLiteral("did not answer.")));
    EXPECT_FALSE(named<QPushButton>(inspector, QStringLiteral("sessionTunnelStopButton")));
    auto* close = named<QPushButton>(inspector, QStringLiteral("sessionTunnelCloseButton"));
    ASSERT_TRUE(close);
    EXPECT_EQ(dismissed, 0);
    close->click();
    EXPECT_FALSE(tab_->sessionTunnelStatus());
    EXPECT_EQ(dismissed, 1);

    // On a tab without a tunnel: only the header, and it stays.
    SessionTunnelInspectorView empty(tab_, preferences, [&] { ++dismissed; });
    EXPECT_TRUE(named<QLabel>(empty, QStringLiteral("sessionTunnelInspector")));
    EXPECT_FALSE(named<QWidget>(empty, QStringLiteral("sessionTunnelRoute.local")));
    settle();
    EXPECT_EQ(dismissed, 1);
}

TEST_F(TunnelViews, theWindowPresentsTheSheetThenThePanelAndRecordsThePreset)
{
    ContentView content({window_, *profiles, profiles, preferences});
    content.resize(1200, 700);
    content.show();
    window_->select(tab_);
    settle();
    content.openSessionTunnel();
    auto* sheet = content.sessionTunnelSheet();
    ASSERT_TRUE(sheet);
    settle();
    photograph(*sheet, "session-tunnel-sheet");
    EXPECT_FALSE(content.rightPanel().current());
    sheet->applyPreset(preset("Orders", "db.internal", 5432, 15432));
    sheet->start();
    settle();
    EXPECT_FALSE(content.sessionTunnelSheet()) << "a start that did not throw closes the sheet";
    ASSERT_EQ(controllerLog->tunnels.size(), 1u);
    EXPECT_EQ(content.rightPanel().current(), TerminalRightPanel::sessionTunnel);
    EXPECT_TRUE(dynamic_cast<SessionTunnelInspectorView*>(content.rightPanelView()));
    ASSERT_EQ(window_->sessionTunnelPresets().size(), 1u);
    EXPECT_EQ(window_->sessionTunnelPresets()[0].configuration(), configuration());
    EXPECT_EQ(SessionTunnelPresetStore::load(defaults).size(), 1u);
    auto running = SessionTunnelStatus::initial(configuration());
    running.phase = SessionTunnelPhase::running;
    running.startedAt = Date::now();
    running.clients = {{.id = 1, .endpoint = "127.0.0.1:40000", .uploadedBytes = 2048, .downloadedBytes = 1 << 20}};
    tab_->sessionTunnelStatus.set(running);
    settle();
    photograph(content, "session-tunnel-window");

    // With a status on the tab the same action shows its panel, and its end closes it.
    tab_->sessionTunnelStatus.set(SessionTunnelStatus::initial(configuration()));
    content.closeRightPanel();
    content.openSessionTunnel();
    EXPECT_FALSE(content.sessionTunnelSheet());
    EXPECT_EQ(content.rightPanel().current(), TerminalRightPanel::sessionTunnel);
    tab_->sessionTunnelStatus.set(std::nullopt);
    settle();
    EXPECT_FALSE(content.rightPanel().current());
    EXPECT_FALSE(content.rightPanelView());
}

} // namespace
