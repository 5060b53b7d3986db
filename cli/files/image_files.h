// Reading layers from and writing renders to image files through
// OpenImageIO. Pictures hold straight colour; files hold what their format's
// convention asks (straight for PNG and TIFF, premultiplied for OpenEXR).
//
// Value mapping between files and pictures, each value read straight from
// the file into the picture's depth, rounded once:
//   8-bit file  <-> 8-bit picture: one to one.
//   16-bit file <-> 16-bit picture: file = round(world × 65535 ÷ 32768), and
//                   the reverse on reading.
//   float file  <-> float picture: the float values as they are.
//   any file     -> float picture: the file's value over its full scale
//                   (v ÷ 255, v ÷ 65535), rounded to float once.
// Across other depths every value goes through its fraction of full scale.
#pragma once

#include <OpenImageIO/imageio.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_error.h"
#include "descriptor_writer.h"
#include "exr_parts.h"
#include "image.h"
#include "output_encoding.h"
#include "provenance.h"
#include "size_limits.h"

namespace vexa::cli {

// Where an image lies, in the file's pixel coordinates: the data window (the
// pixels the file holds) and the display window (the frame it belongs to).
// They differ for overscan, and for a region of a frame.
struct ImageWindows {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int fullX = 0;
    int fullY = 0;
    int fullWidth = 0;
    int fullHeight = 0;

    // Data and display window alike: a whole frame at 0,0.
    static ImageWindows Frame(int width, int height);
    bool operator==(const ImageWindows& other) const;
};

// Channels a file holds beyond colour and alpha (depth, masks, IDs), carried
// through unchanged: their names, their sample types in the file, and their
// values as floats, pixel after pixel, row after row. Integer channels come
// as fractions of their full scale, as OpenImageIO gives them.
struct PassThroughChannels {
    std::vector<std::string> names;
    std::vector<OIIO::TypeDesc> types;
    int width = 0;
    int height = 0;
    std::vector<float> values;

    bool empty() const { return names.empty(); }
    // The rectangle at (left, top) of size w × h.
    PassThroughChannels Crop(int left, int top, int w, int h) const;
};

struct LoadedImage {
    World picture;                          // colour and alpha over the data window
    PixelDepth fileDepth = PixelDepth::k8;  // the depth the file itself stores
    bool hasAlpha = false;                  // whether the file has an alpha channel
    ImageWindows windows;
    PassThroughChannels extras;
    // What the output carries on: comments, timecode, capture and camera
    // attributes; never what describes only the file's own encoding.
    OIIO::ParamValueList metadata;
    std::string colorSpace;  // as the file declares it; empty when it does not
    PlateEncoding plate;     // the file's own encoding, which an output keeps
};

// The first image of a regular file, or of standard input ("-"), opened:
// its size and depth are known before a pixel is read, so that work too
// large for memory can be refused first.
class ImageFileReader {
public:
    // Reads the header of `part` (a part's name, or its index from 0 as
    // oiiotool counts; empty: the first). `depth` picks the picture's
    // depth; without it the file's own depth is used. Throws CliError with
    // ExitCode::kInput, kUsage for a part the file does not have, or
    // kTooLarge for a size beyond the largest layer or the memory reading
    // it would take.
    ImageFileReader(const std::string& path, std::optional<PixelDepth> depth,
                    const std::string& part = std::string());
    ~ImageFileReader();
    ImageFileReader(const ImageFileReader&) = delete;
    ImageFileReader& operator=(const ImageFileReader&) = delete;

    // The data window's size.
    int width() const { return windows_.width; }
    int height() const { return windows_.height; }
    const ImageWindows& windows() const { return windows_; }
    PixelDepth fileDepth() const { return fileDepth_; }
    // The bits of a 10- or 12-bit file's 16-bit samples; 0 for any other.
    int fileBits() const { return fileBits_; }
    PixelDepth pictureDepth() const { return pictureDepth_; }
    // Reads into pictures of `depth` after all, refusing it when reading
    // would not fit in memory (kTooLarge).
    void SetPictureDepth(PixelDepth depth);
    int extraChannels() const;

