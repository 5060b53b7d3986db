// What tessel serve's server lets one client make it hold, and for how long.
#pragma once

#include <chrono>
#include <cstddef>

namespace vexa::cli::serve {

struct ServerLimits {
    // The request line and headers; a browser sends about a kilobyte, and
    // cookies other local servers set can add a few.
    std::size_t headBytes = 32 * 1024;
    // A body, counted without the chunk framing: a few control values or a
    // file name, so anything near this is not from the page.
    std::size_t bodyBytes = 64 * 1024;
    // A connection with no request under way is closed after this.
    std::chrono::milliseconds idle{5000};
    // A request must arrive whole within this from its first byte.
    std::chrono::milliseconds request{10000};
    // An answer must be taken whole within this, and a client that takes
    // nothing of it for `stall` is let go.
    std::chrono::milliseconds answer{60000};
    std::chrono::milliseconds stall{5000};
    // Connections open at once; past it, the one waiting longest for its
    // request is closed to make room.
    std::size_t connections = 256;
    // Requests answered at once; a browser opens up to six connections
    // per tab, so enough for a few tabs.
    std::size_t workers = 24;
};

}  // namespace vexa::cli::serve
