/*
 * Joins one rendered OpenEXR part with the remaining parts of an input file by moving compressed
 * data. WriteExrParts opens the input from disk and the rendered file from memory, settles one
 * header per part in the input's order, then has CopyPart fill the output part by part. Two small
 * adapters give OpenEXR its streams, one over a byte vector and one over a DescriptorWriter. The
 * headers must be final before the output file is constructed, because it takes them all at once.
 */
#include "exr_parts.h"

#include <OpenEXR/ImfDeepScanLineInputPart.h>
#include <OpenEXR/ImfDeepScanLineOutputPart.h>
#include <OpenEXR/ImfDeepTiledInputPart.h>
#include <OpenEXR/ImfDeepTiledOutputPart.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfInputPart.h>
#include <OpenEXR/ImfMultiPartInputFile.h>
#include <OpenEXR/ImfMultiPartOutputFile.h>
#include <OpenEXR/ImfOutputPart.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfStdIO.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfTiledInputPart.h>
#include <OpenEXR/ImfTiledOutputPart.h>

#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>

#include "cli_error.h"
#include "text.h"

namespace vexa::cli {
namespace {

// A whole file in memory, as OpenEXR reads a stream.
class MemoryStream final : public Imf::IStream {
public:
    explicit MemoryStream(const std::vector<char>& bytes)
        : IStream("rendered part"), bytes_(bytes) {}

    bool read(char c[], int n) override {
        // The sign is tested first, since a negative n cast to unsigned would become a huge count.
        if (n < 0 || at_ + std::uint64_t(n) > bytes_.size()) {
            throw std::runtime_error("the rendered part ends early");
        }
        std::memcpy(c, bytes_.data() + at_, std::size_t(n));
        at_ += std::uint64_t(n);
        // OpenEXR expects false once no bytes remain, so a read that ends exactly at the last byte
        // succeeds and still returns false.
        return at_ < bytes_.size();
    }
    uint64_t tellg() override { return at_; }
    void seekg(uint64_t pos) override { at_ = pos; }
    void clear() override {}

private:
    // Borrowed, so the vector must outlive the stream and the file reading from it.
    const std::vector<char>& bytes_;
    std::uint64_t at_ = 0;
};

// tessel's descriptor, as OpenEXR writes a stream; the descriptor keeps
// the first failure for Finish().
class DescriptorStream final : public Imf::OStream {
public:
    explicit DescriptorStream(DescriptorWriter& out) : OStream("output"), out_(out) {}

