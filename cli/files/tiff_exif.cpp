#include "tiff_exif.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "text.h"

namespace vexa::cli {
namespace {

constexpr int kExifSrgb = 1;
constexpr int kExifUncalibrated = 0xFFFF;

DescriptorWriter& FileOf(thandle_t handle) { return *static_cast<DescriptorWriter*>(handle); }

tmsize_t ReadProc(thandle_t handle, void* data, tmsize_t size) {
    return tmsize_t(FileOf(handle).read(data, std::size_t(size)));
}

tmsize_t WriteProc(thandle_t handle, void* data, tmsize_t size) {
    return tmsize_t(FileOf(handle).write(data, std::size_t(size)));
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    DescriptorWriter& file = FileOf(handle);
    const std::int64_t base = whence == SEEK_CUR   ? file.tell()
                              : whence == SEEK_END ? std::int64_t(file.size())
                                                   : 0;
    const std::int64_t at = base + std::int64_t(offset);
    return file.seek(at) ? toff_t(at) : toff_t(-1);
}

int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t handle) { return toff_t(FileOf(handle).size()); }

int MapProc(thandle_t, void**, toff_t*) { return 0; }

void UnmapProc(thandle_t, void*, toff_t) {}

// libtiff's first error, for the message; never printed by libtiff itself.
int KeepError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto& error = *static_cast<std::string*>(user);
    if (error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        error = std::string(module != nullptr ? module : "libtiff") + ": " + text;
    }
    return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

int ExifColorSpace(const std::string& space) {
    return EqualsIgnoreCase(space, "sRGB") ? kExifSrgb : kExifUncalibrated;
}

std::string AddTiffExifColorSpace(DescriptorWriter& file, int value) {
    std::string error;
    const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(
        TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepError, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreWarning, nullptr);
    file.seek(0);
    TIFF* tiff = TIFFClientOpenExt("output", "r+", &file, ReadProc, WriteProc, SeekProc, CloseProc,
                                   SizeProc, MapProc, UnmapProc, options.get());
    if (tiff == nullptr) return error.empty() ? "libtiff cannot reopen the file" : error;
    // The EXIF block goes after everything the writer wrote; the first
    // directory is written again after it, pointing at it.
    //
    // This libtiff (4.5) starts the EXIF directory over the first one without
    // freeing it or its codec's state, so both are let go here first: the
    // compression set to none runs the codec's cleanup. Nothing is lost, since
    // the first directory is read again from the file below.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFFreeDirectory(tiff);
    std::uint64_t exifAt = 0;
    const bool written =
        TIFFCreateEXIFDirectory(tiff) == 0 &&
        TIFFSetField(tiff, EXIFTAG_COLORSPACE, std::uint16_t(value)) == 1 &&
        TIFFWriteCustomDirectory(tiff, &exifAt) == 1 && TIFFSetDirectory(tiff, 0) == 1 &&
        TIFFSetField(tiff, TIFFTAG_EXIFIFD, exifAt) == 1 && TIFFRewriteDirectory(tiff) == 1;
    TIFFClose(tiff);
    if (!written && error.empty()) error = "libtiff cannot add the EXIF block";
    return written ? std::string() : error;
}

}  // namespace vexa::cli