    // Reads the pixels of every channel. A reader that reports damage only
    // as a warning (a JPEG cut short) fails it all the same. Throws CliError
    // with ExitCode::kInput. Call once.
    LoadedImage Read();

    // The names of the file's parts (OpenEXR's multi-part files; "part N"
    // for one without a name), one for a file of one image.
    const std::vector<std::string>& partNames() const { return partNames_; }
    int part() const { return part_; }
    // Whether the other parts can go into an output beside the rendered
    // one (an OpenEXR file's, copied with OpenEXR); a TIFF's pages cannot.
    bool partsCopyable() const { return partsCopyable_; }

private:
    struct Open;

    void ChoosePart(const std::string& part);
    [[noreturn]] void Fail(ExitCode code, const std::string& why) const;
    // Fails with kTooLarge when `why`, a reader's message, says the header
    // claims more than `room` holds.
    void RefuseIfTooLarge(const std::string& why, const MemoryRoom& room) const;
    // Refuses, before a reader is opened, what a reader would take too much
    // for on opening; `head` is the file's first bytes.
    void CheckBeforeOpening(const std::string& head);
    void OpenStandardInput(const OIIO::ImageSpec& config, const MemoryRoom& room);
    void OpenFile(const std::string& path, const OIIO::ImageSpec& config, const MemoryRoom& room);
    // Which of the file's channels are colour, alpha and the others.
    void FindChannels();
    // The memory reading takes into a picture of `depth`.
    double ReadingBytes(PixelDepth depth) const;

    std::string path_;
    std::unique_ptr<Open> open_;
    ImageWindows windows_;
    PixelDepth fileDepth_ = PixelDepth::k8;
    int fileBits_ = 0;
    PixelDepth pictureDepth_ = PixelDepth::k8;
    std::vector<std::string> partNames_;
    int part_ = 0;
    bool partsCopyable_ = false;
    StoredPixels stored_;
};

// ImageFileReader(path, depth).Read().
LoadedImage ReadImageFile(const std::string& path, std::optional<PixelDepth> depth = std::nullopt);

// A frame as it goes to a file.
struct OutputImage {
    World picture;  // straight colour and alpha: the data window
    ImageWindows windows;
    PassThroughChannels extras;  // the picture's size, or none
    OIIO::ParamValueList metadata;
    std::string colorSpace;  // the label: the space the values are in
    // The depth the file's sample type follows unless the encoding names
    // one (the world's, when the picture was converted to float for its
    // colour); none: the picture's own.
    std::optional<PixelDepth> sampleDepth;
    // Whether the layer had alpha; with ChannelChoice::kAuto a layer without
    // it gives an RGB file when every output alpha is 1.
    bool layerHasAlpha = true;
    Provenance provenance;  // stamped over what the metadata says of it
    // The multi-part input file whose other parts go into the output with
    // the picture in its part's place; none for a file of one image.
    std::optional<ExrParts> parts;
};

// Whether an attribute is one of the EXIF block ("Exif:Flash").
bool IsExif(const std::string& attributeName);

// Fails early, before any rendering, when no format writes this name, or
// its format can only write to files it opens by name itself.
void CheckWritableFormat(const std::string& path);

// Writes the image to `out` as `encoding` says. `fileName` is the name the
// format's writer is told (some choose a variant by its extension: .jp2 or
// .j2k); `shown` names the output in messages. Throws CliError with
// ExitCode::kOutput, also when a single byte failed to reach `out`.
void WriteImage(const OutputImage& image, const Encoding& encoding, const std::string& fileName,
                const std::string& shown, DescriptorWriter& out);

// A whole-frame picture with nothing else, in the format of `name`'s
// extension with the defaults above.
void WriteImage(const World& picture, const std::string& name, DescriptorWriter& out);

// WriteImage to a file that appears only complete (see AtomicOutput).
void WriteImageFile(const std::string& path, const World& picture);

}  // namespace vexa::cli
