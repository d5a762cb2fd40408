#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// The AI client's own errors, each with its localized text.
class AIExplainError {
public:
    enum Case {
        missingAPIKey,
        requestFailed,
        missingModel,
        missingBaseURL,
        invalidURL,
        invalidResponse,
        emptyResponse,
        decodeFailed,
        // A key would travel in clear: plain http to a host other than this computer.
        insecureURL,
        // The streamed answer outgrew its cap.
        responseTooLarge,
    };

    [[nodiscard]] static AIExplainError missingKey(std::string providerName);
    [[nodiscard]] static AIExplainError failedRequest(std::int64_t status, std::string message);
    AIExplainError(Case value) : value_(value) {} // NOLINT: the plain cases convert

    [[nodiscard]] Case value() const { return value_; }
    [[nodiscard]] const std::string& providerName() const { return text_; }
    [[nodiscard]] std::int64_t statusCode() const { return status_; }
    [[nodiscard]] const std::string& message() const { return text_; }

    // The localized text; for a refused request followed by a hint chosen by status code.
    [[nodiscard]] std::string errorDescription() const;

    bool operator==(const AIExplainError&) const = default;

private:
    Case value_;
    std::int64_t status_ = 0;
    std::string text_{};
};

// Why an AI request did not give an answer: one of the client's own errors, a transport
// failure, the caller's cancellation, a streamed chunk that does not decode, or a request
// body that cannot be written as JSON.
class AIClientError {
public:
    enum class Kind { explain, transport, cancelled, decoding, serialization };
    // Transport failures, told apart only as far as the user can act on them. Their texts
    // never carry the address (it may hold a key).
    enum class Transport { timedOut, connectionRefused, hostNotFound, secureConnectionFailed, other };

    AIClientError(AIExplainError error) : kind_(Kind::explain), explain_(std::move(error)) {} // NOLINT
    [[nodiscard]] static AIClientError transport(Transport transport);
    [[nodiscard]] static AIClientError cancelled();
    [[nodiscard]] static AIClientError decoding();
    [[nodiscard]] static AIClientError serialization();

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] bool isCancellation() const { return kind_ == Kind::cancelled; }
    [[nodiscard]] const std::optional<AIExplainError>& explainError() const { return explain_; }
    [[nodiscard]] std::optional<Transport> transportFailure() const;
    [[nodiscard]] std::string localizedDescription() const;

    bool operator==(const AIClientError&) const = default;

private:
    explicit AIClientError(Kind kind, Transport transport = Transport::other) : kind_(kind), transport_(transport) {}

    Kind kind_;
    Transport transport_ = Transport::other;
    std::optional<AIExplainError> explain_{};
};

} // namespace corvane
