#include "bounded_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "text.h"

namespace vexa::cli::serve {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A chunk's size line is a hex number and perhaps an extension; nothing a
// client needs comes near this.
constexpr std::size_t kMaxChunkLine = 1024;
// What one read takes from a connection.
constexpr std::size_t kReadBytes = 16 * 1024;
// After a refusal the connection is read a little longer and dropped, so
// that the client, still sending, gets to read the answer rather than a
// reset; a client that keeps sending is cut off at these.
constexpr std::size_t kDrainBytes = 1024 * 1024;
constexpr milliseconds kDrainTime{1000};
// Connections the system completes before the server takes them.
constexpr int kAcceptQueue = 128;
// The longest the waiting thread sleeps without looking at the clock.
constexpr milliseconds kMaxPollWait{1000};

const char* Reason(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 415:
            return "Unsupported Media Type";
        case 431:
            return "Request Header Fields Too Large";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
    }
    return "Error";
}

void CloseSocket(int fd) {
    shutdown(fd, SHUT_RDWR);
    close(fd);
}

// A short answer sent by the waiting thread, which never blocks on a
// client: what does not fit the socket's buffer at once is not sent.
void SendRefusal(int fd, int status, const std::string& message) {
    const std::string body = "{\"error\":\"" + message + "\"}";
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
                               "\r\nContent-Type: application/json; charset=utf-8"
                               "\r\nContent-Length: " +
                               std::to_string(body.size()) +
                               "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + body;
    [[maybe_unused]] const ssize_t sent =
        send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// How far one connection's request has been looked at, so that each read
// costs only what it adds.
struct Progress {
    std::size_t searched = 0;  // no end of the head starts before this
    std::size_t head = 0;      // the head's length with its blank line; 0 until whole
    enum class Body { kNone, kLength, kChunks } body = Body::kNone;
    std::uint64_t length = 0;   // kLength: the declared length
    std::size_t chunkAt = 0;    // kChunks: where the next size line starts
    std::uint64_t chunked = 0;  // kChunks: the body's bytes so far
    bool lastChunk = false;     // kChunks: only the closing blank line is left
};

struct Verdict {
    enum class Kind { kMore, kWhole, kRefuse } kind = Kind::kMore;
    std::size_t length = 0;  // kWhole: the request's bytes
    int status = 0;          // kRefuse
    std::string message;
};

Verdict More() { return {}; }
Verdict Whole(std::size_t length) { return {Verdict::Kind::kWhole, length, 0, ""}; }
Verdict Refuse(int status, std::string message) {
    return {Verdict::Kind::kRefuse, 0, status, std::move(message)};
}

// The head's fields that say where the body ends, as the library reads
// them: names compared without case, Content-Length in decimal, and
// chunks the only transfer coding; a body must come unpacked.
Verdict ReadFraming(std::string_view head, const ServerLimits& limits, Progress& progress) {
    std::size_t at = head.find("\r\n") + 2;  // past the request line
    bool haveLength = false;
    while (at < head.size()) {
        const std::size_t end = head.find("\r\n", at);
        const std::string_view line = head.substr(at, end - at);
        at = end + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = Trim(line.substr(colon + 1));
        if (EqualsIgnoreCase(name, "Content-Length")) {
            if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos)
                return Refuse(400, "the request's Content-Length is not a number");
            // Any length of more digits is far past the limit anyway.
            constexpr std::size_t kMaxDigits = 19;
            const std::uint64_t length =
                value.size() > kMaxDigits ? UINT64_MAX : std::stoull(std::string(value));
            if (haveLength && length != progress.length)
                return Refuse(400, "the request gives two different lengths");
            haveLength = true;
            progress.length = length;
        } else if (EqualsIgnoreCase(name, "Transfer-Encoding")) {
            if (!EqualsIgnoreCase(value, "chunked"))
                return Refuse(501, "the request body may come in chunks, in no other coding");
            progress.body = Progress::Body::kChunks;
        } else if (EqualsIgnoreCase(name, "Content-Encoding") &&
                   !EqualsIgnoreCase(value, "identity")) {
            // The library would unpack it, and a few kilobytes may unpack
            // to gigabytes past every limit here.
            return Refuse(415, "the request body may not be compressed");
        }
    }
    if (haveLength && progress.body == Progress::Body::kChunks)
        return Refuse(400, "the request gives both a length and chunks");
    if (haveLength) {
        if (progress.length > limits.bodyBytes) return Refuse(413, "the request body is too large");
        progress.body = Progress::Body::kLength;
    }
    return More();
}

