#pragma once

#include "app/features/ai/AIExplainError.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace corvane {

// One running asynchronous operation of the AI client, shared by the steps it chains. Cancelling
// stops the step now running; the operation then completes with a cancellation error, which
// callers ignore. Main thread only.
class AITask {
public:
    [[nodiscard]] static std::shared_ptr<AITask> make() { return std::make_shared<AITask>(); }

    void cancel()
    {
        if (cancelled_)
            return;
        cancelled_ = true;
        if (auto abort = std::exchange(abort_, nullptr))
            abort();
    }
    [[nodiscard]] bool isCancelled() const { return cancelled_; }
    // How the step now running stops; replaces the previous step's.
    void setAbort(std::function<void()> abort) { abort_ = std::move(abort); }

private:
    bool cancelled_ = false;
    std::function<void()> abort_{};
};

// A value or the error that took its place.
template <class T>
class AIResult {
public:
    AIResult(T value) : value_(std::move(value)) {}                                        // NOLINT
    AIResult(AIClientError error) : error_(std::move(error)) {}                            // NOLINT
    AIResult(AIExplainError error) : error_(AIClientError(std::move(error))) {}            // NOLINT
    AIResult(AIExplainError::Case error) : error_(AIClientError(AIExplainError(error))) {} // NOLINT

    [[nodiscard]] bool ok() const { return value_.has_value(); }
    [[nodiscard]] const T& value() const { return *value_; }
    [[nodiscard]] T& value() { return *value_; }
    [[nodiscard]] const AIClientError& error() const { return *error_; }

private:
    std::optional<T> value_{};
    std::optional<AIClientError> error_{};
};

template <class T>
using AICompletion = std::function<void(AIResult<T>)>;

} // namespace corvane
