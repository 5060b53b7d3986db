// The server under tessel serve bounds what each client makes it hold: the
// header block, the body with a length or in chunks, the time a request
// takes to arrive, idle connections and their number; and while slow,
// idle and oversized clients are at it, others are answered.
#include "bounded_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "raw_client.h"

namespace vexa::cli::serve {
namespace {

using std::chrono::milliseconds;
using test_support::RawClient;

// How long a test waits for an answer it expects; generous, so that a slow
// machine does not fail it.
constexpr milliseconds kAnswerWait{5000};

std::string Get(const std::string& path, const std::string& extra = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

std::string Chunk(const std::string& data) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + data + "\r\n";
}

class BoundedServerTest : public ::testing::Test {
protected:
    void Start(const ServerLimits& limits) {
        limits_ = limits;
        server_ = std::make_unique<BoundedServer>(limits);
        server_->Get("/ping", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("pong", "text/plain");
        });
        server_->Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.body, "text/plain");
        });
        port_ = server_->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        serving_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(milliseconds(1));
    }

    void TearDown() override {
        if (!server_) return;
        server_->stop();
        serving_.join();
    }

    // A plain request on a new connection, answered and closed.
    std::string Ask(const std::string& request) {
        RawClient client(port_);
        EXPECT_TRUE(client.connected());
        client.Send(request);
        return client.Receive(kAnswerWait);
    }

    ServerLimits limits_;
    std::unique_ptr<BoundedServer> server_;
    int port_ = 0;
    std::thread serving_;
};

