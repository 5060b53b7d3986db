// Colour spaces by name, through OpenImageIO's colour configuration: its
// built-in linear, sRGB and Rec709 spaces, or the OpenColorIO config that
// $OCIO names.
#pragma once

#include <OpenImageIO/color.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "image.h"

namespace vexa::cli {

// Whether two names are the same space, as files spell them ("Linear" and
// "linear").
bool SameColorSpace(std::string_view a, std::string_view b);

class ColorSpaces {
public:
    // Loads the configuration. Throws CliError (ExitCode::kUsage) when $OCIO
    // names a config that cannot be read.
    ColorSpaces();
    ~ColorSpaces();
    ColorSpaces(const ColorSpaces&) = delete;
    ColorSpaces& operator=(const ColorSpaces&) = delete;

    // The configuration's own spelling of `name`, matched ignoring case;
    // else the space of the role `name` names ("scene_linear"); else, for
    // "linear", the space of the scene_linear role: what OpenImageIO's
    // readers call "Linear" (every OpenEXR file) is the configuration's
    // scene-linear space. None when the configuration has no such space.
    std::optional<std::string> Find(std::string_view name) const;

    // Find(name), or throws CliError (kUsage) naming `what`
    // ("--working-space") and the spaces there are.
    std::string Resolve(std::string_view name, const std::string& what) const;

    // The note for an output holding `held` values that readers of its
    // `format` take to be in `asRead`, with advice that works in this
    // configuration; empty when both are the same space.
    std::string LabelNote(const std::string& held, const std::string& asRead,
                          const std::string& format) const;

    // Converts the colour of a float picture from one space to another;
    // alpha is kept. Both names must have been resolved. Throws CliError
    // (kUsage) when the configuration has no such conversion.
    void Convert(World& picture, const std::string& from, const std::string& to) const;

private:
    std::unique_ptr<OIIO::ColorConfig> config_;
};

}  // namespace vexa::cli
