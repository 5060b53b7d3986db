// The one folder `tessel serve` reads layers from and saves renders into.
// File names arrive from the page, so every name is checked to stay inside
// the folder before anything is opened or written.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexa::cli::serve {

// A name the server will not use, and why.
class FolderError : public std::runtime_error {
public:
    enum class Kind {
        kBadName,  // empty, overlong, control characters, a folder
        kOutside,  // absolute, through "..", or a link leading out
        kMissing,  // no such file
    };
    FolderError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// A file name as the layer menu lists it: text the page can carry and send
// back, which RealName maps to the same bytes. Bytes that are not UTF-8
// become \xHH and a backslash \\; other names are unchanged.
std::string ListedName(const std::string& name);
// The name a listed name stands for. Throws FolderError for a broken escape.
std::string RealName(const std::string& listed);

class ServeFolder {
public:
    // `path` as the user gave it; throws CliError (kUsage) unless it is an
    // existing folder.
    explicit ServeFolder(const std::string& path);

    // The folder as the user typed it, for messages and command lines.
    const std::string& given() const { return given_; }
    const std::filesystem::path& root() const { return root_; }

    // An existing regular file inside the folder. Throws FolderError for a
    // bad or outside name, or when there is no such file.
    std::filesystem::path ExistingFile(const std::string& name) const;
    // Where a new file called `name` goes: its folder exists inside this
    // one, and a file already there under that name is a regular file
    // inside it. Throws FolderError.
    std::filesystem::path NewFile(const std::string& name) const;

    // The name as a path from where tessel started: `given()/name`.
    std::string UserPath(const std::string& name) const;

    // Images directly in the folder that OpenImageIO can read, sorted by
    // name, without hidden files and links leading out; at most `limit`.
    std::vector<std::string> ImageFiles(std::size_t limit) const;

private:
    // The name as a path below root_, refusing the empty, the overlong, the
    // absolute, control characters and "..". Throws FolderError.
    std::filesystem::path Relative(const std::string& name) const;
    bool Inside(const std::filesystem::path& canonical) const;

    std::string given_;
    std::filesystem::path root_;  // canonical
};

}  // namespace vexa::cli::serve
