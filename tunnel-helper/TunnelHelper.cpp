#include "tunnel-helper/TunnelHelper.h"

#include "tunnel-helper/TcpDial.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace corvane::tunnel {

namespace {

const std::string kQueueLimitMessage = "channel closed: more than " + std::to_string(kChannelQueueLimit)
                                       + " bytes waiting for the target";

} // namespace

TunnelHelper::TunnelHelper(Arguments target, int output)
    : host_(std::move(target.host)), port_(target.port), token_(std::move(target.token)), output_(output)
{}

std::optional<std::string> TunnelHelper::run(int input)
{
    std::string error;
    if (!emit("ready", std::nullopt, {}, &error))
        return "emit ready frame: " + error;

    FrameReader reader(input);
    Frame frame;
    for (;;) {
        const auto status = reader.next(frame, error);
        if (status == FrameReader::Status::end)
            break;
        if (status == FrameReader::Status::failed)
            return "decode input frame: " + error;
        if (frame.version != 1 || frame.token != token_)
            continue;
        if (frame.type == "shutdown")
            break;
        handle(frame);
    }

    stopping_ = true;
    closeAll();
    if (!waitForTasks(std::chrono::steady_clock::now() + kDrainTimeout)) {
        // A target that does not read keeps its writer; what it has not taken by now is dropped.
        std::vector<Connection> writing;
        {
            const std::lock_guard lock(clientsMu_);
            writing.assign(writing_.begin(), writing_.end());
        }
        for (const auto& connection : writing)
            connection->abort();
        waitForTasks(std::nullopt);
    }
    if (!emit("stopped", std::nullopt, {}, &error))
        return "emit stopped frame: " + error;
    return std::nullopt;
}

void TunnelHelper::handle(const Frame& frame)
{
    if (frame.type == "open" && frame.channel) {
        {
            const std::lock_guard lock(clientsMu_);
            overflowed_.erase(*frame.channel);
        }
        open(*frame.channel);
    } else if (frame.type == "data" && frame.channel) {
        write(*frame.channel, frame.data);
    } else if (frame.type == "close" && frame.channel) {
        close(*frame.channel, false, Ending::drain);
    } else if (frame.type == "ping") {
        emit("pong");
    }
}

void TunnelHelper::open(Channel channel)
{
    if (stopping_)
        return;
    if (!startTask([this, channel] { runChannel(channel); }))
        emit("open_failed", channel);
}

