/*
 * Looks up colour space names in an OpenImageIO colour configuration and converts pictures between
 * the spaces it finds. A name typed by a user or read from a file goes through Find, either
 * directly or by way of Resolve, which throws where Find gives nothing, or LabelNote, which turns
 * the lookup into advice. Convert passes its names to OpenImageIO as they stand, so they have to
 * be resolved first. The configuration loaded by the constructor serves all of these lookups and
 * conversions.
 */
#include "color_spaces.h"

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>

#include <cstdlib>
#include <vector>

#include "cli_error.h"
#include "text.h"

namespace vexa::cli {
namespace {

// At most this many names are listed in a message; an OCIO config may hold
// hundreds.
constexpr std::size_t kNamesShown = 12;

// Keeps a library message to one line: "a\nb" becomes "a", and text without a newline comes back
// whole.
std::string FirstLine(std::string text) {
    const auto newline = text.find('\n');
    if (newline != std::string::npos) text.resize(newline);
    return text;
}

}  // namespace

bool SameColorSpace(std::string_view a, std::string_view b) { return EqualsIgnoreCase(a, b); }

ColorSpaces::ColorSpaces() : config_(std::make_unique<OIIO::ColorConfig>()) {
    // Without $OCIO the configuration notes that no config file was named
    // and works with its built-in spaces.
    const char* named = std::getenv("OCIO");
    // An empty $OCIO counts as unset.
    const bool fromFile = named != nullptr && *named != '\0';
    // Fetching the message also clears it, so this notice does not turn up later as the reason for
    // some other failure.
    if (!fromFile) (void)config_->geterror();
    if (fromFile && config_->has_error()) {
        throw CliError(ExitCode::kUsage,
                       "cannot load the colour configuration: " + FirstLine(config_->geterror()));
    }
}

ColorSpaces::~ColorSpaces() = default;

std::optional<std::string> ColorSpaces::Find(std::string_view name) const {
    // Names go before roles, so a space wins over a role that is spelled the same.
    for (const std::string& known : config_->getColorSpaceNames()) {
        if (SameColorSpace(known, name)) return known;
    }
    for (const std::string& role : config_->getRoles()) {
        if (!SameColorSpace(role, name)) continue;
        if (const char* space = config_->getColorSpaceNameByRole(role)) return std::string(space);
    }
    // Reached only when the configuration has neither a space nor a role called "linear".
    if (SameColorSpace(name, "linear")) {
        if (const char* space = config_->getColorSpaceNameByRole("scene_linear"))
            return std::string(space);
    }
    return std::nullopt;
}

std::string ColorSpaces::Resolve(std::string_view name, const std::string& what) const {
    if (const auto found = Find(name)) return *found;
    const std::vector<std::string> names = config_->getColorSpaceNames();
    std::string list;
    // With 15 spaces the message lists 12 and ends in "and 3 more"; with exactly 12 there is no
    // such ending.
    for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) {
        list += (i == 0 ? "" : ", ") + names[i];
    }
    if (names.size() > kNamesShown) {
        list += " and " + std::to_string(names.size() - kNamesShown) + " more";
    }
    throw CliError(ExitCode::kUsage, what + " " + Quoted(name) +
                                         " is not a colour space of the configuration " +
                                         Quoted(config_->configname()) + "; it has " + list);
}

std::string ColorSpaces::LabelNote(const std::string& held, const std::string& asRead,
                                   const std::string& format) const {
    const std::optional<std::string> from = Find(held);
    const std::optional<std::string> to = Find(asRead);
    // When the reader's space is known here, both sides are compared after lookup, so a role name
    // and the space it stands for count as equal. When it is not, only the two spellings can be
    // compared.
    if (to ? from && SameColorSpace(*from, *to) : SameColorSpace(held, asRead)) return "";
    std::string note =
        "the output holds " + held + " values, but " + format + " files are read as " + asRead;
    if (to && !SameColorSpace(*to, asRead)) note += " (" + *to + " in the colour configuration)";
    // Advice only where following it works: both spaces known here, and a
    // conversion between them.
    if (!to) return note + "; the colour configuration has no such space to convert them to";
    if (!from) {
        return note +
               "; name the values' space as the colour configuration calls it with "
               "--input-space, and --output-space " +
               *to + " converts them";
    }
    // An empty processor handle means that the configuration cannot get from one space to the
    // other.
    if (!config_->createColorProcessor(*from, *to)) {
        return note + "; the colour configuration has no conversion from " + *from + " to " + *to;
    }
    return note + "; --output-space " + *to + " converts them";
}

void ColorSpaces::Convert(World& picture, const std::string& from, const std::string& to) const {
    if (SameColorSpace(from, to) || picture.width() == 0 || picture.height() == 0) return;
    // The colour alone, in the order the conversion expects; pictures keep
    // alpha first.
    const OIIO::ImageSpec spec(picture.width(), picture.height(), 3, OIIO::TypeDesc::FLOAT);
    OIIO::ImageBuf colour(spec);
    std::vector<float> row(std::size_t(picture.width()) * 3);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Channel 0 is alpha, hence c + 1: for x = 2 and c = 1 the green in channel 2 goes to
            // row[7].
            for (int c = 0; c < 3; ++c)
                row[std::size_t(x) * 3 + std::size_t(c)] = float(picture.Channel(x, y, c + 1));
        }
        // ROI ends are exclusive, so this covers row y alone, with all three channels.
        colour.set_pixels(OIIO::ROI(0, picture.width(), y, y + 1, 0, 1, 0, 3),
                          OIIO::TypeDesc::FLOAT, row.data());
    }
    const OIIO::ImageBuf converted =
        OIIO::ImageBufAlgo::colorconvert(colour, from, to, false, "", "", config_.get());
    // Checked before anything is written back, so a failed conversion leaves the picture as it
    // was.
    if (converted.has_error() || !converted.initialized()) {
        throw CliError(ExitCode::kUsage, "cannot convert colour from " + Quoted(from) + " to " +
                                             Quoted(to) + ": " + FirstLine(converted.geterror()));
    }
    // Reuses the row buffer for the way back and again skips channel 0, which is how alpha
    // survives.
    for (int y = 0; y < picture.height(); ++y) {
        converted.get_pixels(OIIO::ROI(0, picture.width(), y, y + 1, 0, 1, 0, 3),
                             OIIO::TypeDesc::FLOAT, row.data());
        for (int x = 0; x < picture.width(); ++x) {
            for (int c = 0; c < 3; ++c)
                picture.SetChannel(x, y, c + 1, row[std::size_t(x) * 3 + std::size_t(c)]);
        }
    }
}

}  // namespace vexa::cli
