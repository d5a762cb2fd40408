#pragma once

#include "app/model/preferences/Setting.h"

#include <QFrame>

#include <functional>

namespace corvane::ui {

// The notice that the window's recovery record could not be kept: a title, a detail line and
// a Dismiss button, in a card at most 420 wide whose texts wrap. It keeps no state.
class RuntimeRecoveryIssueBanner : public QFrame {
public:
    static constexpr int maximumWidth = 420;

    explicit RuntimeRecoveryIssueBanner(std::function<void()> onDismiss, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> onDismiss_;
};

// Shows `banner` exactly while `flag` is true; its Dismiss sets the flag to false. The
// binding lives as long as the banner.
void bindRecoveryIssueBanner(RuntimeRecoveryIssueBanner* banner, Setting<bool>& flag);

// A banner bound to the flag.
[[nodiscard]] RuntimeRecoveryIssueBanner* makeRecoveryIssueBanner(Setting<bool>& flag, QWidget* parent = nullptr);

} // namespace corvane::ui
