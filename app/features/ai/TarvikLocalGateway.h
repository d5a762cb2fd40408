#pragma once

#include "app/features/ai/AITask.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

// The local AI gateway, a separate application on this computer: plain HTTP on 127.0.0.1:3425,
// a hello that names it, and an OpenAI-compatible API under /v1. Its client key is public.
namespace TarvikLocalGateway {

constexpr int port = 3425;
constexpr const char* helloPath = "/api/hello";
constexpr double helloTimeoutSeconds = 0.8;

[[nodiscard]] std::string baseURL();
// The key that stands in for a missing key of the gateway: the configured public client key,
// or the empty text.
[[nodiscard]] std::string defaultKey();

struct Found {
    std::string baseURL;
    std::string model;
    bool operator==(const Found&) const = default;
};

// Asks the gateway's hello, checks its name and lists its models; none on any failure.
void probe(const std::shared_ptr<AITask>& task, std::function<void(std::optional<Found>)> done);

} // namespace TarvikLocalGateway

} // namespace corvane
