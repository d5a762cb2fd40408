/*
 * Sends HTTP requests through Qt's network manager and turns the reply's signals into calls of the
 * head, body and end handlers. The head is delivered once and before any body bytes; a failure, a
 * timeout or normal completion then ends the exchange. Each way out passes through stop(), which
 * drops the handlers and disconnects the reply. Nothing here blocks, so the calling thread needs a
 * running Qt event loop.
 */
#include "app/platform/network/QtHttpClient.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace corvane {

namespace {

// Shared by the idle and the total timer, so the message does not tell which of them ran out.
constexpr const char* timedOutMessage = "The request timed out.";

// Maps the errors that have a kind of their own; the rest become `other` with Qt's text kept.
HttpError transportError(QNetworkReply* reply)
{
    using E = QNetworkReply::NetworkError;
    using K = HttpError::Kind;
    const std::string message = reply->errorString().toStdString();
    switch (reply->error()) {
    case E::TimeoutError:
    case E::OperationCanceledError: // the manager's own transfer timeout
        return {K::timedOut, message};
    case E::ConnectionRefusedError: return {K::connectionRefused, message};
    case E::HostNotFoundError: return {K::hostNotFound, message};
    case E::SslHandshakeFailedError: return {K::secureConnectionFailed, message};
    default: return {K::other, message};
    }
}

// The switch has no default, so a compiler can warn about a new value; the return after it follows
// no redirect.
QNetworkRequest::RedirectPolicy redirectPolicy(HttpRedirects redirects)
{
    switch (redirects) {
    case HttpRedirects::none: return QNetworkRequest::ManualRedirectPolicy;
    // A redirect may not carry a key to another origin.
    case HttpRedirects::sameOrigin: return QNetworkRequest::SameOriginRedirectPolicy;
    case HttpRedirects::noLessSafe: return QNetworkRequest::NoLessSafeRedirectPolicy;
    }
    return QNetworkRequest::ManualRedirectPolicy;
}

// One exchange; keeps itself alive through its connections until it ends.
class Exchange final : public HttpExchange, public std::enable_shared_from_this<Exchange> {
public:
    explicit Exchange(HttpHandlers handlers) : handlers_(std::move(handlers)) {}

    // Must be called on an object already held by a shared_ptr, since shared_from_this() throws
    // otherwise.
    void start(QNetworkAccessManager& shared, const HttpRequest& request)
    {
        // The receiver of the connections and the parent of the timers and of an ephemeral
        // manager, so deleting it frees them together.
        context_ = std::make_unique<QObject>();
        QNetworkAccessManager* manager = &shared;
        QNetworkRequest http(QUrl(QString::fromStdString(request.url)));
        if (request.ephemeral) {
            // A manager of its own: cookies and credentials live in memory and end with the exchange.
            manager = new QNetworkAccessManager(context_.get());
            http.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
            http.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        } else {
            // The shared manager asks the network first and may fall back on a cached answer if it
            // has a cache.
            http.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
        }
        redirects_ = request.redirects;
        http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, redirectPolicy(request.redirects));
        for (const auto& [name, value] : request.headers)
            http.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
        reply_ = manager->sendCustomRequest(http, QByteArray::fromStdString(request.method),
                                            QByteArray::fromStdString(request.body));
        // Each lambda below holds a copy, so the exchange lives on even if the caller drops its
        // pointer. This is a cycle through context_, which stop() breaks.
        auto self = shared_from_this();
        // An idle limit: it starts again on upload progress, on the head and on body data. 2
        // seconds become 2000 ms; zero or less sets no limit.
        if (request.timeoutSeconds > 0) {
            idle_ = new QTimer(context_.get());
            idle_->setSingleShot(true);
            idle_->setInterval(static_cast<int>(request.timeoutSeconds * 1000));
            QObject::connect(idle_, &QTimer::timeout, context_.get(), [self] {
                self->end(HttpError{HttpError::Kind::timedOut, timedOutMessage});
            });
            idle_->start();
        }
        // This one is never restarted, so it also ends a transfer that keeps making progress.
        if (request.totalTimeoutSeconds > 0)
            QTimer::singleShot(static_cast<int>(request.totalTimeoutSeconds * 1000), context_.get(), [self] {
                self->end(HttpError{HttpError::Kind::timedOut, timedOutMessage});
            });
        QObject::connect(reply_, &QNetworkReply::readyRead, context_.get(), [self] { self->readAvailable(); });
        QObject::connect(reply_, &QNetworkReply::metaDataChanged, context_.get(), [self] {
            self->restartIdle();
            self->headArrived();
        });
        QObject::connect(reply_, &QNetworkReply::uploadProgress, context_.get(), [self] { self->restartIdle(); });
        QObject::connect(reply_, &QNetworkReply::finished, context_.get(), [self] { self->finished(); });
    }

