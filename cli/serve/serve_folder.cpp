/*
 * Maps file names to paths below one root folder, refuses names that lead out of it, and lists the
 * images it holds. A lookup starts in Relative, which judges the name as text alone; ExistingFile
 * and NewFile then resolve links on disk and test the result with Inside. Those tests compare
 * against root_, which the constructor makes canonical, while given_ keeps the folder as typed for
 * messages and UserPath. ListedName and RealName are an inverse pair that carries names of any
 * bytes through valid UTF-8 text.
 */
#include "serve_folder.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <set>
#include <string_view>

#include "cli_error.h"
#include "regular_file.h"
#include "text.h"

namespace vexa::cli::serve {
namespace {

namespace fs = std::filesystem;

// Longer names than a file system stores are refused before any system call.
constexpr std::size_t kMaxNameBytes = 1024;
// OpenImageIO formats that hold no still image a layer can come from: the
// placeholder formats, movies and volumes.
constexpr std::string_view kNotLayers[] = {"null", "term", "ffmpeg", "openvdb"};

// Changes ASCII letters alone, whatever the locale; bytes of other characters stay as they are.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}

// Extensions OpenImageIO reads, from its "format:ext,ext;format:..." list.
std::set<std::string> LayerExtensions() {
    std::set<std::string> extensions;
    const std::string list = OIIO::get_string_attribute("extension_list");
    for (const auto format : Split(list, ';')) {
        const auto colon = format.find(':');
        if (colon == std::string_view::npos) continue;
        const auto name = format.substr(0, colon);
        if (std::find(std::begin(kNotLayers), std::end(kNotLayers), name) != std::end(kNotLayers)) {
            continue;
        }
        // The dot is added to match what path::extension returns: "tiff:tif,tiff" gives ".tif" and
        // ".tiff".
        for (const auto extension : Split(format.substr(colon + 1), ',')) {
            extensions.insert("." + std::string(extension));
        }
    }
    return extensions;
}

// Where the link at `path` ends, following links that point to links, even
// when the end does not exist; none for a loop.
std::optional<fs::path> LinkTarget(fs::path path) {
    // The kernel gives up on chains longer than this too.
    constexpr int kMaxLinks = 40;
    std::error_code error;
    for (int links = 0; links < kMaxLinks; ++links) {
        if (!fs::is_symlink(fs::symlink_status(path, error))) {
            // Resolves the part that exists and tidies the rest, so a target not yet made can
            // still be compared with the root. On an error the path is empty, which Inside
            // refuses.
            return fs::weakly_canonical(path, error);
        }
        const fs::path next = fs::read_symlink(path, error);
        if (error) return std::nullopt;
        // A relative target counts from the link's own folder: /a/b/link pointing to ../c gives
        // /a/b/../c. An absolute target replaces the left side altogether.
        path = fs::weakly_canonical(path.parent_path(), error) / next;
    }
    return std::nullopt;
}

}  // namespace

std::string ListedName(const std::string& name) {
    std::string listed;
    for (std::size_t i = 0; i < name.size();) {
        std::uint32_t point = 0;
        const std::size_t length = Utf8SequenceAt(name, i, point);
        // A byte that starts no valid UTF-8 sequence is written as an escape, so 0xFF becomes the
        // four characters \xFF.
        if (length == 0) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(name[i]));
            listed += escape;
            ++i;
            continue;
        }
        // A real backslash is doubled, so that a file truly named \x41 is listed as \\x41 and
        // RealName does not read it as the letter A.
        if (name[i] == '\\') listed += '\\';
        listed.append(name, i, length);
        i += length;
    }
    return listed;
}

std::string RealName(const std::string& listed) {
    std::string name;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (listed[i] != '\\') {
            name += listed[i];
            continue;
        }
        if (i + 1 < listed.size() && listed[i + 1] == '\\') {
            name += '\\';
            ++i;
            continue;
        }
        const auto hex = [&](std::size_t at) {
            return std::isxdigit(static_cast<unsigned char>(listed[at]));
        };
        // The length test comes first, as it keeps the hex lookups within the string. A lone
        // backslash or a cut-off escape is refused.
        if (i + 3 >= listed.size() || listed[i + 1] != 'x' || !hex(i + 2) || !hex(i + 3)) {
            throw FolderError(FolderError::Kind::kBadName,
                              Quoted(listed) + " is not a name from the layer list");
        }
        // An escape may stand for any byte, even '/' or a control character, so the checks in
        // Relative must run on the decoded name, not the listed one.
        name += char(std::stoi(listed.substr(i + 2, 2), nullptr, 16));
        i += 3;
    }
    return name;
}

ServeFolder::ServeFolder(const std::string& path) : given_(path) {
    std::error_code error;
    if (!fs::is_directory(path, error)) {
        throw CliError(ExitCode::kUsage, "--folder " + Quoted(path) + " is not a folder");
    }
    // Inside compares part by part, which needs a root free of links and "..".
    root_ = fs::canonical(path, error);
    if (error) {
        throw CliError(ExitCode::kUsage, "--folder " + Quoted(path) + ": " + error.message());
    }
}

