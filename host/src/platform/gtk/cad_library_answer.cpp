/*
 * Finds the folder that holds the CAD library and answers the page's requests for its files. The
 * search starts from the running executable and yields a folder or nothing; that result is handed
 * to each request. A request's path is looked up first, then the file's size and stream go to the
 * scheme answer, and failures along the way end in a 404.
 */
#include "cad_library_answer.h"

#include <algorithm>
#include <string>

#include "../../cad_library.h"
#include "../../texts.h"
#include "scheme_answer.h"

namespace vorn::gtk {
namespace {

std::string file_in(const std::string& folder, std::string_view name) {
    return folder + "/" + std::string(name);
}

}  // namespace

std::optional<std::string> find_cad_library_folder() {
    g_autofree char* executable = g_file_read_link("/proc/self/exe", nullptr);
    if (executable == nullptr) return std::nullopt;
    g_autofree char* executable_folder = g_path_get_dirname(executable);
    for (const std::string& folder : cad_library_folders(executable_folder)) {
        // A folder counts only when every library file is in it, so one with some files missing is
        // passed over for the next candidate.
        const bool complete = std::ranges::all_of(CAD_LIBRARY_FILES, [&](const auto& file) {
            return g_file_test(file_in(folder, file.name).c_str(), G_FILE_TEST_IS_REGULAR);
        });
        if (complete) return folder;
    }
    return std::nullopt;
}

void answer_cad_library_request(const std::optional<std::string>& folder,
                                WebKitURISchemeRequest* request, std::string_view path) {
    const auto file = cad_library_file(path);
    const SchemeAnswer not_found{.status = 404, .content_type = "text/plain", .headers = {}};
    if (!file || !folder) {
        finish_scheme_request(request, not_found, texts::was_not_found(path));
        return;
    }
    // The disk path is built from the matched entry's name, not from the request's text.
    g_autoptr(GFile) source = g_file_new_for_path(file_in(*folder, file->name).c_str());
    g_autoptr(GFileInfo) info = g_file_query_info(source, G_FILE_ATTRIBUTE_STANDARD_SIZE,
                                                  G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    g_autoptr(GFileInputStream) stream = g_file_read(source, nullptr, nullptr);
    // The file can vanish after the folder was chosen, so both results are checked before a 200 is
    // promised.
    if (info == nullptr || stream == nullptr) {
        finish_scheme_request(request, not_found, texts::was_not_found(path));
        return;
    }
    const SchemeAnswer answer{
        .status = 200, .content_type = std::string(file->content_type), .headers = {}};
    finish_scheme_request(request, answer, G_INPUT_STREAM(stream), g_file_info_get_size(info));
}

}  // namespace vorn::gtk