// Walks the chunks that have arrived; the body's size is counted as it
// comes, so that an endless body is cut off at the limit.
Verdict WalkChunks(const std::string& bytes, const ServerLimits& limits, Progress& progress) {
    while (!progress.lastChunk) {
        const std::size_t lineEnd = bytes.find("\r\n", progress.chunkAt);
        if (lineEnd == std::string::npos) {
            if (bytes.size() - progress.chunkAt > kMaxChunkLine)
                return Refuse(400, "a chunk of the request body is malformed");
            return More();
        }
        const std::string_view line(bytes.data() + progress.chunkAt, lineEnd - progress.chunkAt);
        const std::string_view digits = line.substr(0, line.find_first_of("; \t"));
        constexpr std::size_t kMaxHexDigits = 15;  // sums of such sizes fit 64 bits
        if (digits.empty() || digits.size() > kMaxHexDigits ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
            return digits.size() > kMaxHexDigits
                       ? Refuse(413, "the request body is too large")
                       : Refuse(400, "a chunk of the request body is malformed");
        }
        const std::uint64_t size = std::stoull(std::string(digits), nullptr, 16);
        progress.chunked += size;
        if (progress.chunked > limits.bodyBytes)
            return Refuse(413, "the request body is too large");
        const std::size_t data = lineEnd + 2;
        if (size == 0) {
            progress.chunkAt = data;
            progress.lastChunk = true;
            break;
        }
        if (bytes.size() < data + size + 2) return More();
        if (bytes.compare(data + size, 2, "\r\n") != 0)
            return Refuse(400, "a chunk of the request body is malformed");
        progress.chunkAt = data + size + 2;
    }
    if (bytes.size() < progress.chunkAt + 2) return More();
    // The library takes no trailer fields after the last chunk.
    if (bytes.compare(progress.chunkAt, 2, "\r\n") != 0)
        return Refuse(400, "fields after a chunked request body are not accepted");
    return Whole(progress.chunkAt + 2);
}

// Whether `bytes` start with a whole request within the limits.
Verdict Examine(const std::string& bytes, const ServerLimits& limits, Progress& progress) {
    if (progress.head == 0) {
        const std::size_t from = progress.searched < 3 ? 0 : progress.searched - 3;
        const std::size_t end = bytes.find("\r\n\r\n", from);
        if (end == std::string::npos) {
            progress.searched = bytes.size();
            if (bytes.size() > limits.headBytes)
                return Refuse(431, "the request's header block is too large");
            return More();
        }
        if (end + 4 > limits.headBytes)
            return Refuse(431, "the request's header block is too large");
        progress.head = end + 4;
        const Verdict framing =
            ReadFraming(std::string_view(bytes).substr(0, end + 2), limits, progress);
        if (framing.kind == Verdict::Kind::kRefuse) return framing;
        progress.chunkAt = progress.head;
    }
    switch (progress.body) {
        case Progress::Body::kNone:
            return Whole(progress.head);
        case Progress::Body::kLength:
            if (bytes.size() - progress.head < progress.length) return More();
            return Whole(progress.head + std::size_t(progress.length));
        case Progress::Body::kChunks:
            break;
    }
    // Size lines and extensions count too, so that tiny chunks cannot
    // stretch a body past what it would take in one piece.
    const Verdict chunks = WalkChunks(bytes, limits, progress);
    if (chunks.kind == Verdict::Kind::kMore &&
        bytes.size() > progress.head + 2 * limits.bodyBytes + kMaxChunkLine) {
        return Refuse(413, "the request body is too large");
    }
    return chunks;
}

