#include "preview_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "bounded_server.h"
#include "cli_error.h"
#include "control_json.h"
#include "host_error.h"
#include "page_assets.h"
#include "preview_image.h"
#include "preview_json.h"
#include "text.h"

namespace vexa::cli::serve {
namespace {

using json = nlohmann::ordered_json;

// A batch holds at most one change per control, and the effect has fewer.
constexpr std::size_t kMaxChanges = 64;
// Longer than any control name, value or file name the page sends.
constexpr std::size_t kMaxTextBytes = 1024;
// How often Stop looks again whether serving has begun.
constexpr std::chrono::milliseconds kStopPoll{5};

// A request the API refuses: its status, one-line message and, when the
// message is about a control, that control's name.
struct RequestError {
    int status;
    std::string message;
    std::string control;
};

[[noreturn]] void Refuse(int status, const std::string& message) {
    throw RequestError{status, message, ""};
}

// Text in JSON may come from file names and typed values that are not
// UTF-8; such bytes are replaced rather than failing the whole answer.
std::string Dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void SendJson(httplib::Response& response, const json& body, int status = 200) {
    response.status = status;
    response.set_content(Dump(body), "application/json; charset=utf-8");
}

void SendError(httplib::Response& response, const RequestError& error) {
    json body = {{"error", error.message}};
    if (!error.control.empty()) body["control"] = error.control;
    SendJson(response, body, error.status);
}

json ParseBody(const httplib::Request& request, std::initializer_list<std::string_view> fields) {
    json body = json::parse(request.body, nullptr, /*allow_exceptions=*/false);
    if (body.is_discarded()) Refuse(400, "the request body is not valid JSON");
    if (!body.is_object()) Refuse(400, "the request body must be a JSON object");
    for (const auto& item : body.items()) {
        if (std::find(fields.begin(), fields.end(), item.key()) == fields.end()) {
            Refuse(400, "unknown field " + Quoted(item.key()));
        }
    }
    return body;
}

std::string TextField(const json& object, const char* key, bool required) {
    const auto found = object.find(key);
    if (found == object.end()) {
        if (required) Refuse(400, std::string("missing field \"") + key + "\"");
        return "";
    }
    if (!found->is_string()) Refuse(400, std::string("field \"") + key + "\" must be a string");
    const std::string& text = found->get_ref<const std::string&>();
    if (text.size() > kMaxTextBytes) Refuse(400, std::string("field \"") + key + "\" is too long");
    return text;
}

bool FlagField(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return false;
    if (!found->is_boolean())
        Refuse(400, std::string("field \"") + key + "\" must be true or false");
    return found->get<bool>();
}

std::uint64_t RevisionOf(const json& value) {
    if (!value.is_number_unsigned()) Refuse(400, "\"revision\" must be a whole number");
    return value.get<std::uint64_t>();
}

std::uint64_t RevisionOf(const std::string& text) {
    constexpr std::size_t kMaxDigits = 19;  // every such number fits 64 bits
    if (text.empty() || text.size() > kMaxDigits ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        Refuse(400, "\"revision\" must be a whole number");
    }
    return std::stoull(text);
}

std::vector<ControlChange> ChangesOf(const json& body) {
    const auto list = body.find("changes");
    if (list == body.end()) Refuse(400, "missing field \"changes\"");
    if (!list->is_array()) Refuse(400, "field \"changes\" must be a list");
    if (list->empty()) Refuse(400, "field \"changes\" is empty");
    if (list->size() > kMaxChanges) {
        Refuse(400, "at most " + std::to_string(kMaxChanges) + " changes at once");
    }
    std::vector<ControlChange> changes;
    for (const json& item : *list) {
        try {
            changes.push_back(ChangeFromJson(item));
        } catch (const ChangeFormError& e) {
            throw RequestError{400, std::string("a change ") + e.what(), e.control()};
        }
        const ControlChange& change = changes.back();
        if (change.name.size() > kMaxTextBytes || change.value.size() > kMaxTextBytes) {
            throw RequestError{400, "a change's name or value is too long", ""};
        }
    }
    return changes;
}

bool IsIpAddress(const std::string& text) {
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.c_str(), address) == 1 ||
           inet_pton(AF_INET6, text.c_str(), address) == 1;
}

// The host part of a Host header: "127.0.0.1:8000" -> "127.0.0.1",
// "[::1]:8000" -> "::1".
std::string HostName(const std::string& header) {
    if (!header.empty() && header.front() == '[') {
        const auto close = header.find(']');
        return close == std::string::npos ? header : header.substr(1, close - 1);
    }
    return header.substr(0, header.find(':'));
}

bool IsJson(const httplib::Request& request) {
    const std::string type = request.get_header_value("Content-Type");
    const std::string_view media = Trim(std::string_view(type).substr(0, type.find(';')));
    return EqualsIgnoreCase(media, "application/json");
}

int StatusOf(const FolderError& error) {
    switch (error.kind()) {
        case FolderError::Kind::kOutside:
            return 403;
        case FolderError::Kind::kMissing:
            return 404;
        case FolderError::Kind::kBadName:
            return 400;
    }
    return 400;
}

int StatusOf(const CliError& error) {
    switch (error.code()) {
        case ExitCode::kUsage:
        case ExitCode::kInput:
        case ExitCode::kTooLarge:
            return 400;
        default:
            return 500;
    }
}

// Runs a handler and answers every way it can fail with a status and a
// JSON message; nothing escapes to the server's threads.
template <typename Handler>
httplib::Server::Handler Answer(Handler handler) {
    return [handler](const httplib::Request& request, httplib::Response& response) {
        RequestError error{500, "", ""};
        try {
            handler(request, response);
            return;
        } catch (const RequestError& e) {
            error = e;
        } catch (const BadChange& e) {
            error = RequestError{400, e.what(), e.control()};
        } catch (const FolderError& e) {
            error = RequestError{StatusOf(e), e.what(), ""};
        } catch (const FileExists& e) {
            error = RequestError{409, e.what(), ""};
        } catch (const CliError& e) {
            error = RequestError{StatusOf(e), e.what(), ""};
        } catch (const host::HostError& e) {
            error = RequestError{500, e.what(), ""};
        } catch (const std::bad_alloc&) {
            error = RequestError{503, "out of memory", ""};
        } catch (const std::exception& e) {
            error = RequestError{500, std::string("unexpected failure: ") + e.what(), ""};
        }
        // The message may quote a file name from the page; the log is a
        // terminal, which must not take its bytes as commands.
        if (error.status >= 500) std::cerr << "tessel serve: " << Printable(error.message) << "\n";
        SendError(response, error);
    };
}

json SupersededJson(const Superseded& superseded) {
    return {{"error", "superseded: the controls changed; the page asks for the new picture"},
            {"revision", superseded.current}};
}

// Checks every request must pass before it reaches a handler; `host` is the
// address the server listens on.
httplib::Server::HandlerResponse CheckRequest(const httplib::Request& request,
                                              httplib::Response& response,
                                              const std::string& host) {
    // A web page elsewhere can make the browser send requests here; a
    // name that resolves to this machine only lately (DNS rebinding)
    // shows in the Host header, so only addresses and localhost pass.
    const std::string hostHeader = request.get_header_value("Host");
    const std::string name = HostName(hostHeader);
    if (hostHeader.empty() ||
        !(IsIpAddress(name) || EqualsIgnoreCase(name, "localhost") || name == host)) {
        SendError(response, {403,
                             "requests must name this server by its address or "
                             "localhost in the Host header",
                             ""});
        return httplib::Server::HandlerResponse::Handled;
    }
    if (request.method == "POST") {
        // Other sites may post forms and plain text here without asking;
        // a JSON body from another origin needs the browser's leave first,
        // which this server never gives.
        if (!IsJson(request)) {
            SendError(response, {415, "the request body must be application/json", ""});
            return httplib::Server::HandlerResponse::Handled;
        }
        const std::string origin = request.get_header_value("Origin");
        if (!origin.empty() && origin != "http://" + hostHeader) {
            SendError(response, {403, "requests from other sites are refused", ""});
            return httplib::Server::HandlerResponse::Handled;
        }
    }
    return httplib::Server::HandlerResponse::Unhandled;
}

// The draft size the page asks for, from its measured round trips; 0 when
// it leaves the choice to the server.
int DraftDownsampleOf(const httplib::Request& request, bool draft) {
    if (!request.has_param("downsample")) return 0;
    const std::string text = request.get_param_value("downsample");
    if (!draft) Refuse(400, "\"downsample\" goes with draft=1");
    if (text.size() != 1 || !IsDraftDownsample(text[0] - '0')) {
        Refuse(400, "\"downsample\" must be 2, 3 or 4");
    }
    return text[0] - '0';
}

// Whether the page asks for raw pixels (format=rgba) instead of a PNG.
bool WantsRgba(const httplib::Request& request) {
    if (!request.has_param("format")) return false;
    const std::string text = request.get_param_value("format");
    if (text != "png" && text != "rgba") Refuse(400, "\"format\" must be png or rgba");
    return text == "rgba";
}

// The picture as raw bytes, sent from the one buffer they are made in.
void SendRgba(httplib::Response& response, const World& picture) {
    const std::size_t size = PreviewRgbaSize(picture);
    const std::shared_ptr<unsigned char[]> pixels(new unsigned char[size]);
    PreviewRgba(picture, pixels.get());
    response.set_content_provider(
        size, "application/octet-stream",
        [pixels](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return sink.write(reinterpret_cast<const char*>(pixels.get()) + offset, length);
        });
}

// GET /api/frame?revision=R[&draft=1[&downsample=N]][&format=png|rgba]
void AnswerFrame(PreviewSession& session, const httplib::Request& request,
                 httplib::Response& response) {
    if (!request.has_param("revision")) Refuse(400, "missing parameter \"revision\"");
    const std::uint64_t revision = RevisionOf(request.get_param_value("revision"));
    bool draft = false;
    if (request.has_param("draft")) {
        const std::string text = request.get_param_value("draft");
        if (text != "0" && text != "1") Refuse(400, "\"draft\" must be 0 or 1");
        draft = text == "1";
    }
    const int downsample = DraftDownsampleOf(request, draft);
    const bool rgba = WantsRgba(request);
    auto rendered = session.Render(revision, draft, downsample);
    if (const auto* superseded = std::get_if<Superseded>(&rendered)) {
        SendJson(response, SupersededJson(*superseded), 409);
        return;
    }
    const PreviewFrame& frame = std::get<PreviewFrame>(rendered);
    char renderMs[32];
    std::snprintf(renderMs, sizeof renderMs, "%.1f", frame.renderMs);
    response.set_header("X-Tessel-Revision", std::to_string(frame.revision));
    response.set_header("X-Tessel-Downsample", "1/" + std::to_string(frame.downsample));
    response.set_header("X-Tessel-Render-Ms", renderMs);
    response.set_header("X-Tessel-Width", std::to_string(frame.picture.width()));
    response.set_header("X-Tessel-Height", std::to_string(frame.picture.height()));
    if (rgba) {
        SendRgba(response, frame.picture);
    } else {
        response.set_content(EncodePreviewPng(frame.picture), "image/png");
    }
}

// A new id for each run of the server, sent with every answer: a page that
// sees it change knows the server was restarted and reloads everything.
std::string NewSessionId() {
    std::random_device entropy;
    constexpr char kDigits[] = "0123456789abcdef";
    constexpr int kIdDigits = 32;
    std::string id;
    for (int i = 0; i < kIdDigits; ++i) id += kDigits[entropy() % 16];
    return id;
}

// POST /api/save
void AnswerSave(PreviewSession& session, const httplib::Request& request,
                httplib::Response& response) {
    const json body = ParseBody(request, {"file", "revision", "overwrite"});
    const std::string file = TextField(body, "file", true);
    if (!body.contains("revision")) Refuse(400, "missing field \"revision\"");
    const std::uint64_t revision = RevisionOf(body["revision"]);
    auto saved = session.Save(revision, file, FlagField(body, "overwrite"));
    if (const auto* superseded = std::get_if<Superseded>(&saved)) {
        SendJson(response,
                 {{"error", "the controls changed before the save; save again"},
                  {"revision", superseded->current}},
                 409);
        return;
    }
    const SavedFile& done = std::get<SavedFile>(saved);
    SendJson(response, {{"saved", done.path},
                        {"width", done.width},
                        {"height", done.height},
                        {"depth", host::DepthBits(done.depth)}});
}

// GET /api/layers
void AnswerLayers(PreviewSession& session, httplib::Response& response) {
    json choices = json::array();
    for (const auto& choice : session.LayerChoices()) {
        choices.push_back({{"file", choice.file}, {"label", choice.label}});
    }
    SendJson(response, {{"folder", session.folder().given()}, {"choices", choices}});
}

// The page's own files.
void AnswerPage(const httplib::Request& request, httplib::Response& response) {
    const PageAsset* asset = FindPageAsset(request.path);
    if (asset == nullptr) {
        SendError(response, {404, "no such page or API", ""});
        return;
    }
    response.set_content(asset->bytes.data(), asset->bytes.size(),
                         std::string(asset->contentType).c_str());
}

}  // namespace

