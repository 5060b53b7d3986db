// The HTTP side of `tessel serve`: the page's files and the JSON API it
// uses, over one PreviewSession. docs/preview.md describes the API.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "preview_session.h"
#include "server_limits.h"

namespace httplib {
class Server;
}

namespace vexa::cli::serve {

class PreviewServer {
public:
    // `host` is the address to listen on; requests must name it, an IP
    // address or localhost in their Host header. `limits` bound what each
    // client may make the server hold.
    PreviewServer(PreviewSession& session, std::string host, const ServerLimits& limits = {});
    ~PreviewServer();
    PreviewServer(const PreviewServer&) = delete;
    PreviewServer& operator=(const PreviewServer&) = delete;

    // Listens on `port` (0: a free one, chosen by the system) and returns
    // it. Throws CliError (kUsage) when the address cannot be had.
    int Bind(int port);
    // Serves until Stop. Returns at once if Stop came first.
    void Run();
    // Stops taking connections and lets Run return once the requests in
    // progress are answered. Safe from any thread, before or during Run.
    void Stop();

    // "http://127.0.0.1:8000/"
    std::string Url() const;

private:
    void Routes();

    PreviewSession& session_;
    const std::string host_;
    int port_ = 0;
    std::unique_ptr<httplib::Server> server_;
    std::atomic<bool> started_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> finished_{false};
};

}  // namespace vexa::cli::serve
