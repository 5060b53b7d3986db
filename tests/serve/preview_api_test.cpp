// The preview page's API over HTTP, without a browser: what it answers,
// what it refuses, and that a refusal leaves the effect as it was.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "child_process.h"
#include "control_values.h"
#include "frame_render.h"
#include "image_files.h"
#include "param_types.h"
#include "preview_server.h"
#include "preview_session.h"
#include "render_line.h"
#include "scratch_folder.h"
#include "test_layer.h"

namespace vexa::cli::serve {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The size of the layer made in SetUp. Some tests write it out again as "320x180" or as the label
// "solid 320x180", and the layer change test computes its point from it, so a change here has to
// be carried to those places.
constexpr int kLayerWidth = 320;
constexpr int kLayerHeight = 180;

// An HTTP answer copied out of httplib's result, so that it can outlive the client that fetched
// it. A status of 0 means that no answer arrived.
struct Answer {
    int status = 0;
    std::string body;
    std::string contentType;
    httplib::Headers headers;
    // With exceptions switched off, a body that is not JSON gives a discarded value instead of
    // throwing. A caller can test that with is_object() and report the body itself.
    json Json() const { return json::parse(body, nullptr, false); }
    // A missing header reads as an empty string, so a test that compares or searches the value
    // fails normally and needs no check of its own.
    std::string Header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? "" : found->second;
    }
};

// `text` as a query value: every byte but letters and digits as %XX.
std::string UrlEncoded(const std::string& text) {
    std::string encoded;
    for (const char c : text) {
        // A byte from 0x80 up may be a negative char, which std::isalnum must not be given and
        // which would print as a sign-extended number. Through unsigned char, the byte 0xE9
        // becomes "%E9", and the name "we#ird.png" becomes "we%23ird%2Epng".
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte)) {
            encoded += c;
        } else {
            // Exactly enough for the percent sign, two hex digits and the terminating zero.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            encoded += hex;
        }
    }
    return encoded;
}

// Gives each test a scratch folder, a preview session and a server of its own on a free port. The
// server runs on a second thread while the test sends requests over the loopback address, so a
// test starts at revision 0 and sees nothing of the others.
class ServeApi : public ::testing::Test {
protected:
    // Builds the folder the server works in, "work", beside a folder "elsewhere" that it must not
    // reach, then starts the server. The files have to exist first because the tests ask for them
    // by name.
    void SetUp() override {
        fs::create_directories(folder_);
        fs::create_directories(base_ / "elsewhere");
        WriteImageFile((folder_ / "plate.png").string(), MakeSwatchLayer(64, 48, PixelDepth::k8));
        WriteImageFile((base_ / "elsewhere" / "secret.png").string(),
                       MakeSwatchLayer(8, 8, PixelDepth::k8));
        // An image by its name but not by its content: it turns up in the layer list and is
        // refused when chosen. The temporary stream closes at the end of the statement, so the
        // text is on disk before the server starts.
        std::ofstream(folder_ / "garbage.png") << "not an image";
        // Two links that lead out of the served folder: one is itself a file, the other a folder
        // to pass through. The bad request cases save onto the first and through the second,
        // because a check of the path's text alone would notice neither.
        fs::create_symlink(base_ / "elsewhere" / "secret.png", folder_ / "out-link.png");
        fs::create_symlink(base_ / "elsewhere", folder_ / "out-dir");

        PreviewSetup setup;
        setup.module = TESSEL_MODULE;
        // Only a size is set and no input file, so the session starts on the solid layer, which
        // the API reports with an empty "input".
        setup.layer.size = std::to_string(kLayerWidth) + "x" + std::to_string(kLayerHeight);
        setup.folder = folder_.string();
        session_ = std::make_unique<PreviewSession>(setup);
        server_ = std::make_unique<PreviewServer>(*session_, "127.0.0.1");
        // Port 0 lets the system pick a free port, so test programs can run side by side. Binding
        // happens on this thread, before the serving thread exists, so port_ is set before
        // anything reads it.
        port_ = server_->Bind(0);
        serving_ = std::thread([this] { server_->Run(); });
    }

    // Run holds the serving thread until the server is stopped, so Stop has to come before join.
    // The join cannot be left out either: destroying a std::thread that is still joinable ends the
    // process.
    void TearDown() override {
        server_->Stop();
        serving_.join();
    }

    // Makes a new client, and so a new connection, for each request. That lets Get and Post be
    // called from two threads at once, as the test of the awaited frame does. The 60 seconds leave
    // room for slow renders.
    httplib::Client Client() const {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(60);
        return client;
    }

    // Turns a failed transfer into a test failure and an Answer with status 0, so callers need not
    // check for an empty result. It uses ADD_FAILURE because the fatal assertions can return only
    // from void functions.
    static Answer From(const httplib::Result& result) {
        Answer answer;
        if (!result) {
            ADD_FAILURE() << "no answer: " << httplib::to_string(result.error());
            return answer;
        }
        answer.status = result->status;
        answer.body = result->body;
        answer.contentType = result->get_header_value("Content-Type");
        answer.headers = result->headers;
        return answer;
    }

    Answer Get(const std::string& path, const httplib::Headers& headers = {}) const {
        return From(Client().Get(path, headers));
    }

    // The default type is the one the change API accepts; the cases that expect 415 pass another.
    // Headers come before the body here in httplib's order, the reverse of this method's own.
    Answer Post(const std::string& path, const std::string& body,
                const httplib::Headers& headers = {},
                const std::string& type = "application/json") const {
        return From(Client().Post(path, headers, body, type));
    }

    json Session() const { return Get("/api/session").Json(); }

    // Runs the line /api/command shows for `output` in a shell, as a person
    // would paste it; false (with a failure) when it fails.
    bool RunShownCommand(const std::string& output) const {
        // The output name is encoded because a raw "#" would start a URL fragment and a raw "%"
        // would be read as an escape, so the server would see another name than the test meant.
        const Answer command = Get("/api/command?output=" + UrlEncoded(output));
        EXPECT_EQ(command.status, 200) << output << ": " << command.body;
        const std::string line = command.Json().value("command", "");
        EXPECT_EQ(line.rfind("tessel render ", 0), 0u) << line;
        // The expectation above records a failure but does not leave the method. This second check
        // keeps a line of any other form from being handed to the shell.
        if (line.rfind("tessel render ", 0) != 0) return false;
        // Swaps the leading word "tessel" for the path of the built program and keeps the rest,
        // from the space on, as shown: "tessel render X" becomes "<program> render X". The path
        // goes through ShellWord because it becomes part of a shell line.
        const std::string run = ShellWord(TESSEL_EXE) + line.substr(std::string("tessel").size());
        const test_support::ProcessResult ran = test_support::RunProcess("/bin/sh", {"-c", run});
        EXPECT_EQ(ran.code, 0) << run << "\n" << ran.err;
        return ran.code == 0;
    }

