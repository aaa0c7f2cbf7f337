// A zip archive in memory, read entry by entry against an inflation budget, so a small package
// that inflates to gigabytes is refused instead of filling the memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers.h"

struct zip;

namespace vorn::thumb {

class ZipArchive {
  public:
    // Throws ReadFailure when the bytes are not a zip archive.
    ZipArchive(Bytes bytes, const Limits& limits);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Entry names, in archive order.
    const std::vector<std::string>& names() const { return names_; }
    // The first entry whose name equals `name` ignoring ASCII letter case.
    std::optional<std::size_t> find(std::string_view name) const;

    // Hands the entry's inflated bytes to `take` in pieces; `take` returns false to stop early.
    void stream(std::size_t index, const std::function<bool(const char*, std::size_t)>& take);
    // The whole entry, refused when it inflates beyond `max_bytes`.
    std::string read(std::size_t index, std::size_t max_bytes);

  private:
    zip* archive_ = nullptr;
    std::vector<std::string> names_;
    std::uint64_t budget_left_;
};

std::string ascii_lower(std::string_view text);

}  // namespace vorn::thumb
