// Names and meanings of the error codes a command of the effect can return,
// for messages people read.
#pragma once

#include <string>

#include "host_api.h"

namespace vexa::cli {

// "516 (PF_Err_BAD_CALLBACK_PARAM: a host suite or callback the effect
// needs is missing)"; unknown codes are described as such.
std::string DescribeErrorCode(PF_Err code);

}  // namespace vexa::cli
