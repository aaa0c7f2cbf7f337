// Fuzz target: the whole thumbnailer on a file, budgets in force: the bytes written to a file
// whose extension the first byte picks, made into a picture of the size the second byte gives,
// and the picture written as a PNG.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "thumbnailer.h"

namespace {

const std::string& scratch_folder() {
    static const std::string folder = [] {
        std::string name = "/tmp/vorn-fuzz-thumbnail-XXXXXX";
        if (mkdtemp(name.data()) == nullptr) __builtin_trap();
        return name;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    constexpr std::array<const char*, 9> EXTENSIONS = {"stl", "obj",  "ply", "gltf", "glb",
                                                       "3mf", "step", "igs", "brep"};
    const std::string input =
        scratch_folder() + "/model." + EXTENSIONS[data[0] % EXTENSIONS.size()];
    const std::string output = scratch_folder() + "/thumbnail.png";
    const int side = 1 + data[1] % 64;
    std::FILE* file = std::fopen(input.c_str(), "wb");
    if (file == nullptr) __builtin_trap();
    std::fwrite(data + 2, 1, size - 2, file);
    std::fclose(file);

    const vorn::thumb::Limits limits;
    if (auto image = vorn::thumb::make_thumbnail(input, side, limits)) {
        if (image->width != side || image->height != side) __builtin_trap();
        if (!vorn::thumb::write_thumbnail(*image, output)) __builtin_trap();
    }
    ::unlink(input.c_str());
    return 0;
}
