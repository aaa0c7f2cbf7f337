// Fuzz target: the OBJ reader on any bytes.
#include "reader_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vorn::fuzz::read_as("model.obj", data, size);
    return 0;
}