PreviewServer::PreviewServer(PreviewSession& session, std::string host, const ServerLimits& limits)
    : session_(session), host_(std::move(host)), server_(std::make_unique<BoundedServer>(limits)) {
    server_->set_default_headers({
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        // The page runs only its own files and may not be framed by another
        // site, which could otherwise trick a click onto Save.
        {"Content-Security-Policy",
         "default-src 'self'; img-src 'self' blob: data:; frame-ancestors 'none'; "
         "form-action 'none'; base-uri 'none'"},
        {"X-Tessel-Session", NewSessionId()},
    });
    Routes();
}

PreviewServer::~PreviewServer() = default;

void PreviewServer::Routes() {
    // Checks every request must pass before it reaches a handler.
    server_->set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            return CheckRequest(request, response, host_);
        });
    server_->set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return;
        const char* message = response.status == 404   ? "no such page or API"
                              : response.status == 413 ? "the request body is too large"
                                                       : "bad request";
        SendError(response, {response.status, message, ""});
    });
    server_->set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            SendError(response, {500, "unexpected failure", ""});
        });

    server_->Get("/api/session",
                 Answer([this](const httplib::Request&, httplib::Response& response) {
                     SendJson(response, ViewJson(session_.View()));
                 }));

    server_->Post("/api/changes",
                  Answer([this](const httplib::Request& request, httplib::Response& response) {
                      const json body = ParseBody(request, {"changes"});
                      SendJson(response, ViewJson(session_.Apply(ChangesOf(body))));
                  }));

    server_->Get("/api/frame",
                 Answer([this](const httplib::Request& request, httplib::Response& response) {
                     AnswerFrame(session_, request, response);
                 }));

    server_->Post("/api/save",
                  Answer([this](const httplib::Request& request, httplib::Response& response) {
                      AnswerSave(session_, request, response);
                  }));

    server_->Get("/api/command",
                 Answer([this](const httplib::Request& request, httplib::Response& response) {
                     if (!request.has_param("output")) Refuse(400, "missing parameter \"output\"");
                     const std::string output = request.get_param_value("output");
                     if (output.size() > kMaxTextBytes) Refuse(400, "\"output\" is too long");
                     SendJson(response, {{"command", session_.Command(output)}});
                 }));

    // Asked every second by an idle page, to notice at once that the server
    // is gone or was restarted; it takes no lock, so a render does not hold
    // it up.
    server_->Get("/api/alive", [](const httplib::Request&, httplib::Response& response) {
        SendJson(response, {{"alive", true}});
    });

    server_->Get("/api/layers",
                 Answer([this](const httplib::Request&, httplib::Response& response) {
                     AnswerLayers(session_, response);
                 }));

    server_->Post(
        "/api/layer", Answer([this](const httplib::Request& request, httplib::Response& response) {
            const json body = ParseBody(request, {"file"});
            if (!body.contains("file")) Refuse(400, "missing field \"file\"");
            SendJson(response, ViewJson(session_.ChooseLayer(TextField(body, "file", true))));
        }));

    server_->Get(R"(/[A-Za-z0-9._-]*)",
                 [](const httplib::Request& request, httplib::Response& response) {
                     AnswerPage(request, response);
                 });
}

