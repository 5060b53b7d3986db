// Whether a path names a regular file, the one check made before any file is
// opened by name: a pipe, a device or a folder would stall or spin whatever
// reads it.
#pragma once

#include <cstdint>
#include <string>

namespace vexa::cli {

struct FileCheck {
    bool regular = false;     // a regular file, links followed
    int error = 0;            // errno when the path cannot be looked at
    std::uintmax_t size = 0;  // its size in bytes, when regular

    // Why it is not a regular file: the system's message, or
    // "not a regular file".
    std::string Why() const;
};

FileCheck CheckRegularFile(const std::string& path);

inline bool IsRegularFile(const std::string& path) { return CheckRegularFile(path).regular; }

}  // namespace vexa::cli
