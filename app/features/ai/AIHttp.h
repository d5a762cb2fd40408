#pragma once

#include "app/features/ai/AITask.h"

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;

namespace corvane {

// One HTTP request of the AI client. The timeout is an idle interval: it runs from the start
// and again from every piece that arrives.
struct AIHttpRequest {
    QByteArray method = "GET";
    QUrl url{};
    std::vector<std::pair<QByteArray, QByteArray>> headers{};
    QByteArray body{};
    double timeoutSeconds = 60;
};

struct AIHttpResponse {
    int status = 0;
    QByteArray body{};
};

namespace AIHttp {

// The process's one HTTP client, made on first use on the main thread.
[[nodiscard]] QNetworkAccessManager& shared();

// Streams one exchange. `onHead` gets the status code before any body byte, `onBody` each
// piece of the body; either returns false to end the exchange at once (nothing more is
// called then). `onEnd` reports the end of the body, or the failure: a transport error, no
// HTTP response, or the task's cancellation.
struct StreamHandlers {
    std::function<bool(int status)> onHead{};
    std::function<bool(const QByteArray& bytes)> onBody{};
    std::function<void(std::optional<AIClientError> failure)> onEnd{};
};
void stream(const AIHttpRequest& request, const std::shared_ptr<AITask>& task, StreamHandlers handlers);

// The whole response of one exchange.
void fetch(const AIHttpRequest& request, const std::shared_ptr<AITask>& task, AICompletion<AIHttpResponse> done);

} // namespace AIHttp

} // namespace corvane
