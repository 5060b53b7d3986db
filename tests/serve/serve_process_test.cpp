// tessel serve as users run it: it says where it listens, Ctrl-C or
// SIGTERM ends it cleanly, even in the middle of a save, and slow or
// oversized clients neither hold it up nor fill its memory.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "image.h"
#include "image_files.h"
#include "raw_client.h"
#include "scratch_folder.h"
#include "test_random.h"

namespace {

namespace fs = std::filesystem;

// Runs the real program as a child process. A test calls Start, which sets child_ and port_, then
// talks to the server over loopback and ends it with StopWith, which returns the status to check.
// Anything read from the live process must be read before StopWith.
class ServeProcess : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(root_ / "work"); }
    void TearDown() override {
        // Still set only when a test left early, for instance on a failed ASSERT. Start and
        // StopWith put it back to 0 once the child is reaped, so a process number the system may
        // have given to another process is never signalled here.
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
    }

    // Starts tessel serve --port 0 with `args` and waits for its address;
    // `ignoreHangUp` starts it as nohup does.
    std::string Start(const std::vector<std::string>& args, bool ignoreHangUp = false) {
        // Port 0 lets the system pick a free port, so tests running side by side do not collide;
        // the one chosen is read from the output below.
        std::vector<std::string> all = {TESSEL_EXE, "serve",    "--port",
                                        "0",        "--folder", (root_ / "work").string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // These pointers lead into the strings of all, so all must be complete by now and stay
        // unchanged until execv.
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The logs lie beside work, not in it, so Leftovers does not see them.
        const std::string out = (root_ / "out.txt").string();
        const std::string err = (root_ / "err.txt").string();
        // Every string is built before the fork. The child then makes only plain system calls
        // until execv, which stays correct even if the parent has other threads.
        child_ = fork();
        if (child_ == 0) {
            const int outFile = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // _exit skips the exit handlers and stream buffers copied from the test process. Code
            // 126 means the logs could not be opened, 127 that the program could not be run.
            if (outFile < 0 || errFile < 0) _exit(126);
            dup2(outFile, STDOUT_FILENO);
            dup2(errFile, STDERR_FILENO);
            // An ignored signal stays ignored across execv, whereas a handler would be reset; that
            // is what nohup relies on.
            if (ignoreHangUp) signal(SIGHUP, SIG_IGN);
            execv(TESSEL_EXE, argv.data());
            _exit(127);
        }
        const std::string said = "tessel serve: http://127.0.0.1:";
        // 600 tries 100 ms apart give the server about a minute to start.
        for (int tries = 0; tries < 600; ++tries) {
            const std::string text = test_support::ReadWholeFile(out);
            // The slash and line end must have arrived too, or a half-written port could be taken
            // for the whole one. The number starts right after the prefix, and stoi stops at the
            // slash.
            if (text.rfind(said, 0) == 0 && text.find("/\n") != std::string::npos) {
                port_ = std::stoi(text.substr(said.size()));
                return text;
            }
            // WNOHANG only looks: it returns the child's number if it has ended, and 0 while it
            // runs. An early end is thus reported at once with its error text, not after the full
            // wait.
            if (waitpid(child_, nullptr, WNOHANG) == child_) {
                child_ = 0;
                ADD_FAILURE() << "tessel serve ended: " << test_support::ReadWholeFile(err);
                return text;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "tessel serve printed no address";
        return "";
    }

    // Sends `signal` and returns the exit status.
    int StopWith(int signal) {
        kill(child_, signal);
        int status = 0;
        // Blocks until the child has ended, so its logs are complete when this returns. The status
        // is the raw one, to be read with WIFEXITED and WEXITSTATUS.
        waitpid(child_, &status, 0);
        child_ = 0;
        return status;
    }

    // The server's largest resident set so far, in KiB.
    long PeakResidentKib() const {
        // The kernel drops these figures when the process ends, so ask while it is running.
        const std::string status =
            test_support::ReadWholeFile("/proc/" + std::to_string(child_) + "/status");
        const auto at = status.find("VmHWM:");
        // Skips the six characters of the label; stol passes over the blanks and stops at the
        // unit. -1 means the line was not found.
        return at == std::string::npos ? -1 : std::stol(status.substr(at + 6));
    }

    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root_ / "work")) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    test_support::ScratchFolder scratch_{"serve-process"};
    // Taken from scratch_, so it must be declared after it.
    const fs::path root_ = scratch_.path();
    pid_t child_ = 0;
    int port_ = 0;
};

