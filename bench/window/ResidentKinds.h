#pragma once

// Where a program's resident pages are, by kind, read from /proc/PID/smaps: its own program
// file, the Qt libraries, GL and Mesa, ICU, other libraries, font files and font caches, images
// shared with the X server, and the anonymous memory (the malloc heap and arenas, the threads'
// stacks and any other private mapping). Beside each kind's resident size its proportional
// share (PSS), which divides a page between the processes that map it.

#include <sys/types.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::bench {

struct ResidentShare {
    std::int64_t rss = 0; // bytes
    std::int64_t pss = 0;
};

inline std::string residentKindOf(std::string_view path, std::string_view program)
{
    const auto has = [&](std::string_view part) { return path.find(part) != std::string_view::npos; };
    const std::string_view file = path.substr(path.rfind('/') + 1);
    if (path.empty() || path.starts_with("[heap]") || path.starts_with("[anon") || path.starts_with("[stack"))
        return "anonymous";
    if (path.starts_with("/memfd:") || path.starts_with("/SYSV") || path.starts_with("/dev/shm/"))
        return "x_shared_images";
    if (path.starts_with("/dev/dri"))
        return "gl_mesa";
    if (!program.empty() && path == program)
        return "program";
    if (file.starts_with("libQt6"))
        return "qt";
    if (file.starts_with("libGL") || file.starts_with("libEGL") || file.starts_with("libOpenGL")
        || file.starts_with("libgallium") || file.starts_with("libLLVM") || file.starts_with("libglapi")
        || file.starts_with("libgbm") || has("_dri.so") || has("/dri/"))
        return "gl_mesa";
    if (file.starts_with("libicu"))
        return "icu";
    if (has("/fonts/") || has("fontconfig") || file.ends_with(".ttf") || file.ends_with(".otf")
        || file.ends_with(".pcf.gz"))
        return "fonts";
    if (has(".so"))
        return "other_libraries";
    if (path.starts_with("["))
        return "kernel";
    return "other_files";
}

// The kinds of every process in `pids`, added up.
inline std::map<std::string, ResidentShare> residentKinds(const std::vector<pid_t>& pids)
{
    std::map<std::string, ResidentShare> kinds;
    for (const pid_t pid : pids) {
        const std::string proc = "/proc/" + std::to_string(pid);
        std::error_code error;
        const std::string program = std::filesystem::read_symlink(proc + "/exe", error).string();
        std::ifstream smaps(proc + "/smaps");
        std::string line;
        std::string kind;
        while (std::getline(smaps, line)) {
            // A mapping's first line: range, permissions, offset, device, inode, path.
            if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0]))
                && line.find('-') < line.find(' ')) {
                std::istringstream fields(line);
                std::string range, permissions, offset, device, inode, path;
                fields >> range >> permissions >> offset >> device >> inode;
                std::getline(fields >> std::ws, path);
                if (const auto deleted = path.find(" (deleted)"); deleted != std::string::npos)
                    path.erase(deleted);
                kind = residentKindOf(path, program);
                continue;
            }
            const bool rss = line.starts_with("Rss:");
            if (rss || line.starts_with("Pss:")) {
                const std::int64_t bytes = std::atoll(line.c_str() + 4) * 1024;
                (rss ? kinds[kind].rss : kinds[kind].pss) += bytes;
            }
        }
    }
    return kinds;
}

} // namespace corvane::bench
