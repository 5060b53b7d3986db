// A reader for the parts of a 64-bit Windows module (PE32+) that decide
// whether a host can load it: the export directory, the imported DLLs and the
// resources. Reads the file itself rather than trusting a tool's printout, and
// checks every offset against the file, so a damaged module fails with a
// message instead of a crash.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa::windows {

struct PeExport {
    std::string name;
    std::uint32_t ordinal = 0;  // biased: the number a host passes to GetProcAddress
    std::uint32_t rva = 0;
};

// One leaf of the resource tree. A level named by a string has id 0 and the
// name; a level named by a number has an empty name.
struct PeResource {
    std::string type_name;
    std::uint32_t type_id = 0;
    std::string name;
    std::uint32_t id = 0;
    std::uint32_t language = 0;
    std::vector<std::uint8_t> bytes;
};

struct PeFile {
    std::uint16_t machine = 0;          // 0x8664 for x86-64
    std::uint16_t characteristics = 0;  // 0x2000 marks a DLL
    std::uint16_t optional_magic = 0;   // 0x20b for PE32+

    std::string export_dll_name;  // the name in the export directory
    std::uint32_t export_function_count = 0;
    std::vector<PeExport> exports;  // the exports that have names
    std::vector<std::string> imported_dlls;
    std::vector<PeResource> resources;

    bool is_dll() const { return (characteristics & 0x2000) != 0; }
};

// Parses `bytes` as a PE32+ image file. On failure returns false with the
// reason in *error.
bool ParsePeFile(const std::vector<std::uint8_t>& bytes, PeFile* out, std::string* error);

// Reads a whole file; false with the reason in *error when it cannot.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* out, std::string* error);

}  // namespace vexa::windows
