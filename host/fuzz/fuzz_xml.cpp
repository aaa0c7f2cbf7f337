// Fuzz target: the streaming XML reader of the 3MF parts, fed in two pieces split where the
// first byte says, with handlers that walk every attribute as the 3MF reader does.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "xml_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t split = data[0] % size;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;
    std::size_t depth = 0;
    std::size_t seen = 0;
    vorn::thumb::XmlStream xml(
        [&](std::string_view local, const char** attributes) {
            ++depth;
            seen += local.size();
            for (const char** a = attributes; *a != nullptr; a += 2) seen += std::strlen(a[1]);
            if (vorn::thumb::attribute(attributes, "id") != nullptr) ++seen;
        },
        [&](std::string_view) {
            if (depth == 0) __builtin_trap();  // an end without its start
            --depth;
        });
    xml.part_name = "3D/3dmodel.model";
    try {
        xml.feed(text, split, false);
        xml.feed(text + split, length - split, true);
    } catch (const vorn::thumb::ReadFailure&) {
        // Bad XML or a document type: refused, as it should be.
    }
    return seen == SIZE_MAX ? 1 : 0;
}
