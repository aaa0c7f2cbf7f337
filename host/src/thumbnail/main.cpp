// vorn-3d-thumbnailer INPUT OUTPUT.png SIZE: the file manager's thumbnailer for every format
// the viewer opens. It needs no display and reads nothing but INPUT.
#include <sys/resource.h>

#include <charconv>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

#include "thumbnailer.h"

namespace {

using namespace vorn::thumb;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(VORN_ASAN)
constexpr bool UNDER_ADDRESS_SANITIZER = true;
#else
constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif

// The budgets are also enforced from outside the code: an address-space ceiling turns any
// runaway allocation into a clean failure, and a processor-time ceiling ends a library that
// never returns. Processor time, not the wall clock, so a busy machine cannot cut a cheap
// picture short.
void set_hard_limits(const Limits& limits) {
    constexpr rlim_t ADDRESS_SPACE = rlim_t(3) << 30;
    rlimit current{};
    // AddressSanitizer's build reserves terabytes of address space for its shadow memory: the
    // ceiling would fail every allocation there, so that build relies on the sanitizer's own.
    if (!UNDER_ADDRESS_SANITIZER && getrlimit(RLIMIT_AS, &current) == 0 &&
        (current.rlim_max == RLIM_INFINITY || current.rlim_max > ADDRESS_SPACE)) {
        rlimit lowered{ADDRESS_SPACE, current.rlim_max};
        setrlimit(RLIMIT_AS, &lowered);
    }
    auto seconds = rlim_t(limits.time.count() / 1000 * 2 + 5);
    if (getrlimit(RLIMIT_CPU, &current) == 0 &&
        (current.rlim_max == RLIM_INFINITY || current.rlim_max > seconds)) {
        rlimit lowered{seconds, current.rlim_max};
        setrlimit(RLIMIT_CPU, &lowered);
    }
}

int fail(const std::string& input, const ReadError& error) {
    std::fprintf(stderr, "vorn-3d-thumbnailer: %s%s%s\n", short_quote(input).c_str(),
                 input.empty() ? "" : ": ", describe(error).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return fail("", {ErrorKind::usage, {}});
    std::string input = argv[1], output = argv[2], size_text = argv[3];
    int size = 0;
    auto parsed = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
    if (parsed.ec != std::errc() || parsed.ptr != size_text.data() + size_text.size()) {
        return fail("", {ErrorKind::usage, "SIZE \"" + size_text + "\" is not a number"});
    }
    Limits limits;
    set_hard_limits(limits);
    // The address-space ceiling turns a runaway allocation anywhere into one of these: refused
    // here, at the edge, with the others.
    try {
        auto image = make_thumbnail(input, size, limits);
        if (!image) return fail(input, image.error());
        if (auto written = write_thumbnail(*image, output); !written) {
            return fail(input, written.error());
        }
    } catch (const std::bad_alloc&) {
        return fail(input, {ErrorKind::too_large, "out of memory"});
    } catch (const std::length_error&) {
        return fail(input, {ErrorKind::too_large, "out of memory"});
    }
    return 0;
}
