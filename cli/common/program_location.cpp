#include "program_location.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/auxv.h>
#endif

#include <system_error>

#include "regular_file.h"

#ifndef TESSEL_MODULE_FILE_NAME
#define TESSEL_MODULE_FILE_NAME "Vexa_Tessel.so"
#endif
#ifndef TESSEL_INSTALLED_MODULE_FOLDER
#define TESSEL_INSTALLED_MODULE_FOLDER "lib/vexa-tessel"
#endif

namespace fs = std::filesystem;

namespace vexa::cli {
namespace {

constexpr char kModuleFileName[] = TESSEL_MODULE_FILE_NAME;
constexpr char kInstalledModuleFolder[] = TESSEL_INSTALLED_MODULE_FOLDER;

std::optional<fs::path> FindProgramFolder() {
#if defined(_WIN32)
    std::wstring buffer(32768, L'\0');
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) return std::nullopt;
    buffer.resize(length);
    return fs::path(buffer).parent_path();
#else
    std::error_code error;
    // The kernel's own link to the executable, with links already resolved.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error && self.is_absolute()) return self.parent_path();
    // No /proc (a chroot or a container without it): the path the program
    // was started by, as the kernel handed it to the loader. A relative one
    // is relative to the working directory at start, which is why this runs
    // once, first. Started from a descriptor it reads /dev/fd/N, which
    // without /proc leads nowhere: then there is no answer.
    const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (started == nullptr || *started == '\0') return std::nullopt;
    const fs::path program = fs::canonical(started, error);
    if (error || !IsRegularFile(program.string())) return std::nullopt;
    return program.parent_path();
#endif
}

}  // namespace

std::optional<fs::path> ProgramFolder() {
    static const std::optional<fs::path> folder = FindProgramFolder();
    return folder;
}

std::string DefaultModulePath() {
    const std::optional<fs::path> folder = ProgramFolder();
    if (!folder) return {};
    std::error_code error;
    const fs::path beside = *folder / kModuleFileName;
    if (fs::exists(beside, error)) return beside.string();
    // An installed program sits in PREFIX/bin, its module in
    // PREFIX/lib/vexa-tessel.
    const fs::path installed = folder->parent_path() / kInstalledModuleFolder / kModuleFileName;
    if (fs::exists(installed, error)) return installed.string();
    return beside.string();
}

}  // namespace vexa::cli
