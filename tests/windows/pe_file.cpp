/*
 * Reads a 64-bit PE file from a byte buffer and lists its exports, imported DLLs and resources.
 * Parse checks the headers, collects the section table and then hands each directory that is
 * present to its own reader. Reader does the bounds-checked access to the bytes, and Image turns
 * the relative virtual addresses found in the file into file offsets. Malformed input raises
 * Failure anywhere below, and ParsePeFile turns that into a false result with a message.
 * ReadWholeFile supplies the buffer.
 */
#include "pe_file.h"

#include <cstdio>
#include <utility>

namespace vexa::windows {
namespace {

constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t kPe32PlusMagic = 0x20b;
// Positions in the optional header's table of data directories.
constexpr std::uint32_t kDirExport = 0;
constexpr std::uint32_t kDirImport = 1;
constexpr std::uint32_t kDirResource = 2;
// A resource directory entry whose name or offset has the high bit set points
// at a string or a subdirectory rather than holding an id or a leaf.
constexpr std::uint32_t kResourceHighBit = 0x80000000u;
// Bounds for tables whose length comes from the file, so a damaged count
// cannot make the reader run for ever.
constexpr std::uint32_t kMaxTableEntries = 1u << 16;

// The part of a section header needed to map addresses. The virtual fields describe the section in
// memory, the raw ones its bytes in the file.
struct Section {
    std::uint32_t virtual_address = 0;
    std::uint32_t virtual_size = 0;
    std::uint32_t raw_offset = 0;
    std::uint32_t raw_size = 0;
};

// Thrown within this file only; ParsePeFile catches it, so it does not reach callers.
struct Failure {
    std::string message;
};

// Keeps a reference to the bytes, not a copy, so the buffer must outlive the reader.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    template <typename T>
    T At(std::uint64_t offset) const {
        // Testing the offset first keeps the subtraction from wrapping, and no sum is formed that
        // could overflow. In a file of 100 bytes, a 4-byte read at 98 fails because only 2 bytes
        // remain.
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) {
            throw Failure{"read past the end of the file at offset " + std::to_string(offset)};
        }
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            // Builds the value from its lowest byte up, so neither the alignment of the offset nor
            // the byte order of the machine matters: bytes 64 86 (hex) give 0x8664.
            value |= static_cast<T>(static_cast<T>(bytes_[offset + i]) << (8 * i));
        }
        return value;
    }

    std::vector<std::uint8_t> Slice(std::uint64_t offset, std::uint64_t size) const {
        // The same check as in At, needed before the iterators below are formed, because size
        // comes from the file.
        if (offset > bytes_.size() || bytes_.size() - offset < size) {
            throw Failure{"block of " + std::to_string(size) + " bytes at offset " +
                          std::to_string(offset) + " runs past the end of the file"};
        }
        return {bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
                bytes_.begin() + static_cast<std::ptrdiff_t>(offset + size)};
    }

    // A zero-terminated 8-bit string, at most `limit` bytes long.
    std::string CString(std::uint64_t offset, std::size_t limit = 4096) const {
        std::string text;
        // The closing zero has to be found within limit bytes. Each byte goes through At, so a
        // string cut off by the end of the file fails there.
        for (std::size_t i = 0; i < limit; ++i) {
            const auto c = At<std::uint8_t>(offset + i);
            if (c == 0) return text;
            text.push_back(static_cast<char>(c));
        }
        throw Failure{"unterminated string at offset " + std::to_string(offset)};
    }

private:
    const std::vector<std::uint8_t>& bytes_;
};

// Refers to the Reader without owning it; Parse keeps both alive while the directories are read.
class Image {
public:
    Image(const Reader& reader, std::vector<Section> sections)
        : reader_(reader), sections_(std::move(sections)) {}

    // The file offset of a relative virtual address.
    std::uint64_t Offset(std::uint32_t rva) const {
        for (const Section& s : sections_) {
            // Either size can be the larger: memory may extend past the stored bytes with zeros,
            // and stored bytes may be padded for file alignment.
            const std::uint32_t span = s.virtual_size > s.raw_size ? s.virtual_size : s.raw_size;
            if (rva >= s.virtual_address && rva - s.virtual_address < span) {
                const std::uint32_t within = rva - s.virtual_address;
                // An address can belong to the section and still have nothing in the file. With a
                // section at 0x1000, virtual size 0x500, raw size 0x200 and raw offset 0x400,
                // address 0x1010 maps to 0x410, but 0x1300 fails.
                if (within >= s.raw_size) {
                    throw Failure{"address " + std::to_string(rva) + " has no bytes in the file"};
                }
                // Widened before adding, so large 32-bit fields cannot wrap round to a small
                // offset that looks valid.
                return std::uint64_t{s.raw_offset} + within;
            }
        }
        throw Failure{"address " + std::to_string(rva) + " lies in no section"};
    }

