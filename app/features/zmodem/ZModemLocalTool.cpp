/*
 * Looks up a command by name in the folders of PATH and then in a few fixed ones. The list is
 * built afresh for a search and walked in order, so a tool found through PATH wins over one in a
 * fixed folder.
 */
#include "app/features/zmodem/ZModemLocalTool.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::ZModemLocalTool {

namespace {

// Works on the text alone and resolves no links: "/usr/./bin/" becomes "/usr/bin". The size test
// keeps the root "/" from becoming empty.
std::string standardized(const std::string& folder)
{
    auto path = std::filesystem::path(folder).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::vector<std::string> searchDirectories()
{
    std::vector<std::string> folders;
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest(path);
        while (true) {
            const auto colon = rest.find(':');
            if (const auto entry = rest.substr(0, colon); !entry.empty())
                folders.emplace_back(entry);
            // The last entry has no colon after it and was added just above, so the loop may end
            // here.
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const char* fixed : {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin"})
        folders.emplace_back(fixed);
    std::vector<std::string> unique;
    std::vector<std::string> seen;
    // Standardized forms serve only for comparison; the first spelling of a folder is what the
    // caller gets.
    for (auto& folder : folders) {
        auto key = standardized(folder);
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            continue;
        seen.push_back(std::move(key));
        unique.push_back(std::move(folder));
    }
    return unique;
}

std::optional<std::string> find(std::string_view name)
{
    // A slash would let the name lead out of the folder being searched.
    if (name.empty() || name.find('/') != std::string_view::npos)
        return std::nullopt;
    for (const auto& folder : searchDirectories()) {
        const auto candidate = (std::filesystem::path(folder) / name).string();
        struct stat st {};
        // stat follows links, so a link to an executable counts. The regular-file test is needed
        // because a folder can pass X_OK too.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

} // namespace corvane::ZModemLocalTool