TEST_F(ServeProcess, SaysWhereItListensAndStopsOnCtrlC) {
    const std::string said = Start({"--size", "64x64"});
    EXPECT_NE(said.find("listening on 127.0.0.1 only"), std::string::npos) << said;
    httplib::Client client("127.0.0.1", port_);
    auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    const int status = StopWith(SIGINT);
    // Exiting with a code shows that the signal was handled; a process killed by it would have no
    // exit code to read, hence the ASSERT before the next line.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(test_support::ReadWholeFile(root_ / "err.txt").find("tessel serve: stopped"),
              std::string::npos);
}

TEST_F(ServeProcess, UnderNohupAHangUpLeavesItServing) {
    Start({"--size", "64x64"}, /*ignoreHangUp=*/true);
    kill(child_, SIGHUP);
    // Gives the hang-up time to take effect; asked at once, a dying server might still answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    httplib::Client client("127.0.0.1", port_);
    auto session = client.Get("/api/session");
    ASSERT_TRUE(session) << "a hang-up stopped tessel serve under nohup";
    EXPECT_EQ(session->status, 200);
    const int status = StopWith(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ServeProcess, AClientHangingUpMidAnswerLeavesItServing) {
    // Noise does not compress: its picture takes many writes to send.
    vexa::cli::World noise(1500, 1500, vexa::cli::PixelDepth::k8);
    // A fixed seed gives the same noise on every run.
    test_support::Random random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto* row = static_cast<std::uint8_t*>(noise.PixelAddress(0, y));
        // Four channels of one byte each: a row is 6000 bytes, the whole picture 9,000,000.
        for (int x = 0; x < noise.width() * 4; ++x) row[x] = std::uint8_t(random.Bits());
    }
    vexa::cli::WriteImageFile((root_ / "work" / "noise.png").string(), noise);
    // The picture must be on disk before the server starts with it as input.
    Start({"--input", (root_ / "work" / "noise.png").string()});
    // Ask for the picture and hang up once it starts to arrive, as a tab does
    // when it drops a stale picture or closes.
    for (int i = 0; i < 3; ++i) {
        // A bare socket rather than RawClient, which keeps its descriptor private and so offers no
        // way to set the linger option below.
        const int sock = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const std::string request =
            "GET /api/frame?revision=0 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
            "\r\n\r\n";
        ASSERT_EQ(send(sock, request.data(), request.size(), 0), ssize_t(request.size()));
        char first[64];
        // The first bytes prove the answer is under way. At most 64 are taken, so nearly all of
        // the picture is still to come when the socket closes.
        ASSERT_GT(recv(sock, first, sizeof first, 0), 0);
        // Reset rather than close politely, so the server's next write fails.
        const linger reset{1, 0};
        // Lingering for zero seconds makes close drop unsent data and send a reset. Writing to
        // such a connection raises SIGPIPE, which by default ends a process, so the server must
        // not leave it at that.
        setsockopt(sock, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        close(sock);
    }
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(60);
    auto session = client.Get("/api/session");
    ASSERT_TRUE(session) << "tessel serve is gone";
    EXPECT_EQ(session->status, 200);
    const int status = StopWith(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ServeProcess, SigtermDuringSavesLeavesNoTemporaryFile) {
    // Large enough that a save is under way when the signal comes.
    Start({"--size", "3000x3000", "--depth", "32"});
    // The thread reads port_, which Start has already set. It ignores the results, since requests
    // cut off by the signal, or sent after it, are bound to fail.
    std::thread saving([this] {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(120);
        for (int i = 0; i < 3; ++i) {
            client.Post("/api/save",
                        R"({"file": "big)" + std::to_string(i) + R"(.exr", "revision": 0})",
                        "application/json");
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const int status = StopWith(SIGTERM);
    // Joined before any ASSERT: leaving the test with the thread still joinable would end the
    // whole test program.
    saving.join();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const auto& name : Leftovers()) {
        // Only temporary names count as a fault; a finished big0.exr may rightly be there.
        EXPECT_EQ(name.find(".tessel-"), std::string::npos) << "temporary file left: " << name;
    }
}

TEST_F(ServeProcess, SlowAndOversizedClientsLeaveItAnsweringWithinItsMemory) {
    using std::chrono::milliseconds;
    using test_support::RawClient;
    Start({"--size", "64x64"});
    // Taken once the server is up, so the difference at the end holds only what the clients
    // caused.
    const long peakBefore = PeakResidentKib();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    // Forty clients each adding a header line a second, as slow or hostile
    // clients would for ever.
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 40; ++i) {
        // Held by pointer because a RawClient can be neither copied nor moved, which a growing
        // vector would need.
        slow.push_back(std::make_unique<RawClient>(port_));
        // No blank line follows, so the server sees a request whose headers have not ended.
        slow.back()->Send("GET /api/session HTTP/1.1\r\n" + host);
    }
    // Stops and joins the thread however the test is left, even by a failed ASSERT. It is declared
    // after slow, so it is destroyed first and the thread never touches clients that are gone.
    struct Dribbling {
        std::atomic<bool> done{false};
        std::thread thread;
        ~Dribbling() {
            done = true;
            if (thread.joinable()) thread.join();
        }
    } dribbling;
    dribbling.thread = std::thread([&slow, &done = dribbling.done] {
        for (int round = 0; !done; ++round) {
            // The result is ignored, as the server may well drop a slow client.
            for (auto& client : slow) client->Send("X-Slow: " + std::to_string(round) + "\r\n");
            // The second is slept in tenths so that the thread notices done within about 100 ms.
            for (int tenth = 0; tenth < 10 && !done; ++tenth)
                std::this_thread::sleep_for(milliseconds(100));
        }
    });
    // Clients that would have it read without end: the header block, a
    // declared body and a chunked one.
    constexpr std::size_t kFlood = 64 * 1024 * 1024;
    struct Flood {
        const char* what;
        std::string head;
        std::string repeated;
        int status;
    };
    // 431 is the status for header fields that are too large, 413 for a body that is. Chunk sizes
    // are written in hex: 4000 announces 0x4000, or 16384, bytes, the length of the filler that
    // follows.
    const Flood floods[] = {
        {"header lines", "GET /api/session HTTP/1.1\r\n" + host,
         "X-Filler: " + std::string(1000, 'h') + "\r\n", 431},
        {"a declared 10 GB body",
         "POST /api/changes HTTP/1.1\r\n" + host +
             "Content-Type: application/json\r\nContent-Length: 10000000000\r\n\r\n",
         "", 413},
        {"chunks",
         "POST /api/changes HTTP/1.1\r\n" + host +
             "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
         "4000\r\n" + std::string(0x4000, ' ') + "\r\n", 413},
    };
    for (const auto& flood : floods) {
        RawClient client(port_);
        std::size_t sent = 0;
        if (flood.repeated.empty()) {
            // Refused on its head alone, before any of the body is sent.
            client.Send(flood.head);
        } else {
            // Flood returns true once the server stops taking bytes. Otherwise it gives up past 64
            // MiB, which for the chunks, at 16392 bytes each with their framing, is 4095 pieces.
            EXPECT_TRUE(client.Flood(flood.head, flood.repeated, kFlood, sent))
                << flood.what << ": tessel serve read " << sent << " bytes";
        }
        const std::string answer = client.Receive(milliseconds(5000));
        // After a flood the refusal may be lost to the reset that ends it.
        if (!answer.empty() || sent == 0) {
            // Where nothing was flooded, no reset can excuse a missing answer: an empty one gives
            // status 0 and fails.
            EXPECT_EQ(RawClient::StatusOf(answer), flood.status) << flood.what << ": " << answer;
        }
    }
    // Meanwhile everyone else is answered.
    httplib::Client client("127.0.0.1", port_);
    // Short limits turn a server held up by the slow clients into a failed request instead of a
    // long wait.
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    for (int i = 0; i < 5; ++i) {
        auto session = client.Get("/api/session");
        ASSERT_TRUE(session) << "request " << i
                             << " while slow clients wait: " << httplib::to_string(session.error());
        EXPECT_EQ(session->status, 200);
        std::this_thread::sleep_for(milliseconds(500));
    }
    // The floods took no more than the limits: far below what they sent.
    EXPECT_LT(PeakResidentKib() - peakBefore, 32 * 1024) << "KiB more at the peak";
    // The slow clients are still connected here, so this also checks that open requests do not
    // keep the server from stopping.
    const int status = StopWith(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ServeProcess, ErrorLinesCarryNoControlCharactersFromAName) {
    Start({"--size", "64x64"});
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(60);
    // CSI and NEL (U+009B, U+0085), which a file name may hold, in a name
    // too long for the file system, so that the save fails on the server's
    // side and is logged.
    const std::string name =
        "\xc2\x9b"
        "31m\xc2\x85" +
        std::string(300, 'a') + ".png";
    auto saved = client.Post("/api/save", R"({"file": ")" + name + R"(", "revision": 0})",
                             "application/json");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, 500) << saved->body;
    // Stopping first makes sure the log is complete before it is read.
    StopWith(SIGTERM);
    const std::string log = test_support::ReadWholeFile(root_ / "err.txt");
    // The printable rest of the name must be there, or the loop below would pass on a log that
    // never mentioned it.
    EXPECT_NE(log.find("31m"), std::string::npos) << "the failed save was not logged: " << log;
    for (std::size_t i = 0; i < log.size(); ++i) {
        // Plain char may be signed, and 0xc2 would then compare as a negative number.
        const auto byte = static_cast<unsigned char>(log[i]);
        // In UTF-8 the controls U+0080 to U+009F are 0xc2 followed by 0x80 to 0x9f, so NEL is c2
        // 85. A sign such as c2 a9 lies above that range and passes.
        const bool c1 = byte == 0xc2 && i + 1 < log.size() &&
                        static_cast<unsigned char>(log[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(log[i + 1]) <= 0x9f;
        EXPECT_FALSE((byte < 0x20 && byte != '\n') || byte == 0x7f || c1)
            << "control character at byte " << i << " of the log";
    }
}

TEST_F(ServeProcess, RefusesWhatItCannotServe) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    // Code 2 marks an option value that cannot be used, 3 an input that cannot be read. The last
    // address is reserved for documentation, so a machine should not have it and listening there
    // fails.
    const Case cases[] = {
        {{"--folder", "/nonexistent/folder"}, 2, "is not a folder"},
        {{"--input", "/nonexistent.png"}, 3, "cannot read input"},
        {{"--size", "0x10"}, 2, "width and height must be at least 1"},
        {{"--depth", "12"}, 2, ""},
        {{"--host", "192.0.2.1"}, 2, "cannot listen"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"serve", "--port", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test_support::ProcessResult ran = test_support::RunProcess(TESSEL_EXE, args);
        EXPECT_EQ(ran.code, c.code) << args.back() << ": " << ran.err;
        EXPECT_NE(ran.err.find(c.message), std::string::npos) << args.back() << ": " << ran.err;
        // Nothing may reach standard output on a refusal, since that is where the address is
        // announced and Start looks for it.
        EXPECT_EQ(ran.out, "") << args.back();
    }
}

}  // namespace