    const Reader& reader() const { return reader_; }

private:
    const Reader& reader_;
    std::vector<Section> sections_;
};

// Exports lie in three tables: names, a parallel table of 16-bit indices, and function addresses.
// Name i leads through index i to its address. Functions without a name are counted in
// export_function_count but get no entry in exports.
void ReadExports(const Image& image, std::uint32_t dir_rva, PeFile* out) {
    const Reader& r = image.reader();
    const std::uint64_t dir = image.Offset(dir_rva);
    out->export_dll_name = r.CString(image.Offset(r.At<std::uint32_t>(dir + 12)));
    const auto base = r.At<std::uint32_t>(dir + 16);
    out->export_function_count = r.At<std::uint32_t>(dir + 20);
    const auto name_count = r.At<std::uint32_t>(dir + 24);
    const auto functions = r.At<std::uint32_t>(dir + 28);
    const auto names = r.At<std::uint32_t>(dir + 32);
    const auto name_ordinals = r.At<std::uint32_t>(dir + 36);
    // Checked before the loop, because both counts come straight from the file.
    if (name_count > kMaxTableEntries || out->export_function_count > kMaxTableEntries) {
        throw Failure{"export directory claims too many entries"};
    }
    for (std::uint32_t i = 0; i < name_count; ++i) {
        PeExport e;
        e.name = r.CString(image.Offset(r.At<std::uint32_t>(image.Offset(names) + 4ull * i)));
        const auto index = r.At<std::uint16_t>(image.Offset(name_ordinals) + 2ull * i);
        if (index >= out->export_function_count) {
            throw Failure{"export " + e.name + " points past the address table"};
        }
        // The stored index starts at zero; adding the directory's base gives the public ordinal.
        // With base 1, index 1 is ordinal 2.
        e.ordinal = base + index;
        e.rva = r.At<std::uint32_t>(image.Offset(functions) + 4ull * index);
        out->exports.push_back(std::move(e));
    }
}

// Walks the array of import descriptors, which carries no count and ends at an all-zero entry. The
// loop bound stops a table without that entry.
void ReadImports(const Image& image, std::uint32_t dir_rva, PeFile* out) {
    const Reader& r = image.reader();
    const std::uint64_t dir = image.Offset(dir_rva);
    constexpr std::uint32_t kDescriptorSize = 20;
    for (std::uint32_t i = 0; i < kMaxTableEntries; ++i) {
        const std::uint64_t d = dir + std::uint64_t{kDescriptorSize} * i;
        const auto lookup = r.At<std::uint32_t>(d);
        const auto name = r.At<std::uint32_t>(d + 12);
        const auto thunks = r.At<std::uint32_t>(d + 16);
        if (lookup == 0 && name == 0 && thunks == 0) return;  // the closing null descriptor
        out->imported_dlls.push_back(r.CString(image.Offset(name)));
    }
    throw Failure{"import directory has no end"};
}

// The resource tree has three levels: type, name, language.
class ResourceWalker {
public:
    ResourceWalker(const Image& image, std::uint32_t root_rva)
        : image_(image), r_(image.reader()), root_(image.Offset(root_rva)) {}

    void Walk(PeFile* out) {
        // Starts with an empty path at the root directory, whose offset within the tree is 0.
        PeResource path;
        WalkLevel(0, 0, path, out);
    }

private:
    // A name in the resource tree: a length-prefixed UTF-16 string. Only
    // ASCII is expected; anything wider is kept as '?'.
    std::string Name(std::uint32_t offset) const {
        // Offsets inside the tree count from the resource root and are not virtual addresses, so
        // they are added to root_ without going through Image.
        const std::uint64_t at = root_ + offset;
        const auto length = r_.At<std::uint16_t>(at);
        std::string text;
        for (std::uint16_t i = 0; i < length; ++i) {
            const auto unit = r_.At<std::uint16_t>(at + 2 + 2ull * i);
            text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
        }
        return text;
    }