void TunnelHelper::runChannel(Channel channel)
{
    std::string error;
    const int fd = dialTcp(host_, port_, kDialTimeout, error);
    if (fd < 0) {
        bool closed = false;
        {
            const std::lock_guard lock(clientsMu_);
            closed = overflowed_.contains(channel); // already closed with a message
        }
        if (!closed)
            emit("open_failed", channel);
        return;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const auto connection = std::make_shared<TargetConnection>(fd);

    const bool stored = store(channel, connection);
    if (stopping_ || !stored) {
        connection->abort();
        if (stored) // stored after closeAll took the others
            close(channel, false, Ending::abort, connection.get());
        return;
    }
    if (!emit("opened", channel)) {
        close(channel, false, Ending::abort, connection.get());
        return;
    }
    startWriter(channel, connection);
    pumpRemote(channel, connection);
}

bool TunnelHelper::store(Channel channel, const Connection& connection)
{
    const std::lock_guard lock(clientsMu_);
    // A channel closed for its queue limit while dialling stays closed.
    if (clients_.contains(channel) || overflowed_.contains(channel))
        return false;
    if (const auto queued = pendingWrites_.find(channel); queued != pendingWrites_.end()) {
        connection->adopt(std::move(queued->second));
        pendingWrites_.erase(queued);
    }
    clients_.emplace(channel, connection);
    return true;
}

void TunnelHelper::startWriter(Channel channel, const Connection& connection)
{
    {
        const std::lock_guard lock(clientsMu_);
        writing_.insert(connection);
    }
    const bool started = startTask([this, channel, connection] {
        const bool ok = connection->writeQueued();
        {
            const std::lock_guard lock(clientsMu_);
            writing_.erase(connection);
        }
        if (!ok)
            close(channel, true, Ending::abort, connection.get());
    });
    if (!started) {
        {
            const std::lock_guard lock(clientsMu_);
            writing_.erase(connection);
        }
        close(channel, true, Ending::abort, connection.get());
    }
}

void TunnelHelper::pumpRemote(Channel channel, const Connection& connection)
{
    std::vector<char> buffer(kReadSize);
    std::string line;
    line.reserve(kReadSize / 3 * 4 + token_.size() + 80);
    for (;;) {
        const ssize_t n = ::recv(connection->fd(), buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        line.clear();
        appendDataFrame(line, token_, channel, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        if (!emitLine(line))
            break;
    }
    close(channel, true, Ending::drain, connection.get());
}

void TunnelHelper::write(Channel channel, std::string_view text)
{
    auto bytes = decodePayload(text);
    if (!bytes) {
        close(channel, true, Ending::drain);
        return;
    }
    if (bytes->empty())
        return;
    Connection connection;
    {
        const std::lock_guard lock(clientsMu_);
        if (overflowed_.contains(channel))
            return; // already sent on their way before the application saw the channel's "close"
        if (const auto client = clients_.find(channel); client != clients_.end()) {
            connection = client->second;
        } else {
            if (pendingWrites_[channel].push(std::move(*bytes)))
                return;
            pendingWrites_.erase(channel);
            overflowed_.insert(channel);
        }
    }
    if (connection) {
        // Only this loop writes to a channel, so its bytes keep their order outside the lock too.
        const auto result = connection->write(std::move(*bytes));
        if (result == TargetConnection::Write::done)
            return;
        if (result == TargetConnection::Write::failed) {
            close(channel, true, Ending::abort, connection.get());
            return;
        }
        {
            const std::lock_guard lock(clientsMu_);
            const auto client = clients_.find(channel);
            if (client == clients_.end() || client->second != connection)
                return; // closed meanwhile
            clients_.erase(client);
            overflowed_.insert(channel);
        }
        connection->abort();
    }
    if (!stopping_)
        emit("close", channel, kQueueLimitMessage);
}

void TunnelHelper::close(Channel channel, bool notify, Ending ending, const TargetConnection* only)
{
    Connection taken;
    {
        const std::lock_guard lock(clientsMu_);
        const auto client = clients_.find(channel);
        if (only != nullptr) {
            if (client == clients_.end() || client->second.get() != only)
                return;
        } else {
            pendingWrites_.erase(channel);
        }
        if (client == clients_.end())
            return;
        taken = std::move(client->second);
        clients_.erase(client);
    }
    if (ending == Ending::drain)
        taken->finish();
    else
        taken->abort();
    if (notify && !stopping_)
        emit("close", channel);
}

std::vector<TunnelHelper::Connection> TunnelHelper::closeAll()
{
    std::unordered_map<Channel, Connection> taken;
    {
        const std::lock_guard lock(clientsMu_);
        taken.swap(clients_);
    }
    std::vector<Connection> closed;
    closed.reserve(taken.size());
    for (auto& [channel, connection] : taken) {
        connection->finish();
        closed.push_back(std::move(connection));
    }
    return closed;
}

bool TunnelHelper::emit(std::string_view type, std::optional<Channel> channel, std::string message, std::string* error)
{
    Frame frame;
    frame.version = 1;
    frame.token = token_;
    frame.type = type;
    frame.channel = channel;
    frame.message = std::move(message);
    return emitLine(encodeFrame(frame), error);
}

bool TunnelHelper::emitLine(std::string_view line, std::string* error)
{
    const std::lock_guard lock(writeMu_);
    while (!line.empty()) {
        const ssize_t n = ::write(output_, line.data(), line.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (error != nullptr)
                *error = std::string("write standard output: ") + std::strerror(n < 0 ? errno : EIO);
            return false;
        }
        line.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool TunnelHelper::startTask(std::function<void()> body)
{
    {
        const std::lock_guard lock(tasksMu_);
        ++tasks_;
    }
    try {
        std::thread([this, body = std::move(body)]() mutable {
            {
                auto task = std::move(body); // its captures go before the count does
                task();
            }
            taskEnded();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        taskEnded();
        return false;
    }
}

void TunnelHelper::taskEnded()
{
    const std::lock_guard lock(tasksMu_);
    if (--tasks_ == 0)
        tasksDone_.notify_all();
}

bool TunnelHelper::waitForTasks(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    std::unique_lock lock(tasksMu_);
    if (!deadline) {
        tasksDone_.wait(lock, [&] { return tasks_ == 0; });
        return true;
    }
    return tasksDone_.wait_until(lock, *deadline, [&] { return tasks_ == 0; });
}

} // namespace corvane::tunnel