// One connection, while its next request arrives.
struct Connection {
    int fd = -1;
    std::string bytes;  // read and not yet answered
    Progress progress;
    Clock::time_point idleSince;     // when it last had no request under way
    Clock::time_point requestStart;  // the first byte of the request under way
    bool draining = false;           // refused; read and dropped until closed
    Clock::time_point drainUntil;
    std::size_t drained = 0;

    Clock::time_point Deadline(const ServerLimits& limits) const {
        if (draining) return drainUntil;
        return bytes.empty() ? idleSince + limits.idle : requestStart + limits.request;
    }
    // When it began to wait: the longest-waiting is the first let go.
    Clock::time_point WaitingSince() const { return bytes.empty() ? idleSince : requestStart; }
};

// The complete request a worker answers, read from memory; the answer goes
// to the client's socket, within the answer's time.
class RequestStream : public httplib::Stream {
public:
    RequestStream(int fd, std::string_view request, const ServerLimits& limits)
        : fd_(fd),
          request_(request),
          answerBy_(Clock::now() + limits.answer),
          stall_(limits.stall) {}

    bool failed() const { return failed_; }

    bool is_readable() const override { return true; }
    bool is_writable() const override { return !failed_; }

    ssize_t read(char* ptr, size_t size) override {
        const std::size_t n = std::min(size, request_.size() - read_);
        std::memcpy(ptr, request_.data() + read_, n);
        read_ += n;
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        std::size_t sent = 0;
        while (!failed_ && sent < size) {
            const ssize_t n = send(fd_, ptr + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += std::size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                failed_ = true;
                break;
            }
            const auto left = std::chrono::duration_cast<milliseconds>(answerBy_ - Clock::now());
            const milliseconds wait = std::min(left, stall_);
            pollfd ready{fd_, POLLOUT, 0};
            if (wait.count() <= 0 || poll(&ready, 1, int(wait.count())) <= 0 ||
                (ready.revents & (POLLERR | POLLHUP)) != 0) {
                failed_ = true;
            }
        }
        return failed_ ? -1 : ssize_t(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            Describe(address, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            Describe(address, ip, port);
    }
    socket_t socket() const override { return fd_; }

private:
    static void Describe(const sockaddr_storage& address, std::string& ip, int& port) {
        char text[INET6_ADDRSTRLEN] = {};
        if (address.ss_family == AF_INET) {
            sockaddr_in v4;
            std::memcpy(&v4, &address, sizeof v4);
            inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
            port = ntohs(v4.sin_port);
        } else if (address.ss_family == AF_INET6) {
            sockaddr_in6 v6;
            std::memcpy(&v6, &address, sizeof v6);
            inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
            port = ntohs(v6.sin6_port);
        }
        ip = text;
    }

    const int fd_;
    const std::string_view request_;
    std::size_t read_ = 0;
    const Clock::time_point answerBy_;
    const milliseconds stall_;
    bool failed_ = false;
};

}  // namespace

// One thread waits for the requests of every open connection; workers
// answer the complete ones, and give the connection back if it stays open.
class BoundedServer::Room {
public:
    using AnswerFn = std::function<bool(httplib::Stream&, bool closeAfter)>;

    Room(const ServerLimits& limits, AnswerFn answer)
        : limits_(limits), answer_(std::move(answer)) {}
    ~Room() { Shutdown(); }

    void Start() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (started_) return;
        started_ = true;
        int ends[2];
        if (pipe(ends) != 0) throw std::runtime_error("cannot make a pipe for tessel serve");
        for (const int end : ends) fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
        wakeRead_ = ends[0];
        wakeWrite_ = ends[1];
        waiting_ = std::thread([this] { Wait(); });
        for (std::size_t i = 0; i < std::max<std::size_t>(limits_.workers, 1); ++i)
            workers_.emplace_back([this] { Work(); });
    }

