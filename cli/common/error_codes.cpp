/*
 * Turns a numeric effect error into text for a message by looking it up in a fixed table, with a
 * fallback for codes the table lacks.
 */
#include "error_codes.h"

namespace vexa::cli {
namespace {

struct ErrorMeaning {
    PF_Err code;
    const char* name;
    const char* meaning;
};

// The array takes its length from its entries, so a further code needs just a line here.
constexpr ErrorMeaning kErrorMeanings[] = {
    {PF_Err_OUT_OF_MEMORY, "PF_Err_OUT_OF_MEMORY", "the effect ran out of memory"},
    {PF_Err_INTERNAL_STRUCT_DAMAGED, "PF_Err_INTERNAL_STRUCT_DAMAGED",
     "the effect failed inside a render (an allocation or an unexpected exception)"},
    {PF_Err_INVALID_INDEX, "PF_Err_INVALID_INDEX", "a parameter or layer index was invalid"},
    {PF_Err_UNRECOGNIZED_PARAM_TYPE, "PF_Err_UNRECOGNIZED_PARAM_TYPE",
     "a parameter type was not recognised"},
    {PF_Err_INVALID_CALLBACK, "PF_Err_INVALID_CALLBACK", "a host callback was invalid"},
    {PF_Err_BAD_CALLBACK_PARAM, "PF_Err_BAD_CALLBACK_PARAM",
     "a host suite or callback the effect needs is missing"},
    {PF_Interrupt_CANCEL, "PF_Interrupt_CANCEL", "the render was cancelled"},
};

}  // namespace

// PF_Err_NONE has no entry and would be described as unknown, so test for success before calling.
std::string DescribeErrorCode(PF_Err code) {
    for (const auto& entry : kErrorMeanings) {
        if (entry.code == code) {
            return std::to_string(code) + " (" + entry.name + ": " + entry.meaning + ")";
        }
    }
    return std::to_string(code) + " (an error code the host does not know)";
}

}  // namespace vexa::cli