fs::path ServeFolder::Relative(const std::string& name) const {
    if (name.empty()) throw FolderError(FolderError::Kind::kBadName, "no file name given");
    if (name.size() > kMaxNameBytes)
        throw FolderError(FolderError::Kind::kBadName, "the file name is too long");
    // This also stops a zero byte, at which a system call would end the name early.
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            throw FolderError(FolderError::Kind::kBadName,
                              "the file name holds a control character");
        }
    }
    const fs::path relative(name);
    if (relative.is_absolute()) {
        throw FolderError(
            FolderError::Kind::kOutside,
            Quoted(name) + " is an absolute path; give a name inside the folder " + Quoted(given_));
    }
    for (const auto& part : relative) {
        // Whole parts are compared, so "a..b.png" passes, while "sub/../a.png" is refused although
        // it would end up inside.
        if (part == "..") {
            throw FolderError(
                FolderError::Kind::kOutside,
                Quoted(name) + " leads out of the folder " + Quoted(given_) + " through \"..\"");
        }
    }
    // A trailing slash, as in "sub/", leaves no file name.
    if (!relative.has_filename())
        throw FolderError(FolderError::Kind::kBadName, Quoted(name) + " names a folder");
    return relative;
}

// Expects a canonical path. Comparing parts instead of characters keeps /data/pics2 from counting
// as inside /data/pics; the root itself counts as inside.
bool ServeFolder::Inside(const fs::path& canonical) const {
    const auto [rootEnd, pathEnd] =
        std::mismatch(root_.begin(), root_.end(), canonical.begin(), canonical.end());
    return rootEnd == root_.end();
}

fs::path ServeFolder::ExistingFile(const std::string& name) const {
    const fs::path path = root_ / Relative(name);
    std::error_code error;
    const fs::path folder = fs::canonical(path.parent_path(), error);
    // Tested before the file itself, so a name below a link that leads out gets kOutside even if
    // no such file exists there. An error is left to the next lookup, which reports kMissing.
    if (!error && !Inside(folder)) {
        throw FolderError(
            FolderError::Kind::kOutside,
            Quoted(name) + " goes through a link leading out of the folder " + Quoted(given_));
    }
    const fs::path real = fs::canonical(path, error);
    if (error) {
        throw FolderError(FolderError::Kind::kMissing,
                          "no file " + Quoted(name) + " in " + Quoted(given_));
    }
    if (!Inside(real)) {
        throw FolderError(FolderError::Kind::kOutside,
                          Quoted(name) + " is a link leading out of the folder " + Quoted(given_));
    }
    if (!IsRegularFile(real.string())) {
        throw FolderError(FolderError::Kind::kBadName, Quoted(name) + " is not a regular file");
    }
    // Links are followed for the checks but not in the result, which keeps the name as asked for.
    return path;
}

fs::path ServeFolder::NewFile(const std::string& name) const {
    const fs::path path = root_ / Relative(name);
    std::error_code error;
    const fs::path folder = fs::canonical(path.parent_path(), error);
    // The parent folder must already exist; none is created here.
    if (error || !fs::is_directory(folder, error)) {
        throw FolderError(FolderError::Kind::kMissing,
                          "no folder for " + Quoted(name) + " in " + Quoted(given_));
    }
    if (!Inside(folder)) {
        throw FolderError(
            FolderError::Kind::kOutside,
            Quoted(name) + " goes through a link leading out of the folder " + Quoted(given_));
    }
    // Looks at the link itself, not its end, so a link to a file that does not exist yet is still
    // seen as a link and its target checked.
    const fs::file_status status = fs::symlink_status(path, error);
    if (fs::is_symlink(status)) {
        const auto target = LinkTarget(path);
        if (!target || !Inside(*target)) {
            throw FolderError(
                FolderError::Kind::kOutside,
                Quoted(name) + " is a link leading out of the folder " + Quoted(given_));
        }
    }
    // A name not yet taken passes. Whether an existing file may be replaced is left to the caller.
    if (fs::exists(status) && !fs::is_symlink(status) && !IsRegularFile(path.string())) {
        throw FolderError(FolderError::Kind::kBadName,
                          Quoted(name) + " exists and is not a regular file");
    }
    // The folder part is resolved but the last part is not, so a link there stays a link.
    return folder / path.filename();
}

// Works on the text alone, without looking at the disk or checking the name: "." and "a.png" give
// "a.png".
std::string ServeFolder::UserPath(const std::string& name) const {
    return (fs::path(given_) / name).lexically_normal().string();
}

std::vector<std::string> ServeFolder::ImageFiles(std::size_t limit) const {
    const std::set<std::string> extensions = LayerExtensions();
    std::vector<std::string> names;
    std::error_code error;
    // Lists the top level only. An error ends the loop without throwing and keeps the names found
    // so far, so an unreadable folder gives an empty list.
    for (fs::directory_iterator it(root_, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        if (extensions.count(Lower(it->path().extension().string())) == 0) continue;
        try {
            // Called for its checks alone, so the list leaves out names that choosing a layer
            // would refuse, such as links leading out.
            ExistingFile(name);
        } catch (const FolderError&) {
            continue;
        }
        names.push_back(name);
    }
    // Sorting before the cut makes the limit keep the first names in byte order, not whichever the
    // directory happened to return first.
    std::sort(names.begin(), names.end());
    if (names.size() > limit) names.resize(limit);
    return names;
}

}  // namespace vexa::cli::serve
