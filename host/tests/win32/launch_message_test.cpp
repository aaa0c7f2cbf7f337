// The bytes a later launch sends to the running instance, and their reading on the other side.
#include <gtest/gtest.h>

#include "../../src/platform/win32/single_instance.h"

namespace vorn::win32 {
namespace {

TEST(LaunchMessage, RoundTrips) {
    const ForwardedLaunch launches[] = {
        {{"C:\\Program Files\\VORN\\vorn.exe"}, "C:\\Users\\u"},
        {{"vorn.exe", "part.stl", "two words.obj", ""}, "D:\\models"},
        {{"vorn.exe", "модель.stl", "模型.glb"}, "C:\\Users\\ü"},
        {{}, ""},
    };
    for (const ForwardedLaunch& launch : launches) {
        const auto back = decode_launch(encode_launch(launch));
        ASSERT_TRUE(back.has_value()) << launch.working_directory;
        EXPECT_EQ(back->args, launch.args);
        EXPECT_EQ(back->working_directory, launch.working_directory);
    }
}

TEST(LaunchMessage, ForeignBytesAreRefused) {
    const std::string_view refused[] = {
        "", "C:\\no end", std::string_view("C:\\\0part.stl", 12),  // the last argument is cut off
    };
    for (const std::string_view bytes : refused)
        EXPECT_FALSE(decode_launch(bytes).has_value()) << bytes;
}

}  // namespace
}  // namespace vorn::win32
