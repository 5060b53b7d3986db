#include "dynamic_library.h"

#include <dlfcn.h>

namespace vexa::host {

bool DynamicLibrary::Open(const std::string& path, std::string* error) {
    Close();
    if (path.empty()) {
        if (error) *error = "empty module path";
        return false;
    }
    // dlopen searches LD_LIBRARY_PATH and the system directories for a name
    // without a slash; anchor it to the working directory instead.
    const std::string anchored = path.find('/') == std::string::npos ? "./" + path : path;
    // Resolve everything now so a broken module fails here, not mid-render;
    // keep its symbols out of the global namespace.
    handle_ = dlopen(anchored.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        if (error) {
            const char* message = dlerror();
            *error = message ? message : "cannot open " + path;
        }
        return false;
    }
    return true;
}

void DynamicLibrary::Close() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

void* DynamicLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr || name == nullptr) return nullptr;
    return dlsym(handle_, name);
}

}  // namespace vexa::host