    // Sends the list as one request and returns the session state from the answer. In the callers'
    // braces, the innermost pair is a member, the pairs together are one change, and the outer
    // level is the list, so a single change still needs all three levels.
    json Change(const json& changes) const {
        const Answer answer = Post("/api/changes", json{{"changes", changes}}.dump());
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.Json();
    }

    // Returns a reference into `session`, so callers must keep that JSON in a variable of their
    // own while they use the control. If two controls shared a name, the first would be found.
    static const json& Control(const json& session, const std::string& name) {
        for (const auto& control : session["controls"]) {
            if (control["name"] == name) return control;
        }
        // Static so that the returned reference stays valid after the call. Looking up a key in
        // this null value throws, so a test that names a missing control ends there, after the
        // failure that says which one it was.
        static const json none;
        ADD_FAILURE() << "no control " << name;
        return none;
    }

    // The order of these members matters. base_ is made from scratch_ and folder_ from base_, and
    // members are initialized from top to bottom. In the other direction, server_ is destroyed
    // before the session_ it was built on.
    test_support::ScratchFolder scratch_{"serve-api"};
    const fs::path base_ = scratch_.path();
    const fs::path folder_ = base_ / "work";
    std::unique_ptr<PreviewSession> session_;
    std::unique_ptr<PreviewServer> server_;
    int port_ = 0;
    std::thread serving_;
};

// One row of the table of refused requests. Rows are filled in by position, so a new field belongs
// at the end, with a default, or the existing rows shift.
struct BadRequest {
    const char* what;
    std::string method;
    std::string path;
    std::string body;
    int status;
    const char* message;       // a part of the error the answer must hold
    // Compared exactly, not only when set: the empty default also demands that the answer names no
    // control.
    const char* control = "";  // the control the error is about, if any
    httplib::Headers headers = {};
    // Used by POST rows only; a GET row sends neither a type nor its body.
    std::string type = "application/json";
};

