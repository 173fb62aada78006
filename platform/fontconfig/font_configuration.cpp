#include "font_configuration.h"

#include <fontconfig/fontconfig.h>

namespace platform {

std::jthread ReadFontConfigurationAhead() {
    // FcInit is thread-safe, and later calls find the configuration loaded.
    return std::jthread([] { FcInit(); });
}

}  // namespace platform