    // No failure shows here, whereas OpenEXR expects a throw; it surfaces only through Finish().
    void write(const char c[], int n) override { out_.write(c, std::size_t(n)); }
    uint64_t tellp() override { return uint64_t(out_.tell()); }
    void seekp(uint64_t pos) override { out_.seek(int64_t(pos)); }

private:
    DescriptorWriter& out_;
};

bool IsProgramAttribute(const char* name) {
    for (const char* program : kProgramAttributes) {
        if (std::strcmp(name, program) == 0) return true;
    }
    return false;
}

// The header less the attributes that name the program that wrote it. Built
// afresh rather than erased from, since this OpenEXR's Header::erase drops an
// attribute without freeing it.
Imf::Header WithoutProgramAttributes(const Imf::Header& from) {
    Imf::Header header;
    for (auto i = from.begin(); i != from.end(); ++i) {
        if (!IsProgramAttribute(i.name())) header.insert(i.name(), i.attribute());
    }
    return header;
}

// Strips the old program attributes first, then adds the new ones, so the order matters. An empty
// command line adds no history line.
void Stamp(Imf::Header& header, const Provenance& provenance) {
    header = WithoutProgramAttributes(header);
    header.insert("Software", Imf::StringAttribute(provenance.software));
    if (provenance.commandLine.empty()) return;
    std::string history;
    // Null when the part has no history yet, which leaves the text empty and starts a new one.
    if (const auto* old = header.findTypedAttribute<Imf::StringAttribute>(kHistoryAttribute)) {
        history = old->value();
    }
    header.insert(kHistoryAttribute,
                  Imf::StringAttribute(WithHistoryLine(history, provenance.commandLine)));
}

// The raw copy needs matching headers on both sides, and the reader and writer classes must suit
// the part's type. The two indexes differ for the rendered part, which is number 0 in its own
// file.
void CopyPart(Imf::MultiPartOutputFile& output, int to, Imf::MultiPartInputFile& input, int from) {
    const std::string type = input.header(from).type();
    if (type == Imf::TILEDIMAGE) {
        Imf::TiledInputPart in(input, from);
        Imf::TiledOutputPart(output, to).copyPixels(in);
    } else if (type == Imf::DEEPSCANLINE) {
        Imf::DeepScanLineInputPart in(input, from);
        Imf::DeepScanLineOutputPart(output, to).copyPixels(in);
    } else if (type == Imf::DEEPTILE) {
        Imf::DeepTiledInputPart in(input, from);
        Imf::DeepTiledOutputPart(output, to).copyPixels(in);
    } else {
        Imf::InputPart in(input, from);
        Imf::OutputPart(output, to).copyPixels(in);
    }
}

}  // namespace

void WriteExrParts(const ExrParts& parts, const std::vector<char>& rendered,
                   const Provenance& provenance, DescriptorWriter& out, const std::string& shown) {
    // Declared before the file that reads from it, so that it is destroyed after it.
    std::unique_ptr<Imf::StdIFStream> inputStream;
    std::unique_ptr<Imf::MultiPartInputFile> input;
    try {
        inputStream = std::make_unique<Imf::StdIFStream>(parts.path.c_str());
        input = std::make_unique<Imf::MultiPartInputFile>(*inputStream, 1);
    } catch (const std::exception& e) {
        throw CliError(ExitCode::kInput,
                       "cannot read the parts of input " + Quoted(parts.path) + ": " + e.what());
    }
    try {
        MemoryStream renderedStream(rendered);
        Imf::MultiPartInputFile part(renderedStream, 1);
        std::vector<Imf::Header> headers;
        for (int i = 0; i < input->parts(); ++i) {
            Imf::Header header = i == parts.rendered ? part.header(0) : input->header(i);
            if (!header.hasType()) {
                // Every part of a multi-part file must state its type, which a single-part file
                // may omit.
                header.setType(header.hasTileDescription() ? Imf::TILEDIMAGE : Imf::SCANLINEIMAGE);
            }
            header.setName(parts.names[std::size_t(i)]);
            // The rendered part was stamped when it was written; a second stamp would repeat its
            // history line.
            if (i != parts.rendered) Stamp(header, provenance);
            headers.push_back(header);
        }
        DescriptorStream stream(out);
        // With false, OpenEXR throws if shared attributes such as the display window differ
        // between parts. Its offset tables are completed on destruction, so the stream has to
        // outlive it.
        Imf::MultiPartOutputFile output(stream, headers.data(), int(headers.size()), false, 1);
        for (int i = 0; i < input->parts(); ++i) {
            // With three parts and rendered 1, outputs 0 and 2 come from the same places in the
            // input, and output 1 from part 0 of the rendered file.
            if (i == parts.rendered) {
                CopyPart(output, i, part, 0);
            } else {
                CopyPart(output, i, *input, i);
            }
        }
    } catch (const std::exception& e) {
        // A recorded errno names the real cause, so it takes precedence over OpenEXR's message.
        // Without an exception Finish() is not called here, and the caller must still do so.
        if (const int error = out.Finish()) {
            throw CliError(ExitCode::kOutput,
                           "cannot write " + shown + ": " + std::strerror(error));
        }
        throw CliError(ExitCode::kOutput, "cannot write " + shown + ": " + e.what());
    }
}

}  // namespace vexa::cli
