// Build-time generator of the embedded asset table: compresses every file under the UI build
// folder with Brotli and writes a C++ source that defines vorn::embedded_assets().
//
//   embed_assets <dist folder> <output .cpp> [quality 0-11]
#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Asset {
    std::string request_path;  // "/assets/index-XXXX.js"
    std::vector<std::uint8_t> compressed;
    std::size_t original_size = 0;
};

std::expected<std::string, std::string> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot open " + path.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected("cannot read " + path.string());
    return bytes;
}

std::expected<std::vector<std::uint8_t>, std::string> compress(const std::string& bytes,
                                                               int quality) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
    std::size_t size = out.size();
    const bool ok = BrotliEncoderCompress(
        quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
        reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data());
    if (!ok) return std::unexpected(std::string("Brotli compression failed"));
    out.resize(size);
    return out;
}

// A C++ string literal holding `text`, every byte outside plain ASCII written in octal.
std::string string_literal(const std::string& text) {
    std::ostringstream out;
    out << '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || c == '?' || byte < 0x20 || byte >= 0x7F) {
            out << '\\' << static_cast<char>('0' + ((byte >> 6) & 7))
                << static_cast<char>('0' + ((byte >> 3) & 7))
                << static_cast<char>('0' + (byte & 7));
        } else {
            out << c;
        }
    }
    out << '"';
    return out.str();
}

std::string generate(const std::vector<Asset>& assets, const fs::path& dist) {
    std::string out;
    out += "// Generated at build time by embed_assets from " + dist.generic_string() +
           ". Do not edit.\n";
    out += "#include \"assets.h\"\n\nnamespace vorn {\nnamespace {\n\n";
    for (std::size_t i = 0; i < assets.size(); ++i) {
        out += "// " + assets[i].request_path + ": " + std::to_string(assets[i].original_size) +
               " bytes, " + std::to_string(assets[i].compressed.size()) + " compressed\n";
        out += "const unsigned char asset_" + std::to_string(i) + "[] = {";
        std::size_t column = 0;
        for (const std::uint8_t byte : assets[i].compressed) {
            if (column++ % 24 == 0) out += "\n";
            out += std::to_string(byte);
            out += ',';
        }
        out += "\n};\n\n";
    }
    out += "const AssetEntry TABLE[] = {\n";
    for (std::size_t i = 0; i < assets.size(); ++i) {
        out += "    {" + string_literal(assets[i].request_path) + ", asset_" + std::to_string(i) +
               "},\n";
    }
    out += "};\n\n}  // namespace\n\n";
    out += "std::span<const AssetEntry> embedded_assets() { return TABLE; }\n\n";
    out += "}  // namespace vorn\n";
    return out;
}

int fail(const std::string& message) {
    std::cerr << "embed_assets: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4)
        return fail("usage: embed_assets <dist folder> <output.cpp> [quality]");
    const fs::path dist = argv[1];
    const fs::path output = argv[2];
    const int quality = argc == 4 ? std::atoi(argv[3]) : 9;
    if (quality < BROTLI_MIN_QUALITY || quality > BROTLI_MAX_QUALITY)
        return fail("quality must be between 0 and 11");
    if (!fs::is_regular_file(dist / "index.html"))
        return fail((dist / "index.html").string() +
                    " is missing. Build the UI first: npm ci && npm run build");

    std::vector<fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(dist, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file()) files.push_back(it->path());
    }
    if (error) return fail("cannot list " + dist.string() + ": " + error.message());
    std::sort(files.begin(), files.end());  // the same build gives the same source

    std::vector<Asset> assets;
    for (const fs::path& file : files) {
        auto bytes = read_bytes(file);
        if (!bytes) return fail(bytes.error());
        auto compressed = compress(*bytes, quality);
        if (!compressed) return fail(compressed.error() + " for " + file.string());
        assets.push_back({"/" + file.lexically_relative(dist).generic_string(),
                          std::move(*compressed), bytes->size()});
    }

    const fs::path partial = output.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << generate(assets, dist);
        if (!out) return fail("cannot write " + partial.string());
    }
    fs::rename(partial, output, error);
    if (error) return fail("cannot write " + output.string() + ": " + error.message());
    return 0;
}
