// The picture as the page receives it: an 8-bit PNG with straight alpha,
// compressed lightly because the bytes only cross to a browser on the same
// machine or network, where encoding time matters more than size.
#pragma once

#include <string>

#include "image.h"

namespace vexa::cli::serve {

// Throws CliError (kOutput) if the encoder fails.
std::string EncodePreviewPng(const World& picture);

}  // namespace vexa::cli::serve