    // From the accepting thread: a new connection.
    void Admit(int fd) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        // An answer goes out as its head and then its body, in separate
        // writes. Held back until the head is acknowledged, which a client
        // delays by up to 40 ms, the body of a short answer would add that
        // to every request; so each write is sent at once.
        const int noDelay = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        Connection connection;
        connection.fd = fd;
        connection.idleSince = Clock::now();
        Hand(std::move(connection));
    }

    // Closes the waiting connections and returns once the answers under way
    // are sent.
    void Shutdown() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!started_ || stopping_) return;
            stopping_ = true;
        }
        Wake();
        jobsReady_.notify_all();
        waiting_.join();
        for (auto& worker : workers_) worker.join();
        for (auto& connection : inbox_) CloseSocket(connection.fd);
        inbox_.clear();
        close(wakeRead_);
        close(wakeWrite_);
    }

private:
    struct Job {
        Connection connection;
        std::size_t length = 0;
    };

    void Wake() {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = write(wakeWrite_, &byte, 1);
    }

    // A connection into the waiting thread's care, new or kept open.
    void Hand(Connection connection) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) {
                CloseSocket(connection.fd);
                return;
            }
            inbox_.push_back(std::move(connection));
        }
        Wake();
    }

    void Wait() {
        std::vector<Connection> open;
        std::vector<Connection> arrived;
        std::vector<pollfd> ready;
        std::vector<std::size_t> polled;  // the connection of each entry of `ready` past the first
        char buffer[kReadBytes];
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_) break;
                arrived.swap(inbox_);
            }
            for (auto& connection : arrived) {
                MakeRoom(open);
                open.push_back(std::move(connection));
                // A kept-open connection may hold its next request whole.
                if (!open.back().bytes.empty()) Look(open.back());
            }
            arrived.clear();
            auto wake = Clock::now() + kMaxPollWait;
            ready.assign(1, pollfd{wakeRead_, POLLIN, 0});
            polled.clear();
            for (std::size_t i = 0; i < open.size(); ++i) {
                if (open[i].fd < 0) continue;
                ready.push_back(pollfd{open[i].fd, POLLIN, 0});
                polled.push_back(i);
                wake = std::min(wake, open[i].Deadline(limits_));
            }
            const auto wait = std::chrono::duration_cast<milliseconds>(wake - Clock::now());
            poll(ready.data(), ready.size(), int(std::max<long long>(wait.count() + 1, 0)));
            if (ready[0].revents != 0) {
                while (read(wakeRead_, buffer, sizeof buffer) > 0) {
                }
            }
            for (std::size_t p = 1; p < ready.size(); ++p) {
                if (ready[p].revents != 0) Receive(open[polled[p - 1]], buffer);
            }
            const auto now = Clock::now();
            for (auto& connection : open) {
                if (connection.fd < 0 || now < connection.Deadline(limits_)) continue;
                // A request that takes too long is told so; an idle
                // connection, or one draining, is just closed.
                if (!connection.draining && !connection.bytes.empty())
                    SendRefusal(connection.fd, 408, "the request took too long to arrive");
                CloseSocket(connection.fd);
                connection.fd = -1;
            }
            open.erase(std::remove_if(open.begin(), open.end(),
                                      [](const Connection& c) { return c.fd < 0; }),
                       open.end());
        }
        for (auto& connection : open) {
            if (connection.fd >= 0) CloseSocket(connection.fd);
        }
    }

    // Reads what connection `i` sent and acts on it.
    void Receive(Connection& connection, char* buffer) {
        const ssize_t n = recv(connection.fd, buffer, kReadBytes, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        if (n <= 0) {
            CloseSocket(connection.fd);
            connection.fd = -1;
            return;
        }
        if (connection.draining) {
            connection.drained += std::size_t(n);
            if (connection.drained > kDrainBytes) {
                CloseSocket(connection.fd);
                connection.fd = -1;
            }
            return;
        }
        if (connection.bytes.empty()) connection.requestStart = Clock::now();
        connection.bytes.append(buffer, std::size_t(n));
        Look(connection);
    }

    // Whether `connection` holds a whole request now: if so, it goes to a
    // worker; if it broke a limit, it is refused.
    void Look(Connection& connection) {
        const Verdict verdict = Examine(connection.bytes, limits_, connection.progress);
        if (verdict.kind == Verdict::Kind::kMore) return;
        if (verdict.kind == Verdict::Kind::kRefuse) {
            SendRefusal(connection.fd, verdict.status, verdict.message);
            shutdown(connection.fd, SHUT_WR);
            connection.draining = true;
            connection.drainUntil = Clock::now() + kDrainTime;
            connection.bytes.clear();
            connection.bytes.shrink_to_fit();
            return;
        }
        ++busy_;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(Job{std::move(connection), verdict.length});
        }
        jobsReady_.notify_one();
        connection = Connection{};  // its fd is now the worker's
    }

    // Before another connection joins `open`: past the limit, the one
    // waiting longest for its request is closed.
    void MakeRoom(std::vector<Connection>& open) {
        std::size_t count = busy_;
        for (const auto& connection : open) count += connection.fd >= 0 ? 1 : 0;
        while (count >= limits_.connections) {
            auto oldest = open.end();
            for (auto it = open.begin(); it != open.end(); ++it) {
                if (it->fd < 0) continue;
                if (oldest == open.end() || it->WaitingSince() < oldest->WaitingSince())
                    oldest = it;
            }
            if (oldest == open.end()) return;  // every connection is being answered
            if (!oldest->bytes.empty() && !oldest->draining)
                SendRefusal(oldest->fd, 503, "too many connections; try again");
            CloseSocket(oldest->fd);
            oldest->fd = -1;
            --count;
        }
    }

    void Work() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                jobsReady_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            Connection& connection = job.connection;
            bool keep = false;
            {
                RequestStream stream(connection.fd,
                                     std::string_view(connection.bytes).substr(0, job.length),
                                     limits_);
                bool stopping;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    stopping = stopping_;
                }
                keep = answer_(stream, stopping) && !stream.failed();
            }
            --busy_;
            if (!keep) {
                CloseSocket(connection.fd);
                continue;
            }
            connection.bytes.erase(0, job.length);
            connection.progress = Progress{};
            connection.idleSince = connection.requestStart = Clock::now();
            Hand(std::move(connection));
        }
    }

    const ServerLimits limits_;
    const AnswerFn answer_;
    std::thread waiting_;
    std::vector<std::thread> workers_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;

    std::mutex mutex_;  // guards everything below
    std::condition_variable jobsReady_;
    bool started_ = false;
    bool stopping_ = false;
    std::vector<Connection> inbox_;  // connections new or kept open
    std::deque<Job> jobs_;
    std::atomic<std::size_t> busy_{0};  // connections with a worker, queued or answering
};

