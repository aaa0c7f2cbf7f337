/*
 * Turns a model file into a square image and stores an image as a PNG. A 3MF input is read whole
 * and searched for an embedded picture that decodes; without one, its model is read from the same
 * bytes and rendered. Other inputs go straight from the reader to the renderer. Failures travel
 * back as ReadError values.
 */
#include "thumbnailer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "input_file.h"
#include "model_formats.h"
#include "png_codec.h"
#include "rasterizer.h"
#include "readers.h"
#include "threemf_package.h"

namespace vorn::thumb {
namespace {

std::expected<Image, ReadError> package_thumbnail(const std::string& input, int size,
                                                  const Limits& limits) {
    auto open = open_model_file(input);
    if (!open) return std::unexpected(open.error());
    auto bytes = read_whole_model_file(*open, limits.max_whole_file);
    if (!bytes) return std::unexpected(bytes.error());
    const Bytes package(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
    try {
        for (const std::string& picture : package_pictures(package, limits)) {
            // A picture that yields no image is passed over and the next one tried; the first that
            // decodes ends the search.
            if (auto image = decode_png(picture, limits.max_picture_side)) {
                return fit_into_square(*image, size);
            }
        }
    } catch (const ReadFailure&) {
        // The package's own reading below says what is wrong with it.
    }
    // Only the part after the last slash goes along with the bytes: "a/b/cup.3mf" gives "cup.3mf",
    // and a name without a slash stays whole.
    auto slash = input.rfind('/');
    auto model = read_model_bytes(slash == std::string::npos ? input : input.substr(slash + 1),
                                  package, limits);
    if (!model) return std::unexpected(model.error());
    return render(*model, size);
}

}  // namespace

std::expected<Image, ReadError> make_thumbnail(const std::string& input, int size,
                                               const Limits& limits) {
    if (size < 1 || size > MAX_SIZE) {
        return std::unexpected(
            ReadError{ErrorKind::usage, "SIZE must be 1 to " + std::to_string(MAX_SIZE)});
    }
    if (has_extension(input, "3mf")) {
        return package_thumbnail(input, size, limits);
    }
    auto model = read_model_file(input, limits);
    if (!model) return std::unexpected(model.error());
    return render(*model, size);
}

std::expected<void, ReadError> write_thumbnail(const Image& image, const std::string& output) {
    auto png = encode_png(image);
    if (!png) return std::unexpected(ReadError{ErrorKind::write_failed, "PNG encoding failed"});
    // The temporary file shares the output's directory, because rename cannot cross file systems.
    // mkstemp overwrites the six X's in place, so the string must be writable.
    std::string temporary = output + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) return std::unexpected(ReadError{ErrorKind::write_failed, std::strerror(errno)});
    const char* p = png->data();
    std::size_t left = png->size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // errno is saved first, since close and unlink may overwrite it.
            int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            return std::unexpected(ReadError{ErrorKind::write_failed, std::strerror(error)});
        }
        // write may take less than it was offered: with 100 bytes left and 60 taken, p moves on by
        // 60 and 40 remain.
        p += n;
        left -= std::size_t(n);
    }
    // mkstemp makes the file readable by its owner alone; a thumbnail is an ordinary file.
    ::fchmod(fd, 0644);
    // close can report a delayed write error. In that case the rename is skipped and an existing
    // output keeps its old content.
    if (::close(fd) != 0 || std::rename(temporary.c_str(), output.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(ReadError{ErrorKind::write_failed, std::strerror(error)});
    }
    return {};
}

}  // namespace vorn::thumb
