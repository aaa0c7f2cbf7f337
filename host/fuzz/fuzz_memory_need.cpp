// Fuzz target: the memory-need estimate: /proc/meminfo's text, a path's format factor, the size
// texts, and the refusal of a (sparse) file of the size the first bytes give against the free
// memory the next ones give.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "memory_budget.h"

namespace {

const std::string& scratch_folder() {
    static const std::string folder = [] {
        std::string name = "/tmp/vorn-fuzz-memory-XXXXXX";
        if (mkdtemp(name.data()) == nullptr) __builtin_trap();
        return name;
    }();
    return folder;
}

std::uint64_t number_at(const std::uint8_t* data, std::size_t size, std::size_t at) {
    std::uint64_t number = 0;
    if (at < size) std::memcpy(&number, data + at, std::min(size - at, sizeof number));
    return number;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vorn::parse_mem_available(text);
    if (!(vorn::memory_factor_for(text) > 0)) __builtin_trap();

    const std::uint64_t file_size = number_at(data, size, 0) % (std::uint64_t(1) << 40);
    const std::uint64_t available = number_at(data, size, 8);
    if (vorn::size_text(file_size).empty() || vorn::size_text(available).empty()) __builtin_trap();

    constexpr std::array<const char*, 7> NAMES = {"stl", "obj", "3mf", "ply", "gltf", "glb", "txt"};
    const std::string path =
        scratch_folder() + "/model." + NAMES[size > 16 ? data[16] % NAMES.size() : 0];
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) __builtin_trap();
    const bool sized = ::ftruncate(fd, off_t(file_size)) == 0;
    ::close(fd);
    auto refusal =
        vorn::memory_refusal(path, [available] { return std::optional<std::uint64_t>(available); });
    // A file that fits is let through; one that is refused is named in its message.
    if (sized && file_size == 0 && refusal) __builtin_trap();
    if (refusal && refusal->empty()) __builtin_trap();
    ::unlink(path.c_str());
    return 0;
}