TEST_F(ServeApi, BadRequestsAreRefusedAndChangeNothing) {
    // Balanced and so valid JSON, but a list at the top. It is expected to get the same plain
    // message as "[1, 2]", which shows that 30000 levels bring down neither the parser nor the
    // server.
    const std::string nested = std::string(30000, '[') + std::string(30000, ']');
    json tooMany = json::array();
    // One more than the 64 that the message allows. Each entry is a good change by itself, so the
    // count is the only thing to refuse.
    for (int i = 0; i < 65; ++i) tooMany.push_back({{"set", "Cell Size"}, {"value", "40"}});
    // The whole body is little more than 5000 bytes and is expected to get 400, not the 413 of an
    // oversized body, so it is the name's length that is refused.
    const std::string longName =
        json{{"changes", {{{"set", std::string(5000, 'a')}, {"value", "1"}}}}}.dump();
    // The right port under a host name that is not the server's own, as a browser sends it when a
    // foreign name has been pointed at this machine. The posting case gives the same name in
    // Origin too, so comparing Origin with Host would not be enough to refuse it.
    const std::string rebound = "attacker.example:" + std::to_string(port_);
    // A change that would be accepted from the page itself. The cases that use it are therefore
    // refused for their type, Origin or Host, not for what they ask.
    const std::string cellSize40 = R"({"changes": [{"set": "Cell Size", "value": "40"}]})";
    // clang-format off
    const BadRequest cases[] = {
        // Malformed bodies.
        {"not JSON", "POST", "/api/changes", R"({"changes": [)", 400, "not valid JSON"},
        {"not UTF-8", "POST", "/api/changes", "{\"changes\": \"\xff\xfe\"}", 400, "not valid JSON"},
        {"a list", "POST", "/api/changes", "[1, 2]", 400, "must be a JSON object"},
        {"nested 30000 deep", "POST", "/api/changes", nested, 400, "must be a JSON object"},
        {"no changes", "POST", "/api/changes", "{}", 400, "missing field \"changes\""},
        {"changes not a list", "POST", "/api/changes", R"({"changes": "Cell Size=40"})", 400, "must be a list"},
        {"no change", "POST", "/api/changes", R"({"changes": []})", 400, "is empty"},
        {"too many changes", "POST", "/api/changes", json{{"changes", tooMany}}.dump(), 400, "at most 64"},
        {"unknown field", "POST", "/api/changes", R"({"changes": [{"set": "Cell Size", "value": "40"}], "x": 1})", 400, "unknown field \"x\""},
        {"change not an object", "POST", "/api/changes", R"({"changes": [40]})", 400, "a change is not a JSON object"},
        {"change without a name", "POST", "/api/changes", R"({"changes": [{"value": "40"}]})", 400, "holds neither \"set\" nor \"press\""},
        {"change with an odd field", "POST", "/api/changes", R"({"changes": [{"set": "Cell Size", "value": "40", "frame": 3}]})", 400, "and nothing else", "Cell Size"},
        {"a set without a value", "POST", "/api/changes", R"({"changes": [{"set": "Cell Size"}]})", 400, "needs \"value\" with a string", "Cell Size"},
        {"a press with a value", "POST", "/api/changes", R"({"changes": [{"press": "Swap Colors", "value": "1"}]})", 400, "presses a button and holds nothing else", "Swap Colors"},
        {"value a number", "POST", "/api/changes", R"({"changes": [{"set": "Cell Size", "value": 40}]})", 400, "needs \"value\" with a string", "Cell Size"},
        {"the old form of the page", "POST", "/api/changes", R"({"changes": [{"name": "Cell Size", "value": "40"}]})", 400, "holds neither \"set\" nor \"press\""},
        {"huge JSON number", "POST", "/api/changes", R"({"changes": [{"set": "Cell Size", "value": 1e400}]})", 400, "not valid JSON"},
        {"name too long", "POST", "/api/changes", longName, 400, "too long"},
        // Values the parser of --set refuses, with its message.
        {"outside the range", "POST", "/api/changes", R"({"changes": [{"set": "Cell Size", "value": "9000"}]})", 400, "bad value \"9000\" for \"Cell Size\": outside the valid range 2 to 8000", "Cell Size"},
        {"huge number in text", "POST", "/api/changes", R"({"changes": [{"set": "Cell Size", "value": "1e400"}]})", 400, "bad value \"1e400\" for \"Cell Size\"", "Cell Size"},
        {"not a choice", "POST", "/api/changes", R"({"changes": [{"set": "Grid Geometry", "value": "Octagon"}]})", 400, "not a choice; choices are \"Square\"", "Grid Geometry"},
        {"unknown control", "POST", "/api/changes", R"({"changes": [{"set": "Cell Sise", "value": "40"}]})", 400, "unknown control \"Cell Sise\"", "Cell Sise"},
        {"value for a button", "POST", "/api/changes", R"({"changes": [{"set": "Swap Colors", "value": "1"}]})", 400, "is a button", "Swap Colors"},
        {"press of a slider", "POST", "/api/changes", R"({"changes": [{"press": "Cell Size"}]})", 400, "cannot press", "Cell Size"},
        {"keyframes", "POST", "/api/changes", R"({"changes": [{"set": "Cell Size", "value": "10@0,20@5"}]})", 400, "keyframes", "Cell Size"},
        {"a bad value after a good one", "POST", "/api/changes", R"({"changes": [{"set": "Cell Size", "value": "40"}, {"set": "Opacity", "value": "x"}]})", 400, "bad value \"x\" for \"Opacity\"", "Opacity"},
        // Requests from elsewhere.
        {"form post", "POST", "/api/changes", "changes=1", 415, "application/json", "", {}, "application/x-www-form-urlencoded"},
        {"text post", "POST", "/api/changes", cellSize40, 415, "application/json", "", {}, "text/plain"},
        {"another site", "POST", "/api/changes", cellSize40, 403, "other sites", "", {{"Origin", "http://example.com"}}},
        {"a rebound name", "GET", "/api/session", "", 403, "Host header", "", {{"Host", rebound}}},
        {"a rebound name, posting", "POST", "/api/changes", cellSize40, 403, "Host header", "", {{"Host", rebound}, {"Origin", "http://" + rebound}}},
        // Frames.
        {"frame without revision", "GET", "/api/frame", "", 400, "missing parameter"},
        {"frame revision text", "GET", "/api/frame?revision=abc", "", 400, "whole number"},
        {"frame revision negative", "GET", "/api/frame?revision=-1", "", 400, "whole number"},
        {"frame revision huge", "GET", "/api/frame?revision=123456789012345678901234567890", "", 400, "whole number"},
        {"frame draft odd", "GET", "/api/frame?revision=0&draft=yes", "", 400, "0 or 1"},
        {"frame downsample without draft", "GET", "/api/frame?revision=0&downsample=2", "", 400, "goes with draft=1"},
        {"frame draft at full size", "GET", "/api/frame?revision=0&draft=1&downsample=1", "", 400, "2, 3 or 4"},
        {"frame draft too small", "GET", "/api/frame?revision=0&draft=1&downsample=5", "", 400, "2, 3 or 4"},
        {"frame draft factor text", "GET", "/api/frame?revision=0&draft=1&downsample=22", "", 400, "2, 3 or 4"},
        {"frame format unknown", "GET", "/api/frame?revision=0&format=jpeg", "", 400, "png or rgba"},
        {"frame of a later revision", "GET", "/api/frame?revision=7", "", 409, "superseded"},
        // Saving.
        {"save up and out", "POST", "/api/save", R"({"file": "../x.png", "revision": 0})", 403, "leads out of the folder"},
        {"save absolute", "POST", "/api/save", R"({"file": "/tmp/x.png", "revision": 0})", 403, "absolute path"},
        {"save through a link out", "POST", "/api/save", R"({"file": "out-dir/x.png", "revision": 0})", 403, "link leading out"},
        {"save onto a link out", "POST", "/api/save", R"({"file": "out-link.png", "revision": 0})", 403, "link leading out"},
        {"save into no folder", "POST", "/api/save", R"({"file": "none/x.png", "revision": 0})", 404, "no folder"},
        {"save as JPEG", "POST", "/api/save", R"({"file": "x.jpg", "revision": 0})", 400, ".png, .tif, .tiff or .exr"},
        {"save over an existing file", "POST", "/api/save", R"({"file": "plate.png", "revision": 0})", 409, "exists"},
        {"save without revision", "POST", "/api/save", R"({"file": "x.png"})", 400, "missing field \"revision\""},
        {"save revision as text", "POST", "/api/save", R"({"file": "x.png", "revision": "0"})", 400, "whole number"},
        {"save revision negative", "POST", "/api/save", R"({"file": "x.png", "revision": -1})", 400, "whole number"},
        {"save revision huge", "POST", "/api/save", R"({"file": "x.png", "revision": 1e30})", 400, "whole number"},
        {"save revision stale", "POST", "/api/save", R"({"file": "x.png", "revision": 3})", 409, "changed"},
        {"save file a number", "POST", "/api/save", R"({"file": 7, "revision": 0})", 400, "must be a string"},
        {"save overwrite as text", "POST", "/api/save", R"({"file": "x.png", "revision": 0, "overwrite": "yes"})", 400, "true or false"},
        // Commands and layers.
        {"command without output", "GET", "/api/command", "", 400, "missing parameter"},
        {"command up and out", "GET", "/api/command?output=..%2Fx.png", "", 403, "leads out of the folder"},
        {"layer up and out", "POST", "/api/layer", R"({"file": "../elsewhere/secret.png"})", 403, "leads out of the folder"},
        {"layer through a link", "POST", "/api/layer", R"({"file": "out-link.png"})", 403, "link leading out"},
        {"layer missing", "POST", "/api/layer", R"({"file": "none.png"})", 404, "no file"},
        {"layer unreadable", "POST", "/api/layer", R"({"file": "garbage.png"})", 400, "cannot read input"},
        {"layer without file", "POST", "/api/layer", "{}", 400, "missing field \"file\""},
        // Elsewhere.
        {"unknown API", "GET", "/api/nothing", "", 404, "no such page"},
        {"unknown page", "GET", "/secret.txt", "", 404, "no such page"},
        {"path up and out", "GET", "/../../etc/passwd", "", 404, ""},
    };
    // clang-format on

    const json before = Session();
    // The table counts on this start: revision 0 is the current one in the frame and save cases, 3
    // is out of date for a save, and 7 is too far ahead for a frame.
    ASSERT_EQ(before["revision"], 0);
    // The cases share one server without a reset between them, so a refusal that left something
    // behind could also show in a later case.
    for (const auto& c : cases) {
        const Answer answer =
            c.method == "GET" ? Get(c.path, c.headers) : Post(c.path, c.body, c.headers, c.type);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
        const json error = answer.Json();
        // Fatal because value() throws on anything but an object. The message names the case and
        // shows the body, which an exception would not.
        ASSERT_TRUE(error.is_object()) << c.what << ": the answer is not JSON: " << answer.body;
        const std::string message = error.value("error", "");
        // An empty expected message is found in any text, so the last case asks only for a 404
        // with a JSON error.
        EXPECT_NE(message.find(c.message), std::string::npos)
            << c.what << ": expected \"" << c.message << "\" in " << message;
        // The error has to be a single line.
        EXPECT_EQ(message.find('\n'), std::string::npos) << c.what << ": " << message;
        EXPECT_EQ(error.value("control", ""), c.control) << c.what;
    }
    // Compares the whole session and not just the revision, so a value that changed without a new
    // revision would be noticed as well.
    EXPECT_EQ(Session(), before) << "a refused request changed the effect";
    // The three places where the refused saves of x.png would have landed: the folder itself, its
    // parent through "../x.png", and "elsewhere" through the link out-dir.
    EXPECT_FALSE(fs::exists(folder_ / "x.png"));
    EXPECT_FALSE(fs::exists(base_ / "x.png"));
    EXPECT_FALSE(fs::exists(base_ / "elsewhere" / "x.png"));
}

