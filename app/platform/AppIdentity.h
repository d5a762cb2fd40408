#pragma once

#include <string_view>

namespace corvane::AppIdentity {

// The application's reverse-DNS identifier: prefix of keychain services and queue labels.
inline constexpr std::string_view bundleIdentifier = "com.corvane.terminal";

} // namespace corvane::AppIdentity
