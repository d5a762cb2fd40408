#pragma once

#include "common/MainQueue.h"

namespace vorlith {

// The main queue on the Qt event loop: work runs on the application's thread in posting order.
// Needs a QCoreApplication for the whole life of the queue.
class QtMainQueue final : public corvane::MainQueue {
public:
    void post(Work work) override;
    void postAfter(double seconds, Work work) override;
    [[nodiscard]] bool isCurrent() const override;
};

} // namespace vorlith
