/*
 * Checks the pieces that decide whether a model file fits in memory: reading the available figure,
 * writing sizes as text, choosing a factor by extension and refusing a file. The figure comes
 * through a callable, so the refusal test supplies zero or no figure at all instead of depending
 * on the machine. An absent figure and a figure of zero are kept apart throughout: the first lets
 * a file through, the second refuses one that has content.
 */
#include "memory_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "model_formats.h"
#include "platform/system.h"
#include "test_support.h"

namespace vorn {
namespace {

TEST(MemoryBudget, MemAvailableIsReadFromTheKernelsText) {
    struct Case {
        std::string_view text;
        std::optional<std::uint64_t> bytes;
    };
    // The kernel's kB counts 1024 bytes, so 20496756 kB becomes 20988678144 bytes. A line without
    // a final newline still parses, and 0 kB is a figure, not a failure.
    const Case cases[] = {
        {"MemTotal:       24684176 kB\nMemFree:        16693412 kB\n"
         "MemAvailable:   20496756 kB\nBuffers:          164584 kB\n",
         20496756ull * 1024},
        {"MemAvailable: 0 kB", 0},
        {"MemTotal: 5 kB\nMemFree: 4 kB\n", std::nullopt},  // kernels before 3.14
        {"MemAvailable:   12 MB\n", std::nullopt},          // a unit it never writes
        {"MemAvailable:   lots kB\n", std::nullopt},
        {"XMemAvailable:  12 kB\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_mem_available(c.text), c.bytes) << c.text;
    // This machine has a figure, and some of it is free.
    const auto here = machine_available_memory();
    ASSERT_TRUE(here.has_value());
    EXPECT_GT(*here, 0u);
}

TEST(MemoryBudget, SizesAreWrittenAsFileManagersDo) {
    // Units step by 1000 and the choice of unit follows rounding: 999949 gives 999.9 KB, while
    // 999950 would round to 1000.0 KB and so moves up to 1.0 MB. TB is the last unit, so larger
    // values grow in digits.
    const std::pair<std::uint64_t, std::string_view> cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1.0 KB"},
        {2345, "2.3 KB"},
        {999949, "999.9 KB"},
        {999950, "1.0 MB"},
        {612345678, "612.3 MB"},
        {1500000000, "1.5 GB"},
        {24000000000000, "24.0 TB"},
        {24000000000000000, "24000.0 TB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(size_text(bytes), text) << bytes;
}

TEST(MemoryBudget, EachFormatHasItsFactorAndAnyOtherFileTheCostliest) {
    double costliest = 0;
    for (const ModelFormat& format : MODEL_FORMATS) {
        EXPECT_GT(format.memory_factor, 1.0) << format.extension;  // the base64 alone is 1.33
        EXPECT_EQ(memory_factor_for("/m/part." + std::string(format.extension)),
                  format.memory_factor);
        costliest = std::max(costliest, format.memory_factor);
    }
    EXPECT_EQ(memory_factor_for("PART.STL"), model_format_of("a.stl")->memory_factor);
    EXPECT_EQ(memory_factor_for("x.GlTf"), model_format_of("a.gltf")->memory_factor);
    // "stl" has no dot and "part.stl.bak" ends in something else, so neither gets the STL factor.
    for (const std::string_view other : {"notes.txt", "stl", "part.stl.bak", ""})
        EXPECT_EQ(memory_factor_for(other), costliest) << other;
}

TEST(MemoryBudget, NothingToJudgeLetsTheFileThrough) {
    test::ScratchDir dir;
    const std::string part = dir.write("part.obj", "v 0 0 0\n");
    const AvailableMemory none = [] { return std::optional<std::uint64_t>(0); };
    // Shows that zero bytes available does refuse this file, which gives meaning to the passes
    // below.
    EXPECT_TRUE(memory_refusal(part, none).has_value());
    // No size (a missing file: the read reports it) or no figure: no refusal.
    EXPECT_EQ(memory_refusal(dir / "gone.obj", none), std::nullopt);
    EXPECT_EQ(memory_refusal(part, [] { return std::optional<std::uint64_t>(); }), std::nullopt);
    // An AvailableMemory built without a callable must count as no figure.
    EXPECT_EQ(memory_refusal(part, AvailableMemory{}), std::nullopt);
    // An empty file needs nothing.
    EXPECT_EQ(memory_refusal(dir.write("empty.stl", ""), none), std::nullopt);
}

}  // namespace
}  // namespace vorn
