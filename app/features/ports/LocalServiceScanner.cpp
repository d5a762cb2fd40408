#include "app/features/ports/LocalServiceScanner.h"

#include "app/model/L10n.h"
#include "runtime-core/text/UnicodeText.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>
#include <thread>
#include <unordered_map>

extern char** environ;

namespace corvane {

namespace {

bool readSmallFile(const std::string& path, std::string& out)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    out.clear();
    char buffer[65536];
    for (;;) {
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return n == 0;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> readLink(const std::string& path)
{
    std::array<char, 4096> buffer{};
    const auto n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size())
        return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

bool isExecutable(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> firstExecutable(const std::vector<std::string>& paths)
{
    for (const auto& path : paths)
        if (isExecutable(path))
            return path;
    return std::nullopt;
}

struct ToolResult {
    int status = 0;
    std::string out;
    std::string err;
};

// Runs the program directly (no shell) with both output pipes read to their end.
ToolResult runTool(const std::string& program, const std::vector<std::string>& arguments)
{
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        const int saved = errno;
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        throw std::system_error(saved, std::generic_category(), "pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> raw;
    for (auto& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t child = 0;
    const int spawnError = ::posix_spawn(&child, program.c_str(), &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawnError != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        throw std::system_error(spawnError, std::generic_category(), "cannot start " + program);
    }
    ToolResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const auto n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return result;
}

std::string utf8OrEmpty(const std::string& bytes) { return text::isValidUtf8(bytes) ? bytes : std::string(); }

// A failure status with no output: the trimmed error text as the error, else an empty list.
bool failedWithoutOutput(const ToolResult& result)
{
    if (result.status == 0 || !result.out.empty())
        return false;
    const std::string message(text::trimmed(utf8OrEmpty(result.err)));
    if (!message.empty())
        throw LocalServiceToolError(result.status, message);
    return true;
}

void addServiceNames(std::vector<LocalListeningPort>& ports)
{
    for (auto& port : ports)
        port.serviceName = lookUpServiceName(port.port, port.protocolName);
}

void addServicesAndDirectories(std::vector<LocalListeningPort>& ports, const std::string& procRoot)
{
    std::set<std::int32_t> pids;
    for (const auto& port : ports)
        pids.insert(port.pid);
    const auto directories = workingDirectories(pids, procRoot);
    for (auto& port : ports) {
        port.serviceName = lookUpServiceName(port.port, port.protocolName);
        if (const auto found = directories.find(port.pid); found != directories.end())
            port.workingDirectory = found->second;
    }
}

std::vector<LocalListeningPort> listWithTools(const LocalServiceScanSources& sources)
{
    if (const auto ss = firstExecutable(sources.ssPaths)) {
        const auto result = runTool(*ss, {"-H", "-t", "-l", "-n", "-p"});
        if (failedWithoutOutput(result))
            return {};
        return parseSsListeners(utf8OrEmpty(result.out));
    }
    if (const auto lsof = firstExecutable(sources.lsofPaths)) {
        const auto result = runTool(*lsof, {"-nP", "-iTCP", "-sTCP:LISTEN", "-F", "pcPn"});
        if (failedWithoutOutput(result))
            return {};
        return parseListeningPorts(utf8OrEmpty(result.out));
    }
    throw LocalServiceScannerError();
}

// The socket inodes among one process's descriptors, when the process is this user's.
std::vector<std::uint64_t> socketInodesOf(int procFd, std::int32_t pid)
{
    std::vector<std::uint64_t> inodes;
    const std::string fdPath = std::to_string(pid) + "/fd";
    const int fdDirFd = ::openat(procFd, fdPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDirFd < 0)
        return inodes; // gone meanwhile, or not ours to read
    struct stat info {};
    if (::fstat(fdDirFd, &info) != 0 || info.st_uid != ::getuid()) {
        ::close(fdDirFd);
        return inodes;
    }
    DIR* fds = ::fdopendir(fdDirFd);
    if (!fds) {
        ::close(fdDirFd);
        return inodes;
    }
    char link[256];
    while (const dirent* fdEntry = ::readdir(fds)) {
        if (fdEntry->d_name[0] == '.')
            continue;
        const auto n = ::readlinkat(fdDirFd, fdEntry->d_name, link, sizeof link - 1);
        if (n < 9 || std::string_view(link, 8) != "socket:[")
            continue;
        std::uint64_t inode = 0;
        if (std::from_chars(link + 8, link + n - 1, inode).ec == std::errc{})
            inodes.push_back(inode);
    }
    ::closedir(fds);
    return inodes;
}

// Runs work(i) for every i below count on a few threads: the /proc walk is one system call
// per descriptor, so it is spread out.
void spread(std::size_t count, const std::function<void(std::size_t worker, std::size_t i)>& work, std::size_t workers)
{
    std::vector<std::thread> threads;
    for (std::size_t w = 1; w < workers; ++w)
        threads.emplace_back([&, w] {
            for (std::size_t i = w; i < count; i += workers)
                work(w, i);
        });
    for (std::size_t i = 0; i < count; i += workers)
        work(0, i);
    for (auto& thread : threads)
        thread.join();
}

} // namespace

LocalServiceScannerError::LocalServiceScannerError()
    : std::runtime_error(L10n::string("task_panel.error_lsof_unavailable"))
{}

std::map<std::int32_t, std::string> workingDirectories(const std::set<std::int32_t>& pids, const std::string& procRoot)
{
    std::map<std::int32_t, std::string> out;
    for (const auto pid : pids)
        if (auto directory = readLink(procRoot + "/" + std::to_string(pid) + "/cwd"); directory && !directory->empty())
            out[pid] = text::repairedUtf8(*directory);
    return out;
}

std::vector<LocalListeningPort> listListeningPorts(const LocalServiceScanSources& sources)
{
    // The socket table is read while the fd tables are walked.
    std::unordered_map<std::uint64_t, ProcListeningSocket> sockets;
    bool readable = false;
    std::thread table([&] {
        std::string content;
        for (const auto& [name, ipv6] : {std::pair{"/net/tcp", false}, std::pair{"/net/tcp6", true}}) {
            if (!readSmallFile(sources.procRoot + name, content))
                continue;
            readable = true;
            for (auto& socket : parseProcNetTcp(content, ipv6))
                sockets.emplace(socket.inode, std::move(socket));
        }
    });

    std::vector<std::int32_t> pids;
    DIR* proc = ::opendir(sources.procRoot.c_str());
    const int openError = errno;
    if (proc) {
        while (const dirent* entry = ::readdir(proc)) {
            std::int32_t pid = 0;
            const std::string_view name(entry->d_name);
            if (std::from_chars(name.data(), name.data() + name.size(), pid).ptr == name.data() + name.size()
                && pid > 0)
                pids.push_back(pid);
        }
    }
    const std::size_t workers = std::min<std::size_t>(
        {8, std::max<std::size_t>(1, std::thread::hardware_concurrency()), std::max<std::size_t>(1, pids.size() / 64)});
    std::vector<std::vector<std::uint64_t>> inodes(pids.size());
    if (proc) {
        spread(
            pids.size(), [&](std::size_t, std::size_t i) { inodes[i] = socketInodesOf(::dirfd(proc), pids[i]); },
            workers);
        ::closedir(proc);
    }
    table.join();

    if (!readable) {
        if (!sources.allowFallback)
            throw LocalServiceScannerError();
        auto ports = listWithTools(sources);
        addServicesAndDirectories(ports, sources.procRoot);
        return ports;
    }
    if (!proc && !sockets.empty())
        throw std::system_error(openError, std::generic_category(), "cannot read " + sources.procRoot);

    // The processes that hold a listening socket, with their name and directory.
    std::vector<std::size_t> holders;
    for (std::size_t i = 0; i < pids.size(); ++i)
        if (std::ranges::any_of(inodes[i], [&](std::uint64_t inode) { return sockets.contains(inode); }))
            holders.push_back(i);
    std::vector<std::vector<LocalListeningPort>> found(workers);
    spread(
        holders.size(),
        [&](std::size_t worker, std::size_t h) {
            const std::size_t i = holders[h];
            const std::string base = sources.procRoot + "/" + std::to_string(pids[i]);
            std::string comm;
            readSmallFile(base + "/comm", comm);
            while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\r'))
                comm.pop_back();
            std::optional<std::string> directory = readLink(base + "/cwd");
            if (directory)
                directory = directory->empty() ? std::nullopt : std::optional(text::repairedUtf8(*directory));
            for (const auto inode : inodes[i])
                if (const auto socket = sockets.find(inode); socket != sockets.end())
                    found[worker].push_back({.pid = pids[i],
                                             .command = text::repairedUtf8(comm),
                                             .endpoint = socket->second.endpoint,
                                             .port = socket->second.port,
                                             .workingDirectory = directory});
        },
        workers);

    std::vector<LocalListeningPort> ports;
    std::set<std::string> taken;
    for (auto& part : found)
        for (auto& record : part)
            if (taken.insert(record.id()).second)
                ports.push_back(std::move(record));
    sortListeningPorts(ports);
    addServiceNames(ports);
    return ports;
}

std::shared_ptr<LocalServiceScanner> LocalServiceScanner::make(MainQueue& main, Lister lister)
{
    return std::shared_ptr<LocalServiceScanner>(new LocalServiceScanner(main, std::move(lister)));
}

LocalServiceScanner::LocalServiceScanner(MainQueue& main, Lister lister) : main_(main), lister_(std::move(lister))
{
    if (!lister_)
        lister_ = [] { return listListeningPorts(); };
}

void LocalServiceScanner::refresh()
{
    if (isScanning_)
        return;
    isScanning_ = true;
    errorMessage_.clear();
    changed.notify();
    // The running scan holds the scanner, so its outcome is always published; the last
    // reference moves into the main-thread step, so the scanner is released there.
    std::thread([self = shared_from_this()]() mutable {
        std::vector<LocalListeningPort> ports;
        std::optional<std::string> failure;
        try {
            ports = self->lister_();
        } catch (const LocalServiceScannerError&) {
            failure = L10n::string("task_panel.error_lsof_unavailable");
        } catch (const std::exception& error) {
            failure = error.what();
        }
        auto& main = self->main_;
        main.post([self = std::move(self), ports = std::move(ports), failure = std::move(failure)]() mutable {
            if (failure)
                self->fail(std::move(*failure));
            else
                self->finish(std::move(ports));
        });
    }).detach();
}

void LocalServiceScanner::finish(std::vector<LocalListeningPort> ports)
{
    ports_ = std::move(ports);
    updatedAt_ = Date::now();
    isScanning_ = false;
    changed.notify();
}

void LocalServiceScanner::fail(std::string message)
{
    errorMessage_ = std::move(message);
    isScanning_ = false;
    changed.notify();
}

} // namespace corvane
