// Loading a shared module and looking up its exported symbols. The one place
// that knows how the platform does it, so a Windows build only swaps the .cpp.
#pragma once

#include <string>
#include <utility>

namespace vexa::host {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary() { Close(); }
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)) {}
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }

    // Opens the module at `path`. A bare file name is taken relative to the
    // working directory, never looked up on the loader's search path, so the
    // module loaded is always the file named. On failure returns false and
    // leaves the platform's message in *error.
    bool Open(const std::string& path, std::string* error);
    void Close();
    bool is_open() const { return handle_ != nullptr; }

    // The address of an exported symbol, or nullptr.
    void* Symbol(const char* name) const;

private:
    void* handle_ = nullptr;
};

}  // namespace vexa::host
