/*
 * Keeps the one HTTP client of the process and finds response headers by name. install() fills the
 * slot that shared() reads, so it has to run first; a second install() replaces the client.
 */
#include "app/platform/http/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace corvane {

namespace {

std::shared_ptr<HttpClient>& installed()
{
    static std::shared_ptr<HttpClient> client;
    return client;
}

bool sameName(std::string_view a, std::string_view b)
{
    // The sizes are compared first because this form of std::equal would read past a shorter `b`.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::optional<std::string> HttpResponseHead::header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (sameName(key, name))
            return value;
    return std::nullopt;
}

HttpClient& HttpClient::shared()
{
    if (!installed())
        throw std::logic_error("no HTTP client installed");
    // The reference does not keep the client alive across a later install().
    return *installed();
}

void HttpClient::install(std::shared_ptr<HttpClient> client) { installed() = std::move(client); }

} // namespace corvane
