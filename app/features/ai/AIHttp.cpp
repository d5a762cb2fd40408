#include "app/features/ai/AIHttp.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace corvane {

QNetworkAccessManager& AIHttp::shared()
{
    static auto* manager = new QNetworkAccessManager();
    return *manager;
}

namespace {

AIClientError transportError(QNetworkReply::NetworkError error)
{
    using E = QNetworkReply::NetworkError;
    using T = AIClientError::Transport;
    switch (error) {
    case E::TimeoutError:
    case E::OperationCanceledError: // the manager's own transfer timeout
        return AIClientError::transport(T::timedOut);
    case E::ConnectionRefusedError: return AIClientError::transport(T::connectionRefused);
    case E::HostNotFoundError: return AIClientError::transport(T::hostNotFound);
    case E::SslHandshakeFailedError: return AIClientError::transport(T::secureConnectionFailed);
    default: return AIClientError::transport(T::other);
    }
}

// One exchange on the shared client; keeps itself alive through its connections until it ends.
class Exchange : public std::enable_shared_from_this<Exchange> {
public:
    Exchange(std::shared_ptr<AITask> task, AIHttp::StreamHandlers handlers)
        : task_(std::move(task)), handlers_(std::move(handlers))
    {}

    void start(const AIHttpRequest& request)
    {
        QNetworkRequest http(request.url);
        http.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
        // A redirect may not carry the key to another origin.
        http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        for (const auto& [name, value] : request.headers)
            http.setRawHeader(name, value);
        context_ = std::make_unique<QObject>();
        reply_ = AIHttp::shared().sendCustomRequest(http, request.method, request.body);
        idleMilliseconds_ = static_cast<int>(request.timeoutSeconds * 1000);
        timer_ = new QTimer(context_.get());
        timer_->setSingleShot(true);
        auto self = shared_from_this();
        QObject::connect(timer_, &QTimer::timeout, context_.get(),
                         [self] { self->fail(AIClientError::transport(AIClientError::Transport::timedOut)); });
        QObject::connect(reply_, &QNetworkReply::readyRead, context_.get(), [self] { self->readAvailable(); });
        QObject::connect(reply_, &QNetworkReply::metaDataChanged, context_.get(), [self] { self->timer_->start(); });
        QObject::connect(reply_, &QNetworkReply::uploadProgress, context_.get(), [self] { self->timer_->start(); });
        QObject::connect(reply_, &QNetworkReply::finished, context_.get(), [self] { self->finished(); });
        timer_->start(idleMilliseconds_);
        task_->setAbort([weak = weak_from_this()] {
            if (auto exchange = weak.lock())
                exchange->cancelled();
        });
        if (task_->isCancelled())
            cancelled();
    }

private:
    bool deliverHead()
    {
        if (headSent_)
            return true;
        headSent_ = true;
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            if (reply_->error() != QNetworkReply::NoError)
                fail(transportError(reply_->error()));
            else
                fail(AIClientError(AIExplainError::invalidResponse));
            return false;
        }
        if (handlers_.onHead && !handlers_.onHead(status.toInt())) {
            stop();
            return false;
        }
        return !ended_;
    }

    void readAvailable()
    {
        if (ended_)
            return;
        timer_->start();
        if (!deliverHead())
            return;
        const QByteArray bytes = reply_->readAll();
        if (bytes.isEmpty())
            return;
        if (handlers_.onBody && !handlers_.onBody(bytes))
            stop();
    }

    void finished()
    {
        if (ended_)
            return;
        // Network-layer failures (codes below 200) end the body; HTTP-level ones are statuses.
        const auto error = reply_->error();
        if (error != QNetworkReply::NoError && error < 200) {
            fail(transportError(error));
            return;
        }
        readAvailable();
        if (ended_)
            return;
        end(std::nullopt);
    }

    void fail(const AIClientError& error) { end(error); }

    // Reported on a later turn: the canceller is still on the stack.
    void cancelled()
    {
        if (ended_)
            return;
        auto onEnd = std::move(handlers_.onEnd);
        stop();
        if (onEnd)
            QTimer::singleShot(0, &AIHttp::shared(), [onEnd = std::move(onEnd)] { onEnd(AIClientError::cancelled()); });
    }

    void end(std::optional<AIClientError> failure)
    {
        if (ended_)
            return;
        auto onEnd = std::move(handlers_.onEnd);
        stop();
        if (onEnd)
            onEnd(std::move(failure));
    }

    // Lets the exchange go: no handler is called afterwards.
    void stop()
    {
        if (ended_)
            return;
        ended_ = true;
        handlers_ = {};
        task_->setAbort(nullptr);
        timer_->stop();
        QObject::disconnect(reply_, nullptr, context_.get(), nullptr);
        if (reply_->isRunning())
            reply_->abort();
        reply_->deleteLater();
        // The connections hold the exchange; they go with their context on a later turn.
        context_.release()->deleteLater();
    }

    std::shared_ptr<AITask> task_;
    AIHttp::StreamHandlers handlers_;
    std::unique_ptr<QObject> context_{};
    QNetworkReply* reply_ = nullptr;
    QTimer* timer_ = nullptr;
    int idleMilliseconds_ = 0;
    bool headSent_ = false;
    bool ended_ = false;
};

} // namespace

void AIHttp::stream(const AIHttpRequest& request, const std::shared_ptr<AITask>& task, StreamHandlers handlers)
{
    std::make_shared<Exchange>(task, std::move(handlers))->start(request);
}

void AIHttp::fetch(const AIHttpRequest& request, const std::shared_ptr<AITask>& task, AICompletion<AIHttpResponse> done)
{
    auto response = std::make_shared<AIHttpResponse>();
    StreamHandlers handlers;
    handlers.onHead = [response](int status) {
        response->status = status;
        return true;
    };
    handlers.onBody = [response](const QByteArray& bytes) {
        response->body += bytes;
        return true;
    };
    handlers.onEnd = [response, done = std::move(done)](std::optional<AIClientError> failure) {
        if (failure)
            done(*failure);
        else
            done(std::move(*response));
    };
    stream(request, task, std::move(handlers));
}

} // namespace corvane
