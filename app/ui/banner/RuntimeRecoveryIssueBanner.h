#pragma once

#include "app/model/preferences/Setting.h"

#include <QFrame>

#include <functional>

class QLabel;

namespace corvane::ui {

// A window notice: a title, a detail line and a Dismiss button, in a card at most 420 wide
// whose texts wrap; by default the notice that the window's recovery record could not be
// kept. It keeps no state.
class RuntimeRecoveryIssueBanner : public QFrame {
public:
    static constexpr int maximumWidth = 420;

    explicit RuntimeRecoveryIssueBanner(std::function<void()> onDismiss, QWidget* parent = nullptr,
                                        const QString& title = {}, const QString& detail = {});

    void setDetail(const QString& detail);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> onDismiss_;
    QLabel* detail_ = nullptr;
};

// Shows `banner` exactly while `flag` is true; its Dismiss sets the flag to false. The
// binding lives as long as the banner.
void bindRecoveryIssueBanner(RuntimeRecoveryIssueBanner* banner, Setting<bool>& flag);

// A banner bound to the flag.
[[nodiscard]] RuntimeRecoveryIssueBanner* makeRecoveryIssueBanner(Setting<bool>& flag, QWidget* parent = nullptr);

} // namespace corvane::ui
