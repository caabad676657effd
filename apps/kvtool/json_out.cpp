/*
 * Appends bytes as a quoted JSON string after first passing them through kv::SanitizeUtf8.
 */
#include "json_out.h"

#include <cstdio>

#include "config/encoding.h"

namespace kvtool {

void AppendJsonString(std::string& out, std::string_view bytes) {
    std::string text = kv::SanitizeUtf8(bytes);
    out += '"';
    for (char ch : text) {
        // The char is read as unsigned, so bytes from 0x80 up are never negative, never hit the c
        // < 0x20 branch, and are copied as they are.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

}  // namespace kvtool
