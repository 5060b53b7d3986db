// The Windows module as a host meets it: the file's export directory, its
// PiPL resource and its imports, read from the file itself, and then the
// same things through the Windows loader (under wine in the test run).
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "entry/pipl.h"
#include "pe_file.h"

using namespace vexa::plugin;

namespace {

using vexa::windows::PeFile;
using vexa::windows::PeResource;

// One file's bytes with what was read from them. An empty error means that both reading and
// parsing succeeded.
struct ParsedFile {
    std::vector<std::uint8_t> bytes;
    PeFile pe;
    std::string error;
};

// A file that cannot be read is not parsed: pe keeps its defaults and error holds the reason.
// Callers therefore check error before they look at pe.
ParsedFile Parse(const std::string& path) {
    ParsedFile file;
    if (vexa::windows::ReadWholeFile(path, &file.bytes, &file.error)) {
        vexa::windows::ParsePeFile(file.bytes, &file.pe, &file.error);
    }
    return file;
}

const ParsedFile& Module() {
    // Parsed on the first call and shared by the tests after that; it is const, so no test can
    // change what another sees.
    static const ParsedFile module = Parse(TESSEL_MODULE_PATH);
    return module;
}

std::string Lower(std::string text) {
    // The parameter is unsigned char because tolower is undefined for negative values other than
    // EOF, which a plain char above 127 can become.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Join(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

// Index and value of the first byte where two buffers differ, for messages.
std::string FirstDifference(const std::vector<std::uint8_t>& got,
                            const std::vector<std::uint8_t>& want) {
    // Only the shared length is compared byte by byte. When one buffer is the start of the other
    // no byte differs, and the sizes are reported instead.
    const std::size_t n = std::min(got.size(), want.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (got[i] != want[i]) {
            return "byte " + std::to_string(i) + " is " + std::to_string(got[i]) + ", want " +
                   std::to_string(want[i]);
        }
    }
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
}

struct ExportCase {
    const char* name;
    std::uint32_t ordinal;
};

// The ordinals are part of what is checked, so this table has to change together with the module's
// exports.
constexpr ExportCase kExports[] = {
    {"EffectMain", 1},
    {"PluginDataEntryFunction2", 2},
};

TEST(ModuleFile, IsA64BitDll) {
    const ParsedFile& module = Module();
    ASSERT_TRUE(module.error.empty()) << TESSEL_MODULE_PATH << ": " << module.error;
    EXPECT_EQ(module.pe.machine, 0x8664) << "not an x86-64 image";
    EXPECT_EQ(module.pe.optional_magic, 0x20b) << "not PE32+";
    EXPECT_TRUE(module.pe.is_dll()) << "characteristics " << module.pe.characteristics;
}

TEST(ModuleFile, ExportDirectoryNamesTheModule) {
    const ParsedFile& module = Module();
    ASSERT_TRUE(module.error.empty()) << module.error;
    EXPECT_EQ(module.pe.export_dll_name, "Vexa_Tessel.aex");
}

TEST(ModuleFile, ExportsTheTwoEntryPointsByNameAndOrdinal) {
    const ParsedFile& module = Module();
    ASSERT_TRUE(module.error.empty()) << module.error;
    std::vector<std::string> names;
    for (const auto& e : module.pe.exports) names.push_back(e.name);
    // Nothing else leaks out: no runtime symbols, no decorated names.
    EXPECT_EQ(module.pe.exports.size(), std::size(kExports)) << "exports: " << Join(names);
    // The line above counts named exports, this one the slots of the address table. A function
    // exported by ordinal alone, or a gap in the ordinals, would show only here.
    EXPECT_EQ(module.pe.export_function_count, std::size(kExports));
    for (const ExportCase& want : kExports) {
        const auto found = std::find_if(module.pe.exports.begin(), module.pe.exports.end(),
                                        [&](const auto& e) { return e.name == want.name; });
        // This has to be an ASSERT, since the lines after it dereference found.
        ASSERT_NE(found, module.pe.exports.end())
            << want.name << " is not exported; exports: " << Join(names);
        EXPECT_EQ(found->ordinal, want.ordinal) << want.name;
        // A zero address marks an unused slot in the export table, so a name leading to one would
        // export nothing.
        EXPECT_NE(found->rva, 0u) << want.name;
    }
}

TEST(ModuleFile, CarriesThePiPLResource) {
    const ParsedFile& module = Module();
    ASSERT_TRUE(module.error.empty()) << module.error;
    // Stops the test when the list is empty, because front() on an empty vector is undefined.
    ASSERT_EQ(module.pe.resources.size(), 1u) << "the PiPL and nothing else";
    const PeResource& pipl = module.pe.resources.front();
    EXPECT_EQ(pipl.type_name, "PIPL");
    // The reader fills in either the text or the number of a tree entry and leaves the other empty
    // or zero. The type is therefore expected as text with id 0, and the resource itself as an id
    // with an empty name.
    EXPECT_EQ(pipl.type_id, 0u) << "the type is a name, not a number";
    EXPECT_EQ(pipl.name, "");
    EXPECT_EQ(pipl.id, kPiPLResourceId);
    EXPECT_EQ(pipl.language, kPiPLLanguage);
    const std::vector<std::uint8_t> want = BuildPiPL();
    EXPECT_EQ(want.size(), kPiPLSize);
    // Compared with == inside EXPECT_TRUE so that a mismatch prints the first differing byte, not
    // two whole buffers.
    EXPECT_TRUE(pipl.bytes == want)
        << "resource differs from BuildPiPL(): " << FirstDifference(pipl.bytes, want);
    // What the build embedded is what the native tool wrote.
    std::vector<std::uint8_t> tool_output;
    std::string error;
    // This file is a second reference: the check above compares with BuildPiPL() compiled into
    // this test, this one with the bytes on disk.
    ASSERT_TRUE(vexa::windows::ReadWholeFile(TESSEL_PIPL_FILE, &tool_output, &error)) << error;
    EXPECT_TRUE(pipl.bytes == tool_output) << "resource differs from " << TESSEL_PIPL_FILE << ": "
                                           << FirstDifference(pipl.bytes, tool_output);
}

// The runtimes are linked in: a module that needs libstdc++-6.dll,
// libgcc_s_seh-1.dll or libwinpthread-1.dll next to the host does not load
// on users' machines. Only DLLs every Windows has may be imported.
bool IsSystemDll(const std::string& name) {
    // Windows ignores case in DLL names and import tables spell them in different ways, such as
    // KERNEL32.dll, so the comparison is made in lower case.
    const std::string dll = Lower(name);
    static const char* const kSystem[] = {"kernel32.dll", "msvcrt.dll", "ucrtbase.dll"};
    for (const char* system : kSystem) {
        if (dll == system) return true;
    }
    // The universal C runtime's API sets, if the toolchain targets it.
    return dll.rfind("api-ms-win-crt-", 0) == 0 || dll.rfind("api-ms-win-core-", 0) == 0;
}

struct ImportCase {
    const char* what;
    const char* path;
};

constexpr ImportCase kImportCases[] = {
    {"the module", TESSEL_MODULE_PATH},
    {"tessel-raw", TESSEL_DRIVER_PATH},
};

TEST(ModuleFile, ImportsSystemDllsOnly) {
    for (const ImportCase& c : kImportCases) {
        // Parsed afresh rather than through Module(), which only ever holds the module and not the
        // driver program.
        const ParsedFile file = Parse(c.path);
        ASSERT_TRUE(file.error.empty()) << c.what << ": " << file.error;
        // With an empty list the loop below would pass without checking anything.
        EXPECT_FALSE(file.pe.imported_dlls.empty()) << c.what << " imports nothing at all?";
        for (const std::string& dll : file.pe.imported_dlls) {
            EXPECT_TRUE(IsSystemDll(dll))
                << c.what << " imports " << dll << "; all imports: " << Join(file.pe.imported_dlls);
        }
    }
}

// Loads the module through the Windows loader for each test and frees it afterwards, so no handle
// is carried from one test to the next.
class LoadedModule : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryA(TESSEL_MODULE_PATH);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // module_ without checking it.
        ASSERT_NE(module_, nullptr) << "LoadLibrary failed with " << GetLastError();
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, and then there is no module to free.
        if (module_ != nullptr) FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
};

TEST_F(LoadedModule, FindsEachEntryPointByNameAndByOrdinal) {
    for (const ExportCase& c : kExports) {
        const FARPROC by_name = GetProcAddress(module_, c.name);
        // GetProcAddress takes an ordinal in place of a name when the pointer's value fits in the
        // low 16 bits, so the number itself is cast, not the address of a string.
        const FARPROC by_ordinal =
            GetProcAddress(module_, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(c.ordinal)));
        EXPECT_NE(by_name, nullptr) << c.name;
        EXPECT_EQ(by_name, by_ordinal) << c.name << " is not ordinal " << c.ordinal;
    }
}

TEST_F(LoadedModule, FindsThePiPLAsAHostDoes) {
    // The Ex form takes the type before the name. The type is passed as text and the name as a
    // number, matching how the resource is stored.
    const HRSRC found = FindResourceExA(module_, "PIPL", MAKEINTRESOURCEA(kPiPLResourceId),
                                        static_cast<WORD>(kPiPLLanguage));
    ASSERT_NE(found, nullptr) << "FindResourceEx failed with " << GetLastError();
    const DWORD size = SizeofResource(module_, found);
    const HGLOBAL loaded = LoadResource(module_, found);
    ASSERT_NE(loaded, nullptr);
    const auto* data = static_cast<const std::uint8_t*>(LockResource(loaded));
    ASSERT_NE(data, nullptr);
    // The locked pointer refers to memory of the loaded module, valid only until TearDown frees
    // it. Neither the handle nor the lock needs releasing.
    const std::vector<std::uint8_t> got(data, data + size);
    const std::vector<std::uint8_t> want = BuildPiPL();
    EXPECT_TRUE(got == want) << FirstDifference(got, want);
}

}  // namespace
