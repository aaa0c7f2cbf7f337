// Fuzz target: a 3MF package on any bytes: its zip, its XML parts, and the pictures it carries
// (found and decoded as the thumbnailer would before it draws the model).
#include "png_codec.h"
#include "reader_target.h"
#include "threemf_package.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vorn::thumb::Limits limits;
    try {
        for (const std::string& picture :
             vorn::thumb::package_pictures(vorn::thumb::Bytes(data, size), limits)) {
            vorn::thumb::decode_png(picture, limits.max_picture_side);
        }
    } catch (const vorn::thumb::ReadFailure&) {
        // Not a package with pictures: the model reading below says why.
    }
    vorn::fuzz::read_as("model.3mf", data, size);
    return 0;
}
