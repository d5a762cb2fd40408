/*
 * Binds a loopback socket, then runs a poll loop on one thread that accepts connections, gathers
 * bytes until a request is whole, records it and sends what the handler returns. The test's thread
 * shares the recorded requests and two flags with that loop under one mutex. It sets a flag first
 * and then writes to a pipe, which ends the poll so that the flag is seen. An answered connection
 * is closed, unless the answer is silent or still has parts held back for release().
 */
#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests, over real sockets, served by a thread of its
// own so that it answers whatever loop the test runs. Each request is read whole (its body by
// Content-Length), recorded, and answered as the test's handler says.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace corvane::testing {

// One request as tryAnswer() took it apart. Tests get copies of it from requests(), and the
// handler reads it while it answers.
struct RecordedRequest {
    std::string method;
    std::string target;                         // path and query as sent
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;

    // Without a '?', find() gives npos and substr() takes the whole target.
    [[nodiscard]] std::string path() const { return target.substr(0, target.find('?')); }
    [[nodiscard]] std::string query() const
    {
        // "/a?b=1" gives "b=1"; a target without a '?' and one that ends in it both give the empty
        // text.
        const auto mark = target.find('?');
        return mark == std::string::npos ? std::string() : target.substr(mark + 1);
    }
    // The name must be given in lower case, since the keys are stored that way and compared
    // exactly.
    [[nodiscard]] bool hasHeader(const std::string& name) const { return headers.contains(name); }
    [[nodiscard]] std::string header(const std::string& name) const
    {
        // A missing header and an empty one both read as the empty text; hasHeader() tells them
        // apart.
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

// The handler is called from the server's thread, so whatever it captures must outlive the server
// and be guarded if the test uses it meanwhile.
class HttpTestServer {
public:
    // Head and parts go out byte for byte. No Content-Length or chunk framing is added, so an
    // answer that needs them has to carry them itself.
    struct Answer {
        std::string head{}; // the status line and headers with the empty line that ends them
        // Sent one after another; with `holdAfterFirst` the rest waits for release().
        std::vector<std::string> parts{};
        // Counts only when there is more than one part: after a single part nothing is left to
        // hold and the connection closes.
        bool holdAfterFirst = false;
        // Accept the request and never answer.
        bool silent = false;
    };
    // Runs on the server's thread.
    using Handler = std::function<Answer(const RecordedRequest&)>;

    explicit HttpTestServer(Handler handler, std::uint16_t port = 0) : handler_(std::move(handler))
    {
        // A fixed port may be held for a moment by another test process run beside this one.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(port == 0 ? 0 : 30);
        // For port 0 the deadline has passed when it is first compared, so one attempt is made. A
        // fixed port is tried every 20 ms for up to 30 seconds.
        while (!listen(port) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // After a failure here no thread is started, and listening() stays false for the test to
        // check.
        if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0)
            return;
        // Started in the constructor's body, when the members declared after thread_ that serve()
        // uses already exist.
        thread_ = std::thread([this] { serve(); });
    }

    ~HttpTestServer()
    {
        if (thread_.joinable()) {
            {
                std::lock_guard guard(lock_);
                stopping_ = true;
            }
            // The flag alone would not end a poll that waits without a time limit; without this
            // byte join() could hang.
            wake();
            thread_.join();
        }
        // The thread has been joined or never ran, so its client list may be used from here.
        for (const auto& client : clients_)
            ::close(client.fd);
        // Descriptors that were never opened are still -1 and are skipped.
        for (const int fd : {listener_, wake_[0], wake_[1]})
            if (fd >= 0)
                ::close(fd);
    }

    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    [[nodiscard]] bool listening() const { return thread_.joinable(); }
    [[nodiscard]] std::uint16_t port() const { return port_; }
    [[nodiscard]] std::vector<RecordedRequest> requests() const
    {
        // A copy is handed out under the lock, because the server's thread may be appending to the
        // list.
        std::lock_guard guard(lock_);
        return requests_;
    }
    // Sends what the held answers kept back, and ends them.
    void release()
    {
        {
            std::lock_guard guard(lock_);
            // The flag is used up by one round of the loop. A release that comes before an answer
            // is held does not let that later answer go.
            releasing_ = true;
        }
        wake();
    }

private:
    struct Client {
        int fd = -1;
        std::string buffer{};
        std::vector<std::string> held{};
        bool holding = false;
    };

    bool listen(std::uint16_t port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        // Lets a fixed port be bound again while connections of an earlier server on it are still
        // in TIME_WAIT.
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // With port 0 the system picks a free port at bind(); getsockname() writes it back into
        // the address, where port_ is read from.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(fd);
            return false;
        }
        // Stored only once all the calls have succeeded, so a listener_ of -1 means that no
        // attempt did.
        listener_ = fd;
        port_ = ntohs(address.sin_port);
        return true;
    }

    void wake() const
    {
        // The value has no meaning; that the pipe is readable is the whole message.
        const char byte = 1;
        (void)!::write(wake_[1], &byte, 1);
    }

    // send() may take fewer bytes than it was given, so the rest is sent until none is left.
    // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a SIGPIPE
    // that would end the test program.
    static bool sendAll(int fd, const std::string& bytes)
    {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    void serve()
    {
        for (;;) {
            // The list is built anew each round: entry 0 is the pipe, entry 1 the listener, and
            // clients start at 2, where the loop below begins.
            std::vector<pollfd> polled{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (const auto& client : clients_)
                polled.push_back({client.fd, POLLIN, 0});
            if (::poll(polled.data(), polled.size(), -1) < 0)
                continue;
            // Drained before the flags are read: a wake written after the read below is still
            // in the pipe for the next poll, and one drained here has its flag already set.
            if (polled[0].revents) {
                char drained[64];
                (void)!::read(wake_[0], drained, sizeof drained);
            }
            bool releasing = false;
            {
                std::lock_guard guard(lock_);
                if (stopping_)
                    return;
                // Taken and cleared in one step under the lock; the sending itself is done after
                // the lock is given back.
                releasing = std::exchange(releasing_, false);
            }
            if (releasing)
                releaseHeld();
            // A client accepted here is not in this round's poll list, so it is first read in the
            // next round.
            if (polled[1].revents & POLLIN)
                if (const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC); fd >= 0)
                    clients_.push_back({fd});
            for (std::size_t i = 2; i < polled.size(); ++i)
                if (polled[i].revents)
                    readFrom(polled[i].fd);
            // Closing a client only sets its descriptor to -1. Removing it here, after the loops,
            // keeps the references and iterators used in them valid.
            clients_.erase(
                std::remove_if(clients_.begin(), clients_.end(), [](const Client& client) { return client.fd < 0; }),
                clients_.end());
        }
    }

    // A failed send drops the remaining parts of that client only; the others still get theirs.
    void releaseHeld()
    {
        for (auto& client : clients_) {
            if (!client.holding)
                continue;
            for (const auto& part : client.held)
                if (!sendAll(client.fd, part))
                    break;
            closeClient(client);
        }
    }

    static void closeClient(Client& client)
    {
        ::shutdown(client.fd, SHUT_WR);
        ::close(client.fd);
        // Marks the client for removal at the end of the round in serve().
        client.fd = -1;
    }

    void readFrom(int fd)
    {
        const auto client = std::find_if(clients_.begin(), clients_.end(),
                                         [fd](const Client& c) { return c.fd == fd; });
        if (client == clients_.end())
            return;
        char chunk[65536];
        const auto n = ::recv(fd, chunk, sizeof chunk, 0);
        // 0 means the peer has closed, below 0 that reading failed. Clients left open by a silent
        // or held answer go this way too when the peer gives up.
        if (n <= 0) {
            ::close(fd);
            client->fd = -1;
            return;
        }
        client->buffer.append(chunk, static_cast<std::size_t>(n));
        tryAnswer(*client);
    }

    // Runs after each chunk and parses from the start of the buffer again, leaving it untouched
    // until the request is whole.
    void tryAnswer(Client& client)
    {
        std::string& buffer = client.buffer;
        const auto headerEnd = buffer.find("\r\n\r\n");
        if (headerEnd == std::string::npos)
            return;
        RecordedRequest request;
        std::size_t length = 0;
        std::size_t lineStart = 0;
        bool first = true;
        // headerEnd is where the last header line ends, so each search finds a line end at or
        // before it, and the step of 2 past the last one ends the loop.
        while (lineStart < headerEnd) {
            const auto lineEnd = buffer.find("\r\n", lineStart);
            const std::string line = buffer.substr(lineStart, lineEnd - lineStart);
            lineStart = lineEnd + 2;
            if (first) {
                first = false;
                // "GET /a?b=1 HTTP/1.1" has its spaces at 3 and 10, so the target is the 6
                // characters from 4 on: "/a?b=1".
                const auto a = line.find(' ');
                const auto b = line.find(' ', a + 1);
                request.method = line.substr(0, a);
                request.target = line.substr(a + 1, b - a - 1);
                continue;
            }
            const auto colon = line.find(':');
            std::string name = line.substr(0, colon);
            for (auto& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.erase(0, 1);
            // A header sent twice keeps its last value.
            request.headers[name] = value;
            if (name == "content-length")
                length = std::stoul(value);
        }
        // The 4 is the length of the empty line's "\r\n\r\n". With headerEnd at 40 and a length of
        // 10, nothing is answered before 54 bytes are there. Without a Content-Length the body
        // counts as empty.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.substr(headerEnd + 4, length);
        buffer.clear();
        {
            // Recorded before the handler runs, so a test that has its answer also finds the
            // request. The lock is released by then, which lets the handler call requests() or
            // release() without a deadlock.
            std::lock_guard guard(lock_);
            requests_.push_back(request);
        }
        const Answer answer = handler_(request);
        if (answer.silent)
            return;
        if (!sendAll(client.fd, answer.head)) {
            closeClient(client);
            return;
        }
        std::size_t sent = 0;
        for (const auto& part : answer.parts) {
            if (!sendAll(client.fd, part))
                break;
            ++sent;
            if (answer.holdAfterFirst)
                break;
        }
        // Of the parts "a", "b" and "c", "a" has been sent and "b" and "c" are kept for
        // releaseHeld().
        if (answer.holdAfterFirst && sent < answer.parts.size()) {
            client.held.assign(answer.parts.begin() + static_cast<std::ptrdiff_t>(sent), answer.parts.end());
            client.holding = true;
            return;
        }
        // The close also marks the end of a body whose head gives no length.
        closeClient(client);
    }

    Handler handler_;
    int listener_ = -1;
    // The read end, polled by the server's thread, and the write end used by wake().
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::vector<Client> clients_; // the server's thread only
    // Guards requests_ and the two flags; mutable so that the const requests() can take it.
    mutable std::mutex lock_;
    std::vector<RecordedRequest> requests_;
    bool stopping_ = false;
    bool releasing_ = false;
};

} // namespace corvane::testing
