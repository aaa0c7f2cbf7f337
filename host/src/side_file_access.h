// The files beside an opened model that the page may read: what the commands need of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

class SideFileAccess {
  public:
    virtual ~SideFileAccess() = default;

    // A model read from `path` is on its way to the page as the record whose filePath is
    // `record_path`: from now on the files of its folder, and no other model's, may be read.
    virtual void open_for(std::string_view path, std::string_view record_path) = 0;

    // The route under which the page reads the side files of the model whose record carried
    // `record_path`, while that model is the last one handed out; nothing otherwise.
    virtual std::optional<std::string> route_of(std::string_view record_path) const = 0;
};

}  // namespace vorn
