#pragma once

#include "app/model/preferences/AIProviderKind.h"

#include <string>

namespace corvane {

// The provider and model of the assistant's next request.
struct AICommandModelChoice {
    AIProviderKind provider{AIProviderKind::tarvik};
    std::string model{};

    bool operator==(const AICommandModelChoice&) const = default;
};

} // namespace corvane