TEST_F(ServeApi, BodiesPastTheLimitAreRefusedUnread) {
    // Well-formed JSON with 71680 digits as the value. Had it been read and parsed, the answer
    // would be a 400 about the value; a 413 shows that the size alone decided.
    const std::string big =
        R"({"changes": [{"set": "Cell Size", "value": ")" + std::string(70 * 1024, '1') + "\"}]}";
    const Answer answer = Post("/api/changes", big);
    EXPECT_EQ(answer.status, 413);
    EXPECT_EQ(Session()["revision"], 0);
}

TEST_F(ServeApi, ControlsComeInRegistrationOrderWithWhatTheModuleRegistered) {
    const json session = Session();
    const auto entries =
        EffectSession(TESSEL_MODULE, host::HostOptions{}).host().params().Entries();
    // The module's own list has an entry at position 0 that the API leaves out. Control i - 1
    // therefore belongs to entry i: controls[0] is compared with entries[1]. The sizes must agree
    // first, or the loop would index past the end.
    ASSERT_EQ(session["controls"].size() + 1, entries.size());
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const json& control = session["controls"][i - 1];
        EXPECT_EQ(control["position"], entries[i].position);
        EXPECT_EQ(control["name"], entries[i].name());
        EXPECT_EQ(control["type"], host::ParamTypeName(entries[i].def.param_type));
    }
    EXPECT_EQ(
        session["layer"],
        (json{{"width", kLayerWidth}, {"height", kLayerHeight}, {"depth", 8}, {"input", ""}}));
    const json& geometry = Control(session, "Grid Geometry");
    EXPECT_EQ(geometry["choices"].size(), 4u);
    EXPECT_EQ(geometry["value"], "Square");
    const json& blend = Control(session, "Blend Mode");
    ASSERT_FALSE(blend["separators"].empty())
        << "the popup's separator lines are part of its choices";
    // Separator numbers count from 1 while the JSON list counts from 0, so number 3 means
    // choices[2]. The assertion before the loop keeps an empty list from passing unnoticed.
    for (const auto& number : blend["separators"]) {
        EXPECT_EQ(blend["choices"][number.get<std::size_t>() - 1], "(-") << "choice " << number;
    }
    const json& size = Control(session, "Cell Size");
    // The slider's range is narrower than the valid one: it starts at 4, while the refusal of 9000
    // in the bad request cases names 2 to 8000 as valid.
    EXPECT_EQ(size["slider_min"], 4.0);
    EXPECT_EQ(size["valid_max"], 8000.0);
    // The centre point starts in the middle of the layer, at x = 160 for a width of 320.
    EXPECT_EQ(Control(session, "Grid Center")["x"], kLayerWidth / 2.0);
    EXPECT_EQ(Control(session, "Swap Colors")["label"], "Swap");
    EXPECT_EQ(Control(session, "Rendering")["collapsed"], true);
    EXPECT_EQ(Control(session, "Grid")["collapsed"], false);
}

TEST_F(ServeApi, ChangesFollowTheModulesStateAsTesselParamsShowsIt) {
    // Each step and what tessel params shows for the same --set and --press
    // options in the same order.
    const std::vector<ControlChange> steps = {
        {false, "Grid Geometry", "Hex"},    {false, "Blend Mode", "Dither"},
        {false, "Cell Size", "37.5"},       {true, "Swap Colors", ""},
        {false, "Grid Geometry", "Square"},
    };
    // Holds all the steps up to the current one, because the reference is built from nothing each
    // time.
    std::vector<ControlChange> sofar;
    std::uint64_t revision = 0;
    for (const auto& step : steps) {
        const json session = step.press ? Change({{{"press", step.name}}})
                                        : Change({{{"set", step.name}, {"value", step.value}}});
        // A press counts like a set: each accepted request raises the revision by exactly one.
        EXPECT_EQ(session["revision"], ++revision);
        sofar.push_back(step);
        // A new session replays all the steps so far, while the server has applied them one
        // request at a time. Agreement after each step shows that the server's running state has
        // not drifted from what the same options give in one go.
        EffectSession reference(TESSEL_MODULE, host::HostOptions{kLayerWidth, kLayerHeight});
        reference.Prepare(sofar);
        reference.ApplyAt(0.0);
        for (const auto& entry : reference.host().params().Entries()) {
            // Position 0 is the entry the API does not list, so the control for position p is at
            // index p - 1.
            if (entry.position == 0) continue;
            const json& control = session["controls"][std::size_t(entry.position - 1)];
            EXPECT_EQ(control["enabled"], entry.enabled())
                << entry.name() << " after " << step.name;
            EXPECT_EQ(control["hidden"], entry.hidden) << entry.name() << " after " << step.name;
            // The value is compared only for entries that hold one. Enabled and hidden are
            // compared for all the listed entries.
            if (host::HoldsValue(entry.def)) {
                EXPECT_EQ(control["value"], host::FormatControlValue(entry.def))
                    << entry.name() << " after " << step.name;
            }
        }
    }
    // The module's own word on the state, spot-checked.
    const json hex = Session();
    // This state follows the last step, which went back to Square; the swap and the Dither blend
    // mode of the earlier steps still hold.
    EXPECT_NE(Control(hex, "Color 1")["value"], Control(hex, "Color 1")["default"])
        << "Swap Colors moved the colours";
    EXPECT_EQ(Control(hex, "Dither Seed")["enabled"], true);
    EXPECT_EQ(Control(hex, "Color 3")["hidden"], true) << "Square hides the third colour again";
}

