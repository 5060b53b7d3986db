/*
 * Builds a quoted JSON string in one pass over the bytes; those from 0x80 up are copied unchanged,
 * so UTF-8 text stays UTF-8.
 */
#include "json_text.h"

#include <cstdio>

namespace vexa::cli {

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    // The escape takes six characters and a terminating null, 7 bytes in all.
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace vexa::cli
