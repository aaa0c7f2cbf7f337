// The file system on Windows: wide-character paths, handle reads and writes and the system's
// message texts.
#include <windows.h>

#include <algorithm>
#include <utility>

#include "../../read_file.h"
#include "wide_text.h"

namespace vorn {
namespace {

class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid()) CloseHandle(handle_);
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Closes now, for callers that need to know whether the last of a write reached the file.
    DWORD close() {
        const BOOL closed = CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
        return closed ? ERROR_SUCCESS : GetLastError();
    }
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

std::unexpected<std::string> last_error() {
    return std::unexpected(os_error_text(static_cast<int>(GetLastError())));
}

// One ReadFile moves at most 4 GiB - 1 bytes, so larger files take several.
std::expected<std::size_t, int> read_up_to(HANDLE file, std::byte* into, std::size_t size) {
    constexpr std::size_t MAX_CALL = 1u << 30;
    std::size_t done = 0;
    while (done < size) {
        const auto want = static_cast<DWORD>(std::min(size - done, MAX_CALL));
        DWORD got = 0;
        if (!ReadFile(file, into + done, want, &got, nullptr))
            return std::unexpected(static_cast<int>(GetLastError()));
        if (got == 0) break;
        done += got;
    }
    return done;
}

// One WriteFile moves at most 4 GiB - 1 bytes, so larger pictures take several.
DWORD write_all(HANDLE file, std::span<const std::byte> bytes) {
    constexpr std::size_t MAX_CALL = 1u << 30;
    while (!bytes.empty()) {
        const auto want = static_cast<DWORD>(std::min(bytes.size(), MAX_CALL));
        DWORD put = 0;
        if (!WriteFile(file, bytes.data(), want, &put, nullptr)) return GetLastError();
        bytes = bytes.subspan(put);
    }
    return ERROR_SUCCESS;
}

}  // namespace

std::string os_error_text(int code) {
    wchar_t* buffer = nullptr;
    // Language 0: the user's language, falling back as the system does.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string message = length > 0 ? win32::to_utf8({buffer, length}) : "Unknown error";
    if (buffer != nullptr) LocalFree(buffer);
    return os_error_text(std::move(message), code);
}

std::filesystem::path native_path(std::string_view path) {
    return std::filesystem::path(win32::to_utf16(path));
}

std::string path_text(const std::filesystem::path& path) { return win32::to_utf8(path.native()); }

bool is_existing_file(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return false;
    const std::wstring name = win32::to_utf16(path);
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // A symbolic link or junction: the answer is about its target, and a broken one is no.
        Handle target(CreateFileW(name.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!target.valid() || !GetFileInformationByHandle(target.get(), &info)) return false;
        attributes = info.dwFileAttributes;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::expected<FileBytes, std::string> read_whole_file(std::string_view path) {
    // A NUL would cut the name short and open some other file.
    if (path.find('\0') != std::string_view::npos)
        return std::unexpected(os_error_text(ERROR_INVALID_NAME));
    // Others may go on reading, writing or deleting the file meanwhile; a program that holds it
    // without sharing makes this fail with its sharing violation.
    Handle file(CreateFileW(win32::to_utf16(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) return last_error();
    // Consoles, pipes and devices have no size and may never end: refused.
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        return std::unexpected(os_error_text(ERROR_INVALID_PARAMETER));
    LARGE_INTEGER file_size{};
    if (!GetFileSizeEx(file.get(), &file_size)) return last_error();

    auto bytes = read_sized_file(
        static_cast<std::size_t>(file_size.QuadPart),
        [&file](std::byte* into, std::size_t size) { return read_up_to(file.get(), into, size); });
    if (!bytes) return std::unexpected(os_error_text(bytes.error()));
    return std::move(*bytes);
}

std::expected<void, std::string> write_whole_file(std::string_view path,
                                                  std::span<const std::byte> bytes) {
    if (path.find('\0') != std::string_view::npos)
        return std::unexpected(os_error_text(ERROR_INVALID_NAME));
    const std::wstring name = win32::to_utf16(path);
    // Opened without emptying it: a device found there must be refused untouched.
    Handle file(CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return last_error();
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        return std::unexpected(os_error_text(ERROR_INVALID_PARAMETER));
    if (!SetEndOfFile(file.get())) return last_error();

    DWORD error = write_all(file.get(), bytes);
    const DWORD closed = file.close();
    if (error == ERROR_SUCCESS) error = closed;
    if (error != ERROR_SUCCESS) {
        DeleteFileW(name.c_str());
        return std::unexpected(os_error_text(static_cast<int>(error)));
    }
    return {};
}

}  // namespace vorn