TEST_F(ServeApi, FramesAreTheSmartRenderAndDraftsAreDownsampled) {
    // Partly transparent tiles and antialiased edges: the picture's colour
    // must reach the page straight, as it is.
    const json session = Change({{{"set", "Grid Geometry"}, {"value", "Triangle"}},
                                 {{"set", "Blend Mode"}, {"value", "Stencil Alpha"}},
                                 {{"set", "Grid Rotation"}, {"value", "30"}},
                                 {{"set", "Opacity 1"}, {"value", "35"}}});
    const std::uint64_t revision = session["revision"];
    const Answer full = Get("/api/frame?revision=" + std::to_string(revision));
    ASSERT_EQ(full.status, 200) << full.body;
    EXPECT_EQ(full.contentType, "image/png");
    EXPECT_EQ(full.Header("X-Tessel-Downsample"), "1/1");
    EXPECT_EQ(full.Header("X-Tessel-Revision"), std::to_string(revision));

    // The PNG holds the render tessel render makes for the same values.
    const fs::path png = base_ / "frame.png";
    // Written beside the served folder, not in it. The temporary stream closes, and so flushes,
    // before the next statement reads the file back.
    std::ofstream(png, std::ios::binary) << full.body;
    const World shown = ReadImageFile(png.string()).picture;
    // Renders the same four settings in this process, without the server, on a solid layer of the
    // same size. The result is the picture the PNG has to match.
    EffectSession reference(TESSEL_MODULE, host::HostOptions{kLayerWidth, kLayerHeight});
    reference.Prepare({{false, "Grid Geometry", "Triangle"},
                       {false, "Blend Mode", "Stencil Alpha"},
                       {false, "Grid Rotation", "30"},
                       {false, "Opacity 1", "35"}});
    reference.ApplyAt(0.0);
    const World layer = LoadLayer({"", "320x180", ""}, std::nullopt);
    const World expected = RenderFrame(reference.host(), layer, FrameSpec{}, [] {}).picture;
    int partlyTransparent = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const double alpha = expected.Channel(x, y, 0);
            // Counts pixels whose alpha lies strictly between 0 and full scale. At full alpha,
            // straight and premultiplied colour are the same, so without such pixels the
            // comparison below could not tell which of the two the page receives.
            partlyTransparent += alpha > 0 && alpha < vexa::host::FullScale(expected.depth());
        }
    }
    ASSERT_GT(partlyTransparent, 0) << "the case shows no partial alpha";
    EXPECT_TRUE(shown.SameBytes(expected)) << "the preview differs from the render";

    const Answer draft = Get("/api/frame?revision=" + std::to_string(revision) + "&draft=1");
    ASSERT_EQ(draft.status, 200) << draft.body;
    const std::string factor = draft.Header("X-Tessel-Downsample");
    EXPECT_TRUE(factor == "1/1" || factor == "1/2" || factor == "1/3" || factor == "1/4") << factor;

    // A change makes the revision's frame stale.
    Change({{{"set", "Cell Size"}, {"value", "20"}}});
    const Answer stale = Get("/api/frame?revision=" + std::to_string(revision));
    EXPECT_EQ(stale.status, 409);
    // The refusal carries the current revision, so a page that is behind learns which one to ask
    // for next.
    EXPECT_EQ(stale.Json()["revision"], revision + 1);
}

