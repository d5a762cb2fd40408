#pragma once

#include "app/features/ai/AITask.h"
#include "app/platform/http/HttpClient.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

// One HTTP request of the AI client. Its timeout is the idle interval of HttpRequest.
using AIHttpRequest = HttpRequest;

struct AIHttpResponse {
    int status = 0;
    std::string body{};
};

namespace AIHttp {

// Streams one exchange through the process's HTTP client. `onHead` gets the status code before
// any body byte, `onBody` each piece of the body; either returns false to end the exchange at
// once (nothing more is called then). `onEnd` reports the end of the body, or the failure: a
// transport error, no HTTP response, or the task's cancellation.
struct StreamHandlers {
    std::function<bool(int status)> onHead{};
    std::function<bool(std::string_view bytes)> onBody{};
    std::function<void(std::optional<AIClientError> failure)> onEnd{};
};
void stream(const AIHttpRequest& request, const std::shared_ptr<AITask>& task, StreamHandlers handlers);

// The whole response of one exchange.
void fetch(const AIHttpRequest& request, const std::shared_ptr<AITask>& task, AICompletion<AIHttpResponse> done);

} // namespace AIHttp

} // namespace corvane
