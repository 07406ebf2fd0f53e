#include "shell/platform_choice.h"

#include <cstddef>

namespace ts {

namespace {
constexpr const char* kX11 = "xcb";

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
}  // namespace

PlatformChoice ChoosePlatform(const std::string& named, const std::string& environment) {
    const bool fromOption = !Trimmed(named).empty();
    const std::string asked = Trimmed(fromOption ? named : environment);
    if (asked.empty()) return {kX11, ""};
    // The first entry of the list that names the X11 platform, options and all.
    size_t start = 0;
    while (start <= asked.size()) {
        size_t end = asked.find(';', start);
        if (end == std::string::npos) end = asked.size();
        const std::string entry = Trimmed(asked.substr(start, end - start));
        if (entry.substr(0, entry.find(':')) == kX11) return {entry, ""};
        start = end + 1;
    }
    const std::string where = fromOption ? "-platform " + asked : "QT_QPA_PLATFORM=" + asked;
    return {"", "cannot run on the platform named by " + where +
                    ": the program needs the X11 platform (xcb) for its 3D view. "
                    "On a Wayland desktop it runs through Xwayland when no other "
                    "platform is named: " +
                    (fromOption ? std::string("leave out -platform or give -platform xcb.")
                                : std::string("unset QT_QPA_PLATFORM or set it to xcb."))};
}

}  // namespace ts