namespace {

// Hands each accepted connection to the waiting room at once, in the
// accepting thread, instead of giving it a thread of its own.
class AdmitQueue : public httplib::TaskQueue {
public:
    explicit AdmitQueue(BoundedServer::Room& room) : room_(room) {}
    void enqueue(std::function<void()> admit) override { admit(); }
    void shutdown() override;

private:
    BoundedServer::Room& room_;
};

}  // namespace

void AdmitQueue::shutdown() { room_.Shutdown(); }

BoundedServer::BoundedServer(const ServerLimits& limits)
    : limits_(limits),
      room_(std::make_unique<Room>(limits, [this](httplib::Stream& stream, bool closeAfter) {
          return AnswerOne(stream, closeAfter);
      })) {
    new_task_queue = [this] {
        // The library listens with a queue of five: a burst of connections
        // past that waits a second or more for the system to try again.
        ::listen(svr_sock_, kAcceptQueue);
        room_->Start();
        return new AdmitQueue(*room_);
    };
    // The library checks the length too; chunks are counted before it sees them.
    set_payload_max_length(limits.bodyBytes);
    set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.idle).count());
}

BoundedServer::~BoundedServer() { room_->Shutdown(); }

bool BoundedServer::process_and_close_socket(socket_t sock) {
    room_->Admit(sock);
    return true;
}

bool BoundedServer::AnswerOne(httplib::Stream& stream, bool closeAfter) {
    bool closed = false;
    const bool answered = process_request(stream, closeAfter, closed, nullptr);
    return answered && !closed;
}

}  // namespace vexa::cli::serve
