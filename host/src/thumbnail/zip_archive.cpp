/*
 * Opens a zip held in memory through libzip, lists its entry names once and inflates entries piece
 * by piece. One budget, set from the package's size, is drawn down by every entry streamed, so
 * reading the same entry twice is charged twice. read gathers its text through stream and adds a
 * cap of its own.
 */
#include "zip_archive.h"

#include <zip.h>

namespace vorn::thumb {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Only A to Z change, whatever the locale, so the bytes of non-ASCII UTF-8 names pass
        // through untouched.
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}

ZipArchive::ZipArchive(Bytes bytes, const Limits& limits)
    : budget_left_(limits.unzip.for_package(bytes.size())) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads from it without copying, so the bytes
    // must outlive this object.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source != nullptr)
        archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive_ == nullptr) {
        // A successful open hands the source to the archive; after a failed one it still has to be
        // freed here.
        if (source != nullptr) zip_source_free(source);
        std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ReadFailure(ErrorKind::malformed, "not a zip archive (" + message + ")");
    }
    zip_error_fini(&error);
    zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive_, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        // A nameless entry still takes a slot, which keeps positions in names_ equal to libzip's
        // entry indexes.
        names_.emplace_back(name ? name : "");
    }
}

ZipArchive::~ZipArchive() {
    // Discarding closes the archive without writing anything and frees its source too.
    if (archive_ != nullptr) zip_discard(archive_);
}

std::optional<std::size_t> ZipArchive::find(std::string_view name) const {
    std::string wanted = ascii_lower(name);
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (ascii_lower(names_[i]) == wanted) return i;
    }
    return std::nullopt;
}

void ZipArchive::stream(std::size_t index,
                        const std::function<bool(const char*, std::size_t)>& take) {
    zip_stat_t stat;
    if (zip_stat_index(archive_, index, 0, &stat) != 0) {
        throw ReadFailure(ErrorKind::malformed, "a zip entry cannot be read");
    }
    // The viewer's zip reader knows stored and deflated entries only.
    if ((stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method != ZIP_CM_STORE &&
        stat.comp_method != ZIP_CM_DEFLATE) {
        throw ReadFailure(ErrorKind::malformed,
                          "unknown compression type " + std::to_string(stat.comp_method));
    }
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (file == nullptr) {
        throw ReadFailure(ErrorKind::malformed, std::string("zip entry \"") + names_[index] +
                                                    "\": " + zip_strerror(archive_));
    }
    // Closes the entry on every way out, including an exception thrown by take.
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, &zip_fclose);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
        if (n < 0) {
            throw ReadFailure(ErrorKind::malformed, std::string("zip entry \"") + names_[index] +
                                                        "\": " + zip_file_strerror(file));
        }
        if (n == 0) return;
        // Compared before subtracting, as the unsigned budget would wrap around. With 100 bytes
        // left, a piece of 100 passes and leaves 0, while 101 is refused before take sees it.
        if (std::uint64_t(n) > budget_left_) throw ReadFailure(ErrorKind::zip_bomb);
        budget_left_ -= std::uint64_t(n);
        if (!take(buffer.data(), std::size_t(n))) return;
    }
}

std::string ZipArchive::read(std::size_t index, std::size_t max_bytes) {
    std::string out;
    stream(index, [&](const char* data, std::size_t size) {
        // Checked before appending: with a cap of 10 and 8 bytes held, a piece of 3 is refused.
        if (out.size() + size > max_bytes) {
            throw ReadFailure(ErrorKind::zip_bomb, "\"" + names_[index] + "\" is too large");
        }
        out.append(data, size);
        return true;
    });
    return out;
}

}  // namespace vorn::thumb