TEST_F(ServeApi, RawFramesHoldThePngsPixelsAndDraftsTakeTheAskedSize) {
    const json session = Change({{{"set", "Grid Geometry"}, {"value", "Hex"}},
                                 {{"set", "Opacity 2"}, {"value", "40"}}});
    // The type is spelled out because std::to_string has an overload for each number type and
    // could not choose one for a JSON value.
    const std::string revision = std::to_string(session["revision"].get<std::uint64_t>());
    const Answer png = Get("/api/frame?revision=" + revision + "&format=png");
    ASSERT_EQ(png.status, 200) << png.body;
    const fs::path file = base_ / "frame.png";
    std::ofstream(file, std::ios::binary) << png.body;
    const World shown = ReadImageFile(file.string()).picture;

    // Rows top to bottom, red, green, blue, alpha: the PNG's pixels exactly.
    const Answer raw = Get("/api/frame?revision=" + revision + "&format=rgba");
    ASSERT_EQ(raw.status, 200) << raw.body;
    EXPECT_EQ(raw.contentType, "application/octet-stream");
    EXPECT_EQ(raw.Header("X-Tessel-Width"), std::to_string(kLayerWidth));
    EXPECT_EQ(raw.Header("X-Tessel-Height"), std::to_string(kLayerHeight));
    // 320 x 180 pixels of 4 bytes make 230400. The check is fatal because the loop below reads the
    // body by computed offsets and would run past the end of a shorter one.
    ASSERT_EQ(raw.body.size(), std::size_t(kLayerWidth) * kLayerHeight * 4);
    int mismatches = 0;
    for (int y = 0; y < kLayerHeight; ++y) {
        for (int x = 0; x < kLayerWidth; ++x) {
            // Rows follow each other without padding: pixel (5, 2) starts at (2 * 320 + 5) * 4 =
            // 2580. The bytes are read as unsigned because values above 127 could otherwise turn
            // negative and never match.
            const auto* rgba = reinterpret_cast<const unsigned char*>(raw.body.data()) +
                               (std::size_t(y) * kLayerWidth + x) * 4;
            for (int c = 0; c < 4; ++c) {
                // World channels are alpha, red, green, blue.
                const double expected = shown.Channel(x, y, (c + 1) % 4);
                // The counter moves only when the bytes differ. The first five differences are
                // printed and the rest just counted, so a wholly wrong picture does not write
                // 230400 messages.
                if (rgba[c] != expected && mismatches++ < 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " byte " << c << ": "
                                  << int(rgba[c]) << " against the PNG's " << expected;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);

    // The draft at the size the page chose; the server's own choice is never
    // full size either.
    for (const int factor : {2, 3, 4}) {
        const Answer draft = Get("/api/frame?revision=" + revision +
                                 "&format=rgba&draft=1&downsample=" + std::to_string(factor));
        ASSERT_EQ(draft.status, 200) << draft.body;
        EXPECT_EQ(draft.Header("X-Tessel-Downsample"), "1/" + std::to_string(factor));
        const int width = std::stoi(draft.Header("X-Tessel-Width"));
        const int height = std::stoi(draft.Header("X-Tessel-Height"));
        // The division drops the remainder, so 320 / 3 gives 106 where the exact width is 106.67.
        // The margin of 1 accepts rounding either way.
        EXPECT_NEAR(width, kLayerWidth / factor, 1) << "at 1/" << factor;
        EXPECT_NEAR(height, kLayerHeight / factor, 1) << "at 1/" << factor;
        // Uses the width and height the server reported, which may differ by one from the
        // quotient, so this checks that the headers describe the body that came with them.
        EXPECT_EQ(draft.body.size(), std::size_t(width) * height * 4) << "at 1/" << factor;
    }
    const Answer chosen = Get("/api/frame?revision=" + revision + "&draft=1");
    ASSERT_EQ(chosen.status, 200) << chosen.body;
    EXPECT_NE(chosen.Header("X-Tessel-Downsample"), "1/1");
}

// The page asks for the picture of the revision its change will make
// together with the change, on another connection.
TEST_F(ServeApi, AFrameOfTheNextRevisionWaitsForItsChange) {
    // Read from the server, not assumed to be 0: the revisions asked for below are counted from
    // this one.
    const std::uint64_t before = Session()["revision"];
    const std::string next = std::to_string(before + 1);
    Answer ahead;
    std::thread asking([&] { ahead = Get("/api/frame?format=rgba&revision=" + next); });
    // Most often the picture is asked for first; either order must work.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const json changed = Change({{{"set", "Grid Rotation"}, {"value", "15"}}});
    // The other thread writes `ahead`, so it may be read only after this join. The join also has
    // to come before the first fatal assertion, which would otherwise leave the test with a
    // joinable thread and end the process.
    asking.join();
    ASSERT_EQ(changed["revision"], before + 1);
    ASSERT_EQ(ahead.status, 200) << ahead.body;
    EXPECT_EQ(ahead.Header("X-Tessel-Revision"), next);
    const Answer after = Get("/api/frame?format=rgba&revision=" + next);
    ASSERT_EQ(after.status, 200) << after.body;
    // Written as EXPECT_TRUE on purpose: EXPECT_EQ would print both raw pictures of 230400 bytes
    // when they differ.
    EXPECT_TRUE(ahead.body == after.body) << "the picture asked for ahead is not the change's";

    // A refused change makes no revision: the picture waiting for it is
    // superseded by the current one, as soon as the refusal is out.
    const std::string unmade = std::to_string(before + 2);
    std::thread refused([&] { ahead = Get("/api/frame?revision=" + unmade + "&draft=1"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Sent with Post because Change expects a 200. "x" is not a number, so the request is refused
    // and before + 1 stays the current revision.
    const Answer bad =
        Post("/api/changes", json{{"changes", {{{"set", "Grid Rotation"}, {"value", "x"}}}}}.dump());
    refused.join();
    EXPECT_EQ(bad.status, 400) << bad.body;
    EXPECT_EQ(ahead.status, 409) << ahead.body;
    // The waiting request is told the revision that still holds, not the one it hoped for.
    EXPECT_EQ(ahead.Json()["revision"], before + 1);

    // Only the next revision is waited for.
    const Answer far = Get("/api/frame?revision=" + std::to_string(before + 3));
    // The current revision is before + 1, so before + 3 is two ahead. It is refused even though a
    // later change could still make it.
    EXPECT_EQ(far.status, 409) << far.body;
    EXPECT_EQ(far.Json()["revision"], before + 1);
}

TEST_F(ServeApi, EveryAnswerNamesTheServersSession) {
    const Answer alive = Get("/api/alive");
    ASSERT_EQ(alive.status, 200) << alive.body;
    const std::string id = alive.Header("X-Tessel-Session");
    EXPECT_EQ(id.size(), 32u) << id;
    // One path for each kind of answer: API data, the page, a frame refused for its revision, and
    // an unknown address. The header has to be on the refusals too.
    for (const char* path : {"/api/session", "/", "/api/frame?revision=99", "/api/nothing"}) {
        EXPECT_EQ(Get(path).Header("X-Tessel-Session"), id) << path;
    }
    // Another run of the server is another session.
    PreviewSetup setup;
    setup.module = TESSEL_MODULE;
    setup.layer.size = "16x16";
    setup.folder = folder_.string();
    PreviewSession otherSession(setup);
    PreviewServer other(otherSession, "127.0.0.1");
    // The first server is still running, so this one needs a free port of its own.
    const int port = other.Bind(0);
    std::thread serving([&other] { other.Run(); });
    httplib::Client client("127.0.0.1", port);
    const auto answer = client.Get("/api/alive");
    // The second server is stopped and joined before the first assertion. A fatal failure returns
    // at once, and destroying the still joinable thread would then end the whole test program.
    other.Stop();
    serving.join();
    ASSERT_TRUE(answer) << "the second server did not answer";
    EXPECT_NE(answer->get_header_value("X-Tessel-Session"), id);
}

TEST_F(ServeApi, SaveWritesWhatTheShownCommandRenders) {
    // Five changes in one request make a single revision, which is why the save below names
    // revision 1. They include a press between sets, so the shown command has to reproduce the
    // order as well as the values.
    Change({{{"set", "Grid Geometry"}, {"value", "Hex"}},
            {{"set", "Color 3"}, {"value", "#f2c14e"}},
            {{"press", "Swap Colors"}},
            {{"set", "Gap Width"}, {"value", "3"}},
            {{"set", "Grid Center"}, {"value", "100,50"}}});
    const Answer saved = Post("/api/save", R"({"file": "look.png", "revision": 1})");
    ASSERT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(saved.Json()["saved"], (folder_ / "look.png").string());
    EXPECT_EQ(saved.Json()["width"], kLayerWidth);

    // The command for the same file writes it again, byte for byte: the
    // file's history names the command, and so its output.
    const std::string savedBytes = test_support::ReadWholeFile(folder_ / "look.png");
    const Answer command = Get("/api/command?output=look.png");
    ASSERT_EQ(command.status, 200) << command.body;
    const std::string line = command.Json()["command"];
    ASSERT_EQ(line.rfind("tessel render ", 0), 0u) << line;
    const std::string run = ShellWord(TESSEL_EXE) + line.substr(std::string("tessel").size());
    const test_support::ProcessResult ran = test_support::RunProcess("/bin/sh", {"-c", run});
    ASSERT_EQ(ran.code, 0) << run << "\n" << ran.err;

    EXPECT_EQ(test_support::ReadWholeFile(folder_ / "look.png"), savedBytes) << line;

    // Replacing needs leave; with it the file is written again.
    EXPECT_EQ(Post("/api/save", R"({"file": "look.png", "revision": 1})").status, 409);
    EXPECT_EQ(Post("/api/save", R"({"file": "look.png", "revision": 1, "overwrite": true})").status,
              200);
    // Looks for leftovers of saving, both after the saves that succeeded and after the one refused
    // because the file was there.
    for (const auto& entry : fs::directory_iterator(folder_)) {
        EXPECT_EQ(entry.path().filename().string().find(".tessel-"), std::string::npos)
            << "temporary file left: " << entry.path();
    }
}

TEST_F(ServeApi, SaveGivesTheShownCommandsBytesInEveryFormatItOffers) {
    Change({{{"set", "Gap Width"}, {"value", "3"}}});
    const std::string names[] = {"look.png", "look.tif", "look.tiff", "look.exr"};
    std::map<std::string, std::string> saved;
    for (const auto& name : names) {
        const Answer answer = Post("/api/save", json{{"file", name}, {"revision", 1}}.dump());
        ASSERT_EQ(answer.status, 200) << name << ": " << answer.body;
        // The bytes must be kept now: the command run in the second loop writes to the same names
        // and replaces these files.
        saved[name] = test_support::ReadWholeFile(folder_ / name);
    }
    // A file that recorded the time of writing, to the second, would differ
    // when the command runs a second later.
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    // Running the commands in a loop of their own lets one pause serve all four formats.
    for (const auto& name : names) {
        ASSERT_TRUE(RunShownCommand(name)) << name;
        EXPECT_EQ(test_support::ReadWholeFile(folder_ / name), saved[name]) << name;
    }
}

// Names a file system holds that tessel render would read otherwise: frame
// place characters, and bytes that are not UTF-8 (a Latin-1 "café").
const std::string kOddNames[] = {"take #2.png", "we#ird.png", "a%d@$F.png", "caf\xe9.png"};

TEST_F(ServeApi, AnyNameTheFolderHoldsIsListedChosenAndSaved) {
    for (const auto& name : kOddNames) {
        WriteImageFile((folder_ / name).string(), MakeSwatchLayer(40, 30, PixelDepth::k8));
    }
    const json layers = Get("/api/layers").Json();
    for (const auto& name : kOddNames) {
        // The name as the API gives it. JSON text must be UTF-8, so a name with other bytes cannot
        // be listed as it is on disk, and the test looks for its listed form.
        const std::string listed = ListedName(name);
        bool found = false;
        for (const auto& choice : layers["choices"]) found = found || choice["file"] == listed;
        ASSERT_TRUE(found) << listed << " is not in " << layers.dump();

        const Answer chosen = Post("/api/layer", json{{"file", listed}}.dump());
        ASSERT_EQ(chosen.status, 200) << listed << ": " << chosen.body;
        // The chosen file is reported under the name the list gave, so the page can match it with
        // the entry it picked.
        EXPECT_EQ(chosen.Json()["layer"]["input"], listed);
        EXPECT_EQ(chosen.Json()["layer"]["width"], 40) << listed;

        // The page saves under names typed in it, which are UTF-8.
        if (listed != name) continue;
        // The prefix makes a new file name, so the save does not run into the image of the same
        // name made above, while the odd characters stay in it.
        const std::string output = "look " + name;
        // The revision comes from the answer to the layer choice, so the test does not depend on
        // how many revisions the earlier names have made.
        const Answer saved = Post(
            "/api/save", json{{"file", output}, {"revision", chosen.Json()["revision"]}}.dump());
        EXPECT_EQ(saved.status, 200) << output << ": " << saved.body;
        EXPECT_EQ(saved.body.find("--frames"), std::string::npos) << saved.body;
        EXPECT_TRUE(fs::exists(folder_ / output)) << output;
    }
}

// Uses the session directly, without a server: here the frame place character is in the folder's
// own name, which no request carries.
TEST(ServeNames, AFolderWhoseNameHoldsAFramePlaceCharacterSaves) {
    test_support::ScratchFolder scratch("serve-names");
    const fs::path folder = scratch.path() / "sf#2";
    fs::create_directories(folder);
    WriteImageFile((folder / "take #2.png").string(), MakeSwatchLayer(40, 30, PixelDepth::k8));
    PreviewSetup setup;
    setup.module = TESSEL_MODULE;
    setup.layer.size = "32x16";
    setup.folder = folder.string();
    PreviewSession session(setup);
    for (const std::string layer : {"", "take #2.png"}) {
        const PreviewView view = session.ChooseLayer(layer);
        // The width makes the names differ: the 32x16 solid layer gives saved32.png and the 40x30
        // image saved40.png. Saving with overwrite off would otherwise be refused the second time.
        const std::string output = "saved" + std::to_string(view.width) + ".png";
        const auto saved = session.Save(view.revision, output, false);
        // Save returns either the saved file or something else. The assertion comes first because
        // std::get throws when the other kind is held.
        ASSERT_TRUE(std::holds_alternative<SavedFile>(saved)) << layer;
        EXPECT_EQ(std::get<SavedFile>(saved).width, view.width) << layer;
        EXPECT_TRUE(fs::exists(folder / output)) << layer;
    }
}

// Runs the shown command for such names; it relies on tessel render reading
// the escape the command writes (a backslash before a frame place character).
TEST_F(ServeApi, TheShownCommandWritesTheSavedBytesForNamesWithFramePlaceCharacters) {
    WriteImageFile((folder_ / "take #2.png").string(), MakeSwatchLayer(40, 30, PixelDepth::k8));
    const Answer chosen = Post("/api/layer", R"({"file": "take #2.png"})");
    ASSERT_EQ(chosen.status, 200) << chosen.body;
    for (const std::string output : {"we#ird.png", "a%d@$F.tif"}) {
        const Answer saved = Post(
            "/api/save", json{{"file", output}, {"revision", chosen.Json()["revision"]}}.dump());
        ASSERT_EQ(saved.status, 200) << output << ": " << saved.body;
        // Read before the command runs, since the command writes over the same file.
        const std::string bytes = test_support::ReadWholeFile(folder_ / output);
        ASSERT_TRUE(RunShownCommand(output)) << output;
        EXPECT_EQ(test_support::ReadWholeFile(folder_ / output), bytes) << output;
    }
}

TEST_F(ServeApi, AnotherLayerKeepsTheLookAndMovesPointsWithTheLayer) {
    Change({{{"set", "Cell Size"}, {"value", "12"}}, {{"set", "Grid Center"}, {"value", "80,45"}}});
    const Answer layers = Get("/api/layers");
    ASSERT_EQ(layers.status, 200);
    // The solid layer comes first, with an empty file name, then the images by name. The links
    // that lead out of the folder are missing, while garbage.png is listed although it cannot be
    // read.
    EXPECT_EQ(layers.Json()["choices"], (json{{{"file", ""}, {"label", "solid 320x180"}},
                                              {{"file", "garbage.png"}, {"label", "garbage.png"}},
                                              {{"file", "plate.png"}, {"label", "plate.png"}}}));

    const Answer chosen = Post("/api/layer", R"({"file": "plate.png"})");
    ASSERT_EQ(chosen.status, 200) << chosen.body;
    const json session = chosen.Json();
    EXPECT_EQ(session["layer"]["width"], 64);
    EXPECT_EQ(session["layer"]["input"], "plate.png");
    EXPECT_EQ(Control(session, "Cell Size")["value"], "12");
    // Points keep their relative place: 80,45 is a quarter of the way across 320x180, and a
    // quarter of 64x48 is 16,12. Cell Size above is a plain number and stays 12.
    EXPECT_EQ(Control(session, "Grid Center")["value"], "16,12");
    const std::string line = Get("/api/command?output=a.png").Json()["command"];
    EXPECT_NE(line.find("--input " + (folder_ / "plate.png").string()), std::string::npos) << line;

    // An empty name goes back to the solid layer at its original size.
    EXPECT_EQ(Post("/api/layer", R"({"file": ""})").Json()["layer"]["width"], kLayerWidth);
}

// The layer menu reads files as tessel render does: a header that claims
// more than its file holds is refused before anything is allocated for it,
// and the server carries on with the layer it had.
TEST_F(ServeApi, AHostileLayerIsRefusedAndTheServerCarriesOn) {
    // A 29-byte GIF whose screen and first frame claim 23000x23000 pixels.
    const std::string gif(
        "GIF89a\xd8\x59\xd8\x59\0\0\0,\0\0\0\0\xd8\x59\xd8\x59\0"
        "\x02\x02\x4c\x01\0\x3b",
        29);
    // Binary mode writes the bytes unchanged. The file is added here and not in SetUp because the
    // layer list test compares the folder's whole content.
    std::ofstream(folder_ / "wide.gif", std::ios::binary) << gif;
    const Answer refused = Post("/api/layer", R"({"file": "wide.gif"})");
    EXPECT_EQ(refused.status, 400) << refused.body;
    // The claim amounts to 529 million pixels from a file of 29 bytes. Looking for this message
    // shows that it was the declared size that was refused, not some other fault of the file.
    EXPECT_NE(refused.body.find("its header declares 23000x23000 pixels"), std::string::npos)
        << refused.body;
    // A new request after the refusal: the server must still answer, and with the layer it had
    // before.
    const Answer session = Get("/api/session");
    ASSERT_EQ(session.status, 200) << session.body;
    EXPECT_EQ(session.Json()["layer"]["width"], kLayerWidth);
}

TEST_F(ServeApi, SeveralTabsAtOnceKeepOneConsistentState) {
    constexpr int kTabs = 4;
    constexpr int kRounds = 12;
    // The threads only count, and the main thread judges once they are joined. Atomics are needed
    // because all the tabs add to the same two counters.
    std::atomic<int> applied{0};
    std::atomic<int> unexpected{0};
    std::vector<std::thread> tabs;
    for (int tab = 0; tab < kTabs; ++tab) {
        // `tab` is captured by value because the loop goes on changing it while the threads run.
        tabs.emplace_back([&, tab] {
            httplib::Client client("127.0.0.1", port_);
            client.set_read_timeout(60);
            for (int round = 0; round < kRounds; ++round) {
                // Cell Size tells the tabs apart, from 10 to 13, and Grid Rotation tells the
                // rounds apart, from 0 to 11. Both go in one request, so each round should make
                // one revision.
                const json body = {
                    {"changes",
                     {{{"set", "Cell Size"}, {"value", std::to_string(10 + tab)}},
                      {{"set", "Grid Rotation"}, {"value", std::to_string(round)}}}}};
                auto changed = client.Post("/api/changes", body.dump(), "application/json");
                if (!changed || changed->status != 200) {
                    ++unexpected;
                    // Without an accepted change there is no revision to ask a frame for or to
                    // save.
                    continue;
                }
                ++applied;
                const auto revision = json::parse(changed->body)["revision"].get<std::uint64_t>();
                auto frame = client.Get("/api/frame?revision=" + std::to_string(revision) +
                                        (round % 2 ? "&draft=1" : ""));
                // Another tab may have moved the revision on since this tab's change, so 409 is as
                // good an answer as 200. Anything else, or no answer, counts as unexpected.
                if (!frame || (frame->status != 200 && frame->status != 409)) ++unexpected;
                // Rounds 0, 4 and 8 save. Each tab has its own file and may overwrite it, so a 409
                // here does not come from an existing file.
                if (round % 4 == 0) {
                    auto saved = client.Post("/api/save",
                                             json{{"file", "tab" + std::to_string(tab) + ".png"},
                                                  {"revision", revision},
                                                  {"overwrite", true}}
                                                 .dump(),
                                             "application/json");
                    if (!saved || (saved->status != 200 && saved->status != 409)) ++unexpected;
                }
            }
        });
    }
    for (auto& tab : tabs) tab.join();
    EXPECT_EQ(unexpected, 0);
    const json session = Session();
    // Each accepted change must have made exactly one revision, 48 when all of them succeed. A
    // lost or doubled update would make the two numbers differ.
    EXPECT_EQ(session["revision"], applied.load());
    // Each tab sends its rounds in order, so whichever change the server applied last was some
    // tab's final one, with rotation 11. Which tab that was is left open, so Cell Size is not
    // checked.
    EXPECT_EQ(Control(session, "Grid Rotation")["value"], std::to_string(kRounds - 1));
}

TEST_F(ServeApi, ThePageIsServedFromTheBinary) {
    const Answer page = Get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    // The page must name its script, and the requests below check that the server delivers script
    // and style with their proper types.
    EXPECT_NE(page.body.find("preview.js"), std::string::npos);
    EXPECT_EQ(Get("/preview.js").contentType, "text/javascript; charset=utf-8");
    EXPECT_EQ(Get("/preview.css").contentType, "text/css; charset=utf-8");
    EXPECT_NE(page.Header("Content-Security-Policy"), "");
}

}  // namespace
}  // namespace vexa::cli::serve
