// An HTTP server that bounds everything a client makes it hold: the request
// head, the body (with a length or in chunks), the time a request may take
// to arrive, idle connections and the number of connections.
//
// cpp-httplib reads a request itself, one thread per connection: a header
// block is read without a total limit, a chunked body without the payload
// limit, and a client sending a byte now and then keeps its thread for
// ever. So this server takes each connection from the library as it is
// accepted, waits for its requests in one thread that watches every
// connection at once, and hands the library only complete requests within
// the limits, read back from memory.
#pragma once

#include <httplib.h>

#include <memory>

#include "server_limits.h"

namespace vexa::cli::serve {

class BoundedServer : public httplib::Server {
public:
    explicit BoundedServer(const ServerLimits& limits);
    ~BoundedServer() override;

    class Room;

private:
    // Called by the library for each accepted connection.
    bool process_and_close_socket(socket_t sock) override;

    // Answers one complete request held in `stream`; false when the
    // connection is to be closed.
    bool AnswerOne(httplib::Stream& stream, bool closeAfter);

    const ServerLimits limits_;
    std::unique_ptr<Room> room_;
};

}  // namespace vexa::cli::serve