    void cancel() override
    {
        if (ended_)
            return;
        // Taken out first, because stop() empties handlers_.
        auto onEnd = std::move(handlers_.onEnd);
        stop();
        // Reported on a later turn: the canceller is still on the stack.
        if (onEnd)
            QTimer::singleShot(0, QCoreApplication::instance(), [onEnd = std::move(onEnd)] {
                onEnd(HttpError{HttpError::Kind::cancelled, {}});
            });
    }

private:
    void restartIdle()
    {
        if (idle_ && !ended_)
            idle_->start();
    }

    // A redirect to follow is not the response. Its head arrives before the manager has read
    // its target: the Location header tells.
    [[nodiscard]] bool isFollowedRedirect(int status) const
    {
        // A 304 carries no Location as a rule and is then delivered as the response; with
        // redirects off, so is a 302.
        return redirects_ != HttpRedirects::none && status >= 300 && status < 400 && reply_->hasRawHeader("Location");
    }

    // On the head's arrival, while the body is still to come.
    void headArrived()
    {
        if (ended_ || headSent_)
            return;
        // The attribute is invalid as long as no status line has been read.
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || isFollowedRedirect(status.toInt()))
            return;
        deliverHead();
    }

    // Returns whether body bytes may follow. It is called for the head, for body data and at the
    // end, and the flag keeps onHead to a single call.
    bool deliverHead()
    {
        if (headSent_)
            return true;
        headSent_ = true;
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status means a failure before any response, or a reply that is not HTTP; both end the
        // exchange with an error.
        if (!status.isValid()) {
            if (reply_->error() != QNetworkReply::NoError)
                end(transportError(reply_));
            else
                end(HttpError{HttpError::Kind::noResponse, "No HTTP response."});
            return false;
        }
        HttpResponseHead head;
        head.status = status.toInt();
        for (const auto& [name, value] : reply_->rawHeaderPairs())
            head.headers.emplace_back(name.toStdString(), value.toStdString());
        // A handler that returns false wants no more: the exchange stops and onEnd is not called.
        if (handlers_.onHead && !handlers_.onHead(head)) {
            stop();
            return false;
        }
        // False if the exchange ended while the handler ran, so that the caller does not go on
        // reading.
        return !ended_;
    }

    void readAvailable()
    {
        if (ended_)
            return;
        restartIdle();
        // Makes sure the head goes first, also when body data is what brings the exchange here.
        if (!deliverHead())
            return;
        const QByteArray bytes = reply_->readAll();
        if (bytes.isEmpty())
            return;
        // The view points into `bytes` and is valid only during the call; a handler that keeps the
        // data must copy it. Returning false stops without onEnd.
        if (handlers_.onBody
            && !handlers_.onBody(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
            stop();
    }

    void finished()
    {
        if (ended_)
            return;
        // Network-layer failures (codes below 200) end the body; HTTP-level ones are statuses.
        const auto error = reply_->error();
        // A 404 sets Qt's error 203, so it goes on to be delivered with its status and body; a
        // refused connection has error 1 and ends here.
        if (error != QNetworkReply::NoError && error < 200) {
            end(transportError(reply_));
            return;
        }
        // Delivers what is still unread, and the head of a response without a body.
        readAvailable();
        // The last read may have ended the exchange through a handler's refusal or a missing
        // status; success must not be reported then.
        if (ended_)
            return;
        end(std::nullopt);
    }

    void end(std::optional<HttpError> failure)
    {
        if (ended_)
            return;
        // Moved out before stop() clears the handlers, and called last, when the exchange has
        // already been taken down. The flag allows this once.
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
        // Set before anything is taken down, so a call that comes back in during the steps below
        // returns at once.
        ended_ = true;
        handlers_ = {};
        if (idle_)
            idle_->stop();
        if (reply_) {
            // Has to come before abort(), which emits finished() while it runs and would lead back
            // into this exchange.
            QObject::disconnect(reply_, nullptr, context_.get(), nullptr);
            if (reply_->isRunning())
                reply_->abort();
            // Not deleted at once, because this may be running inside one of the reply's own
            // signals.
            reply_->deleteLater();
        }
        // The connections hold the exchange; they go with their context on a later turn.
        context_.release()->deleteLater();
    }

    HttpHandlers handlers_;
    std::unique_ptr<QObject> context_{};
    // Becomes null when the reply is deleted, for example along with its manager, so stop() can
    // test it.
    QPointer<QNetworkReply> reply_{};
    // Owned by context_; stays null when no idle limit was asked for.
    QTimer* idle_ = nullptr;
    HttpRedirects redirects_ = HttpRedirects::sameOrigin;
    bool headSent_ = false;
    bool ended_ = false;
};

} // namespace

QtHttpClient::QtHttpClient() : manager_(std::make_unique<QNetworkAccessManager>()) {}

QtHttpClient::~QtHttpClient() = default;

// The returned pointer is needed only for cancel(); dropping it does not end the request.
std::shared_ptr<HttpExchange> QtHttpClient::send(HttpRequest request, HttpHandlers handlers)
{
    // The shared_ptr has to exist before start(), which makes further owners from it.
    auto exchange = std::make_shared<Exchange>(std::move(handlers));
    exchange->start(*manager_, request);
    return exchange;
}

} // namespace corvane
