// Windows build of DynamicLibrary: LoadLibrary and GetProcAddress.
#include "dynamic_library.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <utility>

namespace vexa::host {
namespace {

std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                      static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        wide.data(), n);
    return wide;
}

// The system's text for an error code, without its trailing line break.
std::string SystemMessage(DWORD code) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n > 0 && text != nullptr ? std::string(text, n) : std::string();
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace

bool DynamicLibrary::Open(const std::string& path, std::string* error) {
    Close();
    if (path.empty()) {
        if (error) *error = "empty module path";
        return false;
    }
    const std::wstring wide = Widen(path);
    if (wide.empty()) {
        if (error) *error = "module path is not valid UTF-8: " + path;
        return false;
    }
    // LoadLibrary looks a relative name up on the DLL search path (the
    // program's folder, the system folders, PATH). Make it absolute first so
    // the module loaded is always the file named, relative to the working
    // directory.
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(needed, L'\0');
    const DWORD written =
        needed > 0 ? GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr) : 0;
    if (written == 0 || written >= needed) {
        if (error) *error = "cannot resolve " + path + ": " + SystemMessage(GetLastError());
        return false;
    }
    full.resize(written);
    // No "cannot find" message boxes for a missing file or dependency: the
    // failure comes back as an error. LOAD_WITH_ALTERED_SEARCH_PATH looks for
    // the module's own dependencies beside it, as hosts do.
    DWORD old_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
    HMODULE module = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD code = GetLastError();
    SetThreadErrorMode(old_mode, nullptr);
    if (module == nullptr) {
        if (error) *error = "cannot load " + path + ": " + SystemMessage(code);
        return false;
    }
    handle_ = module;
    return true;
}

void DynamicLibrary::Close() {
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = nullptr;
    }
}

void* DynamicLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr || name == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace vexa::host
