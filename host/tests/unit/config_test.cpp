/*
 * Pins the program's fixed configuration and checks how it is brought up. The constants are
 * compared with literal values, so a change to any compared one has to be repeated here. The
 * configuration is then built over small hand-made asset tables, with and without the start
 * document. The last tests run work on a thread with a chosen stack size and expect a failure to
 * come back as an error text, whether the thread cannot be made or the work throws.
 */
#include "config.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <stdexcept>
#include <thread>

namespace vorn {
namespace {

TEST(Config, ProductIdentity) {
    EXPECT_EQ(PRODUCT.name, "VORN 3D Viewer");
    EXPECT_EQ(PRODUCT.version, VORN_TEST_PROJECT_VERSION);  // the CMake project's
    EXPECT_EQ(PRODUCT.identifier, "com.vorn.3dviewer");
    EXPECT_EQ(PRODUCT.package_name, "vorn-3d-viewer");
    EXPECT_EQ(PRODUCT.description, "A lightweight desktop 3D file viewer.");
}

TEST(Config, MainWindow) {
    EXPECT_EQ(MAIN_WINDOW.label, "main");
    EXPECT_EQ(MAIN_WINDOW.title, "VORN 3D Viewer");
    EXPECT_EQ(MAIN_WINDOW.start_document, "index.html");
    EXPECT_EQ(MAIN_WINDOW.width, 1200);
    EXPECT_EQ(MAIN_WINDOW.height, 800);
    EXPECT_EQ(MAIN_WINDOW.min_width, 900);
    EXPECT_EQ(MAIN_WINDOW.min_height, 620);
    EXPECT_TRUE(MAIN_WINDOW.resizable && MAIN_WINDOW.maximizable && MAIN_WINDOW.minimizable &&
                MAIN_WINDOW.closable && MAIN_WINDOW.visible && MAIN_WINDOW.focused &&
                MAIN_WINDOW.decorations && MAIN_WINDOW.created_at_startup &&
                MAIN_WINDOW.javascript);
    EXPECT_FALSE(MAIN_WINDOW.maximized || MAIN_WINDOW.fullscreen || MAIN_WINDOW.always_on_top ||
                 MAIN_WINDOW.centered || MAIN_WINDOW.transparent || MAIN_WINDOW.menu_bar ||
                 MAIN_WINDOW.native_file_drop || MAIN_WINDOW.zoom_hotkeys ||
                 MAIN_WINDOW.browser_extensions || MAIN_WINDOW.incognito);
}

TEST(Config, OriginAndPolicy) {
    EXPECT_EQ(UI_ORIGIN.scheme, "vorn");
    EXPECT_EQ(UI_ORIGIN.document_url, "vorn://localhost/index.html");
    // The document URL is stored whole as well as in parts, so scheme, host or start document
    // cannot change without it.
    EXPECT_EQ(std::string(UI_ORIGIN.scheme) + "://" + std::string(UI_ORIGIN.host) + "/" +
                  std::string(MAIN_WINDOW.start_document),
              UI_ORIGIN.document_url);
    // Six directives, in this order.
    std::vector<std::string> directives;
    std::string_view rest = CONTENT_SECURITY_POLICY;
    // Each pass takes the text before the next "; " and drops it with the two separator
    // characters. The last directive has no separator after it, so it is added once the loop ends.
    for (std::size_t at; (at = rest.find("; ")) != std::string_view::npos;
         rest.remove_prefix(at + 2))
        directives.emplace_back(rest.substr(0, at));
    directives.emplace_back(rest);
    EXPECT_EQ(directives, (std::vector<std::string>{
                              "default-src 'self'",
                              "img-src 'self' asset: data: blob:",
                              "style-src 'self' 'unsafe-inline'",
                              "script-src 'self' 'wasm-unsafe-eval'",
                              "worker-src 'self' blob:",
                              "connect-src 'self' ipc: http://ipc.localhost",
                          }));
}

TEST(Config, MaterialiseNeedsTheStartDocument) {
    static const unsigned char some_bytes[] = {1};
    // The start document comes second, so looking at the first entry alone would not find it.
    const AssetEntry with_index[] = {{"/assets/a.js", some_bytes}, {"/index.html", some_bytes}};
    const auto config = materialise_config(with_index);
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_EQ(config->identity.name, "VORN 3D Viewer");
    EXPECT_EQ(config->window.label, "main");
    EXPECT_EQ(config->origin.scheme, "vorn");
    EXPECT_EQ(config->content_security_policy, CONTENT_SECURITY_POLICY);
    // The same address means the configuration refers to the caller's table and holds no copy, so
    // the table must outlive it.
    EXPECT_EQ(config->assets.data(), with_index);
    EXPECT_EQ(config->assets.size(), 2u);

    const AssetEntry without_index[] = {{"/assets/a.js", some_bytes}};
    const auto refused = materialise_config(without_index);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "The embedded UI has no start document /index.html");
    EXPECT_FALSE(materialise_config({}).has_value());
}

// Measures the calling thread, so it has to be called from inside the work under test. Where
// pthreads are used, 0 stands for attributes that could not be read, and that fails the size
// check.
std::size_t current_thread_stack_bytes() {
#ifdef _WIN32
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    return high - low;
#else
    pthread_attr_t attributes;
    std::size_t stack = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    return stack;
#endif
}

TEST(RunWithStack, RunsOnItsOwnThreadWithTheStackAndWaits) {
    std::thread::id worker;
    std::size_t stack = 0;
    // The work writes to locals of this test without a lock. That holds only because the call
    // returns after the work has ended.
    const auto done = run_with_stack(CONFIG_THREAD_STACK_BYTES, [&] {
        worker = std::this_thread::get_id();
        stack = current_thread_stack_bytes();
        // Deep enough that a 1 MiB stack would not hold it.
        volatile char big[6 * 1024 * 1024];
        // Touching both ends makes the thread really use the 6 MiB, which fits in the 8 MiB asked
        // for; volatile keeps the writes from being optimised away.
        big[0] = 1;
        big[sizeof big - 1] = 2;
    });
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_NE(worker, std::thread::id());
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_GE(stack, CONFIG_THREAD_STACK_BYTES);
    EXPECT_EQ(CONFIG_THREAD_STACK_BYTES, 8u * 1024 * 1024);
}

TEST(RunWithStack, FailuresAreTexts) {
#ifndef _WIN32  // Windows rounds a small stack up to its smallest one
    // 16 bytes is below the least stack pthreads accept, and a size this small is reported in
    // bytes.
    const auto too_small = run_with_stack(16, [] {});
    ASSERT_FALSE(too_small.has_value());
    EXPECT_EQ(too_small.error(), "unable to create thread with 16 bytes stack: Invalid argument");
#endif

    // 2^60 bytes divided by 2^20 is 2^40, the 1099511627776 MiB in the text. The system's reason
    // after the colon is left open.
    const auto too_big = run_with_stack(std::size_t{1} << 60, [] {});
    ASSERT_FALSE(too_big.has_value());
    EXPECT_TRUE(
        too_big.error().starts_with("unable to create thread with 1099511627776MiB stack: "))
        << too_big.error();

    // An exception leaving a thread's function would end the process, so it has to be caught on
    // the worker and handed back as its message.
    const auto thrown = run_with_stack(CONFIG_THREAD_STACK_BYTES,
                                       [] { throw std::runtime_error("no configuration"); });
    ASSERT_FALSE(thrown.has_value());
    EXPECT_EQ(thrown.error(), "no configuration");
}

}  // namespace
}  // namespace vorn