TEST_F(BoundedServerTest, RequestsWithinTheLimitsAreAnsweredAndThoseBeyondRefused) {
    ServerLimits limits;
    limits.headBytes = 4096;
    limits.bodyBytes = 1000;
    Start(limits);
    const std::string close = "Connection: close\r\n";
    const std::string post = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n" + close;
    std::string longHeaders = "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    while (longHeaders.size() <= limits.headBytes) longHeaders += "X-Filler: 0123456789abcdef\r\n";
    std::string endlessChunks = post + "Transfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 11; ++i) endlessChunks += Chunk(std::string(100, 'c'));
    struct Case {
        const char* what;
        std::string request;
        int status;
        const char* body = "";  // a part of the answer, if any
    };
    const Case cases[] = {
        {"a plain request", Get("/ping", close), 200, "pong"},
        {"a body with its length", post + "Content-Length: 5\r\n\r\nhello", 200, "hello"},
        {"a body in chunks",
         post + "Transfer-Encoding: chunked\r\n\r\n" + Chunk("hel") + Chunk("lo") + "0\r\n\r\n",
         200, "hello"},
        {"a body of the largest length",
         post + "Content-Length: 1000\r\n\r\n" + std::string(1000, 'b'), 200, "bbbb"},
        {"a declared 10 GB body, refused before any of it is sent",
         post + "Content-Length: 10000000000\r\n\r\n", 413},
        {"a length past 64 bits", post + "Content-Length: 99999999999999999999999\r\n\r\n", 413},
        {"chunks past the limit", endlessChunks, 413},
        {"one chunk declared past the limit",
         post + "Transfer-Encoding: chunked\r\n\r\n" + "ffffffffffffffffff\r\n", 413},
        {"a header block past the limit", longHeaders, 431},
        {"one header line past the limit",
         "GET /ping HTTP/1.1\r\nX-Long: " + std::string(limits.headBytes, 'x'), 431},
        {"a length that is no number", post + "Content-Length: 5x\r\n\r\nhello", 400},
        {"two different lengths", post + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!",
         400},
        {"a length and chunks",
         post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"a coding other than chunks", post + "Transfer-Encoding: gzip\r\n\r\n", 501},
        // A few kilobytes may unpack to gigabytes past every limit.
        {"a compressed body", post + "Content-Encoding: br\r\nContent-Length: 5\r\n\r\nhello", 415},
        {"a malformed chunk", post + "Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n", 400},
        {"a chunk longer than it said",
         post + "Transfer-Encoding: chunked\r\n\r\n3\r\nhello\r\n0\r\n\r\n", 400},
        {"fields after the last chunk",
         post + "Transfer-Encoding: chunked\r\n\r\n0\r\nX-Trailer: 1\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        const std::string answer = Ask(c.request);
        EXPECT_EQ(RawClient::StatusOf(answer), c.status) << c.what << ": " << answer;
        EXPECT_NE(answer.find(c.body), std::string::npos) << c.what << ": " << answer;
    }
}

TEST_F(BoundedServerTest, AnEndlessBodyOrHeaderIsCutOffNearTheLimit) {
    ServerLimits limits;
    limits.bodyBytes = 64 * 1024;
    Start(limits);
    // What a client may push before it is cut off: the limits, what the
    // server reads while its refusal is on the way, and the sockets' buffers.
    constexpr std::size_t kAtMost = 32 * 1024 * 1024;
    const std::string piece = Chunk(std::string(16 * 1024, 'c'));
    const std::string line = "X-Filler: " + std::string(1000, 'h') + "\r\n";
    struct Case {
        const char* what;
        std::string head;
        std::string repeated;
        int status;
    };
    const Case cases[] = {
        {"chunks", "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n",
         piece, 413},
        {"header lines", "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n", line, 431},
        {"a length it never reaches",
         "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000000\r\n\r\n",
         std::string(16 * 1024, 'b'), 413},
    };
    for (const auto& c : cases) {
        RawClient client(port_);
        ASSERT_TRUE(client.connected()) << c.what;
        std::size_t sent = 0;
        EXPECT_TRUE(client.Flood(c.head, c.repeated, kAtMost, sent))
            << c.what << ": the server took " << sent << " bytes";
        const std::string answer = client.Receive(kAnswerWait);
        // The refusal may be lost to the reset that ends the flood.
        if (!answer.empty()) {
            EXPECT_EQ(RawClient::StatusOf(answer), c.status) << c.what;
        }
    }
    EXPECT_EQ(RawClient::StatusOf(Ask(Get("/ping", "Connection: close\r\n"))), 200);
}

TEST_F(BoundedServerTest, ARequestDribblingInIsClosedAtItsDeadline) {
    ServerLimits limits;
    limits.request = milliseconds(500);
    Start(limits);
    RawClient slow(port_);
    ASSERT_TRUE(slow.Send("GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    // A header line every tenth of a second would go on for ever.
    bool closed = false;
    std::string answer;
    for (int line = 0; line < 100 && !closed; ++line) {
        slow.Send("X-Line: " + std::to_string(line) + "\r\n");
        answer += slow.Receive(milliseconds(100), &closed);
    }
    EXPECT_TRUE(closed) << "a request still arriving after 10 s was not closed";
    EXPECT_EQ(RawClient::StatusOf(answer), 408) << answer;
}

TEST_F(BoundedServerTest, IdleConnectionsAreClosedNewOrKeptOpen) {
    ServerLimits limits;
    limits.idle = milliseconds(300);
    Start(limits);
    RawClient silent(port_);
    bool closed = false;
    EXPECT_EQ(silent.Receive(kAnswerWait, &closed), "");
    EXPECT_TRUE(closed) << "a connection that never sent a byte was kept";

    RawClient kept(port_);
    ASSERT_TRUE(kept.Send(Get("/ping")));
    const std::string answer = kept.Receive(kAnswerWait, &closed);
    EXPECT_EQ(RawClient::StatusOf(answer), 200) << answer;
    EXPECT_TRUE(closed) << "a kept-open connection was kept past its idle time";
}

TEST_F(BoundedServerTest, RequestsOnOneConnectionAreAnsweredInTurn) {
    Start(ServerLimits{});
    RawClient client(port_);
    // Three at once, as a client that pipelines sends them; the last closes.
    ASSERT_TRUE(client.Send(Get("/ping") +
                            "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\n"
                            "first" +
                            Get("/ping", "Connection: close\r\n")));
    const std::string answers = client.Receive(kAnswerWait);
    std::size_t count = 0;
    for (std::size_t at = answers.find("HTTP/1.1 200"); at != std::string::npos;
         at = answers.find("HTTP/1.1 200", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 3u) << answers;
    EXPECT_LT(answers.find("pong"), answers.find("first")) << answers;
    EXPECT_LT(answers.find("first"), answers.rfind("pong")) << answers;
}

TEST_F(BoundedServerTest, SlowIdleAndSurplusClientsLeaveOthersAnswered) {
    ServerLimits limits;
    limits.connections = 48;
    limits.workers = 2;  // fewer than the slow clients: waiting takes no worker
    Start(limits);
    // More idle connections than the server keeps: the oldest are let go.
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 60; ++i) idle.push_back(std::make_unique<RawClient>(port_));
    // Forty clients each adding a header line now and then, for about two
    // seconds, as a slow or hostile client would for ever.
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<RawClient>(port_));
        slow.back()->Send("GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    std::thread dribbling([&slow] {
        for (int round = 0; round < 20; ++round) {
            for (auto& client : slow) client->Send("X-Slow: " + std::to_string(round) + "\r\n");
            std::this_thread::sleep_for(milliseconds(100));
        }
    });
    for (int i = 0; i < 10; ++i) {
        const std::string answer = Ask(Get("/ping", "Connection: close\r\n"));
        EXPECT_EQ(RawClient::StatusOf(answer), 200) << "request " << i << ": " << answer;
        std::this_thread::sleep_for(milliseconds(150));
    }
    dribbling.join();
    bool closed = false;
    idle.front()->Receive(milliseconds(100), &closed);
    EXPECT_TRUE(closed) << "the longest-waiting connection was kept past the limit";
}

}  // namespace
}  // namespace vexa::cli::serve
