/*
 * Makes the AI client's error values and turns them into localized text. Cases that carry data are
 * built by factories, while a client error either wraps such a value or records just a kind, plus
 * a reason when the kind is transport. Describing a client error passes on to the wrapped value's
 * own description where there is one; the other kinds are looked up by kind and transport reason.
 */
#include "app/features/ai/AIExplainError.h"

#include "app/model/L10n.h"

namespace corvane {

// Stores the name in text_, the field failedRequest uses for its message, so providerName() and
// message() return the same string and value() tells which meaning applies.
AIExplainError AIExplainError::missingKey(std::string providerName)
{
    AIExplainError error(missingAPIKey);
    error.text_ = std::move(providerName);
    return error;
}

AIExplainError AIExplainError::failedRequest(std::int64_t status, std::string message)
{
    AIExplainError error(requestFailed);
    error.status_ = status;
    error.text_ = std::move(message);
    return error;
}

namespace {

std::string statusHint(std::int64_t status)
{
    // The tested codes do not overlap, so their order is free. 503 gives the server hint, while
    // 400 falls through to an empty string, which errorDescription takes as no hint.
    if (status == 401 || status == 403)
        return L10n::string("ai_explain.error.hint.auth");
    if (status == 404)
        return L10n::string("ai_explain.error.hint.not_found");
    if (status == 429)
        return L10n::string("ai_explain.error.hint.rate_limited");
    if (status >= 500 && status <= 599)
        return L10n::string("ai_explain.error.hint.server");
    return {};
}

} // namespace

std::string AIExplainError::errorDescription() const
{
    switch (value_) {
    case missingAPIKey: return L10n::format("ai_explain.error.missing_api_key", {text_});
    case requestFailed: {
        // Status 429 with the message "slow down" formats both and then gets the rate-limit hint
        // after a line break; 400 without a message leaves the text built from the status alone.
        std::string text = text_.empty()
                               ? L10n::format("ai_explain.error.request_failed", {status_})
                               : L10n::format("ai_explain.error.request_failed_with_message", {status_, text_});
        if (const auto hint = statusHint(status_); !hint.empty())
            text += "\n" + hint;
        return text;
    }
    case missingModel: return L10n::string("ai_explain.error.missing_model");
    case missingBaseURL: return L10n::string("ai_explain.error.missing_base_url");
    case invalidURL: return L10n::string("ai_explain.error.invalid_url");
    case invalidResponse: return L10n::string("ai_explain.error.invalid_response");
    case emptyResponse: return L10n::string("ai_explain.error.empty_response");
    case decodeFailed: return L10n::string("ai_explain.error.decode_failed");
    case insecureURL: return L10n::string("ai_explain.error.insecure_url");
    case responseTooLarge: return L10n::string("ai_explain.error.response_too_large");
    }
    return {};
}

AIClientError AIClientError::transport(Transport transport) { return AIClientError(Kind::transport, transport); }

AIClientError AIClientError::cancelled() { return AIClientError(Kind::cancelled); }

AIClientError AIClientError::decoding() { return AIClientError(Kind::decoding); }

AIClientError AIClientError::serialization() { return AIClientError(Kind::serialization); }

std::optional<AIClientError::Transport> AIClientError::transportFailure() const
{
    // transport_ holds Transport::other for the other kinds too, so without this check a
    // cancellation would read as a transport failure.
    if (kind_ != Kind::transport)
        return std::nullopt;
    return transport_;
}

std::string AIClientError::localizedDescription() const
{
    switch (kind_) {
    // explain_ is filled whenever kind_ is explain, because the converting constructor sets both
    // and no factory passes this kind. The dereference relies on that.
    case Kind::explain: return explain_->errorDescription();
    case Kind::cancelled: return L10n::string("ai_explain.error.cancelled");
    case Kind::decoding: return L10n::string("ai_explain.error.chunk_decode_failed");
    case Kind::serialization: return L10n::string("ai_explain.error.request_encoding_failed");
    case Kind::transport:
        switch (transport_) {
        case Transport::timedOut: return L10n::string("ai_explain.error.network.timed_out");
        case Transport::connectionRefused: return L10n::string("ai_explain.error.network.connection_refused");
        case Transport::hostNotFound: return L10n::string("ai_explain.error.network.host_not_found");
        case Transport::secureConnectionFailed:
            return L10n::string("ai_explain.error.network.secure_connection_failed");
        case Transport::other: return L10n::string("ai_explain.error.network.failed");
        }
    }
    return {};
}

} // namespace corvane
