// A library planted in a shared folder under the module's file name. Loading
// it at all runs this constructor, which leaves a mark in the working
// directory for the module search test to find.
#include <fcntl.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void LeaveMark() {
    const int fd = ::open("planted-module-ran", O_CREAT | O_WRONLY, 0644);
    if (fd >= 0) ::close(fd);
}

}  // namespace
