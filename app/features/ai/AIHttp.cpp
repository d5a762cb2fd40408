/*
 * Runs AI requests on the process-wide HTTP client and translates its status and failures into the
 * AI client's own types. fetch is a stream whose handlers gather the body. stream links the
 * exchange to the task so that cancelling the task cancels the transfer, and unlinks it when the
 * exchange ends.
 */
#include "app/features/ai/AIHttp.h"

namespace corvane {

namespace {

AIClientError clientError(const HttpError& error)
{
    using K = HttpError::Kind;
    using T = AIClientError::Transport;
    switch (error.kind) {
    case K::timedOut: return AIClientError::transport(T::timedOut);
    case K::connectionRefused: return AIClientError::transport(T::connectionRefused);
    case K::hostNotFound: return AIClientError::transport(T::hostNotFound);
    case K::secureConnectionFailed: return AIClientError::transport(T::secureConnectionFailed);
    case K::noResponse: return AIClientError(AIExplainError::invalidResponse);
    case K::cancelled: return AIClientError::cancelled();
    case K::other: break;
    }
    return AIClientError::transport(T::other);
}

} // namespace

void AIHttp::stream(const AIHttpRequest& request, const std::shared_ptr<AITask>& task, StreamHandlers handlers)
{
    HttpHandlers http;
    // Wrapping an empty onHead would make the later call throw std::bad_function_call.
    if (handlers.onHead)
        http.onHead = [onHead = std::move(handlers.onHead)](const HttpResponseHead& head) {
            return onHead(head.status);
        };
    http.onBody = std::move(handlers.onBody);
    http.onEnd = [task, onEnd = std::move(handlers.onEnd)](std::optional<HttpError> failure) {
        // Must come before onEnd: the completion may start another request on the same task, as
        // the Ollama fallback does, and clearing afterwards would wipe that request's abort.
        task->setAbort(nullptr);
        if (!onEnd)
            return;
        if (failure)
            onEnd(clientError(*failure));
        else
            onEnd(std::nullopt);
    };
    const auto exchange = HttpClient::shared().send(request, std::move(http));
    // Held weakly, so the task does not keep a finished exchange alive.
    task->setAbort([weak = std::weak_ptr<HttpExchange>(exchange)] {
        if (const auto running = weak.lock())
            running->cancel();
    });
    // Catches a task that was cancelled before the abort above was in place.
    if (task->isCancelled())
        exchange->cancel();
}

void AIHttp::fetch(const AIHttpRequest& request, const std::shared_ptr<AITask>& task, AICompletion<AIHttpResponse> done)
{
    auto response = std::make_shared<AIHttpResponse>();
    StreamHandlers handlers;
    handlers.onHead = [response](int status) {
        response->status = status;
        return true;
    };
    handlers.onBody = [response](std::string_view bytes) {
        response->body += bytes;
        return true;
    };
    handlers.onEnd = [response, done = std::move(done)](std::optional<AIClientError> failure) {
        // On failure the bytes gathered so far are dropped and done gets just the error.
        if (failure)
            done(*failure);
        else
            done(std::move(*response));
    };
    stream(request, task, std::move(handlers));
}

} // namespace corvane
