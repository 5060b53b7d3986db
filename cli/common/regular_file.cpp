/*
 * Uses stat, not lstat, so a link is judged by its target; errno is saved at once and turned into
 * text only when Why is called.
 */
#include "regular_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace vexa::cli {

std::string FileCheck::Why() const {
    return error != 0 ? std::string(std::strerror(error)) : std::string("not a regular file");
}

FileCheck CheckRegularFile(const std::string& path) {
    FileCheck check;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        check.error = errno;
        return check;
    }
    check.regular = S_ISREG(status.st_mode);
    if (check.regular) check.size = std::uintmax_t(status.st_size);
    return check;
}

}  // namespace vexa::cli
