// The side files of the model last handed to the page: the files of its folder that its
// references name, read-only, under a route of the page's origin that no page can guess and that
// ends when the next model is handed out.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "side_file_access.h"

namespace vorn {

// The folder is held without naming the system's file descriptors here; the callers of
// SideFiles::open include platform/posix/side_folder.h.
class SideFolder;
struct SideFile;

// The route of the page's origin under which side files are served:
// <SIDE_FILE_ROUTE><token>/<the reference, percent-encoded as one step>.
inline constexpr std::string_view SIDE_FILE_ROUTE = "/.well-known/vorn-side/";

// Why a side-file request gets no file: `refused` when the reference may not be read at all (it
// leaves the folder, is absolute, names a scheme, or the route is not the current one), else the
// file is missing or unreadable.
struct SideFileDenial {
    bool refused = false;
    std::string reason;
};

class SideFiles final : public SideFileAccess {
  public:
    // `random_token` gives each model's route its secret part; tests hand in their own.
    explicit SideFiles(std::function<std::string()> random_token = random_route_token);
    ~SideFiles() override;
    SideFiles(const SideFiles&) = delete;
    SideFiles& operator=(const SideFiles&) = delete;

    void open_for(std::string_view path, std::string_view record_path) override;
    std::optional<std::string> route_of(std::string_view record_path) const override;

    // The file that a request of the page names by `rest`, its path after SIDE_FILE_ROUTE.
    std::expected<SideFile, SideFileDenial> open(std::string_view rest) const;

    // 128 random bits as 32 hex digits.
    static std::string random_route_token();

  private:
    std::function<std::string()> random_token_;
    std::string token_;
    std::string record_path_;
    std::unique_ptr<SideFolder> folder_;
};

}  // namespace vorn
