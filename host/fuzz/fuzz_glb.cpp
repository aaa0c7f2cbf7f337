// Fuzz target: the GLB reader on any bytes.
#include "reader_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vorn::fuzz::read_as("model.glb", data, size);
    return 0;
}
