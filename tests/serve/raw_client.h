// A client over a bare loopback socket, for requests no HTTP library would
// send: slow, idle, endless or malformed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace test_support {

class RawClient {
public:
    explicit RawClient(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }

    // Sends all of `bytes`, waiting at most `within` for room; false once
    // the server has closed or stopped taking them.
    bool Send(std::string_view bytes,
              std::chrono::milliseconds within = std::chrono::milliseconds(5000)) {
        const auto until = std::chrono::steady_clock::now() + within;
        while (!bytes.empty()) {
            const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                bytes.remove_prefix(std::size_t(n));
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
            pollfd ready{fd_, POLLOUT, 0};
            if (poll(&ready, 1, Left(until)) <= 0) return false;
        }
        return true;
    }

    // Sends `head`, then `repeated` again and again, as a client that never
    // ends its request; stops when the server takes no more (cut off) or
    // `atMost` bytes have gone. Returns whether it was cut off, and the
    // bytes sent in `sent`.
    bool Flood(std::string_view head, std::string_view repeated, std::size_t atMost,
               std::size_t& sent) {
        sent = 0;
        bool taken = Send(head);
        while (taken && sent < atMost) {
            taken = Send(repeated, std::chrono::milliseconds(2000));
            sent += repeated.size();
        }
        return !taken;
    }

    // What arrives until the server closes, or `within` passes; `closed`
    // tells which.
    std::string Receive(std::chrono::milliseconds within, bool* closed = nullptr) {
        const auto until = std::chrono::steady_clock::now() + within;
        std::string bytes;
        char buffer[4096];
        for (;;) {
            pollfd ready{fd_, POLLIN, 0};
            if (poll(&ready, 1, Left(until)) <= 0) break;
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                if (closed != nullptr) *closed = true;
                return bytes;
            }
            bytes.append(buffer, std::size_t(n));
        }
        if (closed != nullptr) *closed = false;
        return bytes;
    }

    // The status of the first answer in `bytes`; 0 for none.
    static int StatusOf(const std::string& bytes) {
        if (bytes.rfind("HTTP/1.1 ", 0) != 0 || bytes.size() < 12) return 0;
        return std::stoi(bytes.substr(9, 3));
    }

private:
    static int Left(std::chrono::steady_clock::time_point until) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        return left.count() > 0 ? int(left.count()) : 0;
    }

    int fd_;
    bool connected_ = false;
};

}  // namespace test_support
