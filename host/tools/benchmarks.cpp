// Throughput of the host's hot paths for large model files: base64, the whole read-and-encode of
// a file, and the reply script that carries a ModelFile to the page. Prints MB/s per size.
//
//   vorn_benchmarks [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base64.h"
#include "bridge_protocol.h"
#include "model_file.h"

namespace {

std::string random_bytes(std::size_t size) {
    std::mt19937_64 random(42);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    return bytes;
}

void Base64Encode(benchmark::State& state) {
    const std::string bytes = random_bytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string text = vorn::base64_encode(std::as_bytes(std::span(bytes)));
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Reading from the page cache and encoding, as get_launch_model and read_model_path do.
void BuildModelFile(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("vorn-bench-" + std::to_string(::getpid()) + ".stl");
    {
        const std::string bytes = random_bytes(static_cast<std::size_t>(state.range(0)));
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    for (auto _ : state) {
        auto model = vorn::build_model_file(path.string());
        if (!model) state.SkipWithError(model.error().c_str());
        benchmark::DoNotOptimize(model->data.data());
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The script text of a ModelFile answer whose data is the base64 of a file of the given size.
void ReplyScript(benchmark::State& state) {
    const std::string bytes = random_bytes(static_cast<std::size_t>(state.range(0)));
    const vorn::Json value = {{"fileName", "part.stl"},
                              {"filePath", "/home/user/models/part.stl"},
                              {"data", vorn::base64_encode(std::as_bytes(std::span(bytes)))}};
    for (auto _ : state) {
        std::string script = vorn::reply_script(1, true, value);
        benchmark::DoNotOptimize(script.data());
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations()) *
        static_cast<std::int64_t>(value["data"].get_ref<const std::string&>().size()));
}

// For comparison: the library's own serialisation of the same value.
void LibraryDump(benchmark::State& state) {
    const std::string bytes = random_bytes(static_cast<std::size_t>(state.range(0)));
    const vorn::Json value = {{"data", vorn::base64_encode(std::as_bytes(std::span(bytes)))}};
    for (auto _ : state) {
        std::string text = value.dump();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations()) *
        static_cast<std::int64_t>(value["data"].get_ref<const std::string&>().size()));
}

constexpr std::int64_t MB = 1024 * 1024;

}  // namespace

BENCHMARK(Base64Encode)->Arg(1 * MB)->Arg(100 * MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildModelFile)->Arg(1 * MB)->Arg(100 * MB)->Unit(benchmark::kMillisecond);
BENCHMARK(ReplyScript)->Arg(1 * MB)->Arg(100 * MB)->Unit(benchmark::kMillisecond);
BENCHMARK(LibraryDump)->Arg(100 * MB)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
