#pragma once

#include "app/platform/http/HttpClient.h"

#include <memory>

class QNetworkAccessManager;

namespace corvane {

// The HTTP client on Qt Network, its handlers run on the Qt event loop. Needs a
// QCoreApplication for its whole life; exchanges that outlive it end without a word.
class QtHttpClient final : public HttpClient {
public:
    QtHttpClient();
    ~QtHttpClient() override;

    std::shared_ptr<HttpExchange> send(HttpRequest request, HttpHandlers handlers) override;

private:
    std::unique_ptr<QNetworkAccessManager> manager_;
};

} // namespace corvane