    // Goes down one directory per level and adds that level's name or id to path. The path is
    // passed by value, so what one branch fills in does not show up in its siblings.
    void WalkLevel(std::uint32_t dir_offset, int level, PeResource path, PeFile* out) {
        // The depth limit ends a directory that points back to itself or to a parent. The count on
        // the next line limits the total, since many entries may point at the same directory.
        if (level > 2) throw Failure{"resource tree deeper than three levels"};
        if (++directories_ > kMaxTableEntries) throw Failure{"resource tree does not end"};
        const std::uint64_t dir = root_ + dir_offset;
        // Named entries and numbered ones are counted separately but stored in one run of 8-byte
        // entries after the 16-byte header, so one loop over the sum reads both.
        const std::uint32_t count =
            std::uint32_t{r_.At<std::uint16_t>(dir + 12)} + r_.At<std::uint16_t>(dir + 14);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t entry = dir + 16 + 8ull * i;
            const auto name = r_.At<std::uint32_t>(entry);
            const auto target = r_.At<std::uint32_t>(entry + 4);
            PeResource here = path;
            const bool named = (name & kResourceHighBit) != 0;
            const std::string text = named ? Name(name & ~kResourceHighBit) : std::string();
            const std::uint32_t id = named ? 0 : name;
            switch (level) {
                case 0:
                    here.type_name = text;
                    here.type_id = id;
                    break;
                case 1:
                    here.name = text;
                    here.id = id;
                    break;
                default:
                    here.language = id;
                    break;
            }
            if ((target & kResourceHighBit) != 0) {
                WalkLevel(target & ~kResourceHighBit, level + 1, here, out);
                continue;
            }
            // Only a leaf at level 2 has had its type, name and language all filled in.
            if (level != 2) throw Failure{"resource leaf above the language level"};
            const std::uint64_t leaf = root_ + target;
            // The leaf record is found by its offset from the root, but the data address inside it
            // is a virtual address and has to go through Image.
            const auto data_rva = r_.At<std::uint32_t>(leaf);
            const auto size = r_.At<std::uint32_t>(leaf + 4);
            here.bytes = r_.Slice(image_.Offset(data_rva), size);
            out->resources.push_back(std::move(here));
        }
    }

    const Image& image_;
    const Reader& r_;
    std::uint64_t root_;
    std::uint32_t directories_ = 0;
};

void Parse(const std::vector<std::uint8_t>& bytes, PeFile* out) {
    const Reader r(bytes);
    if (r.At<std::uint16_t>(0) != 0x5A4D) throw Failure{"no MZ header"};
    // The DOS header stores at 0x3C where the PE signature begins.
    const std::uint64_t pe = r.At<std::uint32_t>(0x3C);
    if (r.At<std::uint32_t>(pe) != kPeSignature) throw Failure{"no PE signature"};
    const std::uint64_t coff = pe + 4;
    out->machine = r.At<std::uint16_t>(coff);
    const auto section_count = r.At<std::uint16_t>(coff + 2);
    const auto optional_size = r.At<std::uint16_t>(coff + 16);
    out->characteristics = r.At<std::uint16_t>(coff + 18);
    const std::uint64_t optional = coff + 20;
    out->optional_magic = r.At<std::uint16_t>(optional);
    // The directory offsets 108 and 112 used below hold only for the PE32+ layout, so another
    // format has to stop here.
    if (out->optional_magic != kPe32PlusMagic) throw Failure{"not a 64-bit (PE32+) image"};
    const auto dir_count = r.At<std::uint32_t>(optional + 108);
    auto directory = [&](std::uint32_t index) -> std::uint32_t {
        // A header may list fewer directories than the format allows; one beyond the count is
        // treated as absent, not read from the bytes that follow.
        if (index >= dir_count) return 0;
        return r.At<std::uint32_t>(optional + 112 + 8ull * index);  // its address; 0 = absent
    };

    std::vector<Section> sections;
    // The section table follows the optional header, whose size is taken from the file because it
    // varies with the number of directories.
    const std::uint64_t table = optional + optional_size;
    for (std::uint16_t i = 0; i < section_count; ++i) {
        const std::uint64_t s = table + 40ull * i;
        // The values follow the field order of Section, not of the file, where the virtual size
        // (8) comes before the address (12) and the raw size (16) before the raw offset (20).
        sections.push_back({r.At<std::uint32_t>(s + 12), r.At<std::uint32_t>(s + 8),
                            r.At<std::uint32_t>(s + 20), r.At<std::uint32_t>(s + 16)});
    }
    const Image image(r, std::move(sections));
    if (const auto rva = directory(kDirExport)) ReadExports(image, rva, out);
    if (const auto rva = directory(kDirImport)) ReadImports(image, rva, out);
    if (const auto rva = directory(kDirResource)) ResourceWalker(image, rva).Walk(out);
}

}  // namespace

// Clears out first, then parses into it. After a failure it may hold the parts read before the
// error, so the result has to be checked before out is used.
bool ParsePeFile(const std::vector<std::uint8_t>& bytes, PeFile* out, std::string* error) {
    *out = PeFile{};
    try {
        Parse(bytes, out);
        return true;
    } catch (const Failure& failure) {
        if (error) *error = failure.message;
        return false;
    }
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* out, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    // Done only once the file is open, so a failed open leaves out as it was. A read error later
    // on leaves the bytes read so far.
    out->clear();
    std::uint8_t buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        out->insert(out->end(), buffer, buffer + got);
    }
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart and has
    // to be asked before the file is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed && error) *error = "cannot read " + path;
    return !failed;
}

}  // namespace vexa::windows
