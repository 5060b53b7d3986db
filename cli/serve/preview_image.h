// The picture as the page receives it: an 8-bit PNG with straight alpha,
// compressed lightly because the bytes only cross to a browser on the same
// machine or network, where encoding time matters more than size.
#pragma once

#include <string>

#include "picture.h"

namespace vexa::cli::serve {

// Throws CliError (kOutput) if the encoder fails.
std::string EncodePreviewPng(const Picture& picture);

}  // namespace vexa::cli::serve