int PreviewServer::Bind(int port) {
    const bool bound = port == 0 ? (port = server_->bind_to_any_port(host_)) > 0
                                 : server_->bind_to_port(host_, port);
    if (!bound) {
        throw CliError(ExitCode::kUsage, "cannot listen on " + host_ + " port " +
                                             std::to_string(port) +
                                             ": the address is in use or not this machine's "
                                             "(choose another with --port or --host)");
    }
    port_ = port;
    return port_;
}

void PreviewServer::Run() {
    started_ = true;
    if (!stopRequested_) server_->listen_after_bind();
    finished_ = true;
}

void PreviewServer::Stop() {
    stopRequested_ = true;
    // Run, when it begins, sees the request.
    if (!started_) return;
    // The server ignores a stop that comes before it has begun listening,
    // so wait until it has, or until Run has seen the request and returned.
    while (!finished_) {
        if (server_->is_running()) {
            server_->stop();
            return;
        }
        std::this_thread::sleep_for(kStopPoll);
    }
}

std::string PreviewServer::Url() const {
    // A browser reaches a server listening on every address through loopback.
    std::string host = host_ == "0.0.0.0" ? "127.0.0.1" : host_ == "::" ? "::1" : host_;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(port_) + "/";
}

}  // namespace vexa::cli::serve
