// Kept beside the generated table, so that the core library itself does not need a UI build.
#include "config.h"

namespace vorn {

std::expected<Config, std::string> materialise_config() {
    return materialise_config(embedded_assets());
}

}  // namespace vorn
