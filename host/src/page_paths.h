// Paths as the page holds them. A path on Linux is any bytes but NUL, while the page's texts are
// Unicode: a path that is not UTF-8 goes to the page with U+FFFD in place of what it cannot hold,
// and is kept here under that text, so that the text coming back names the file's own bytes.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace vorn {

class PagePaths {
  public:
    // The text the page gets for `path`. A path that is not UTF-8 is kept under that text, in
    // place of any path kept under it before; a UTF-8 path takes its own text back, so a text
    // always names the path last handed out as it.
    std::string hand_out(std::string_view path);

    // The path that `text` from the page names: the path last handed out as it when that was not
    // UTF-8, else the text itself.
    std::string path_of(std::string_view text) const;

  private:
    // Reads come from the thread that answers the page, hand-outs also from reading threads.
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> kept_;
};

}  // namespace vorn
