// The Qt platform the program asks for: X11 unless the user named another,
// a named list taken at its X11 entry, anything else refused with a message
// that says what was named, where, and what to do.

#include "shell/platform_choice.h"

#include <gtest/gtest.h>

namespace ts {
namespace {

TEST(PlatformChoice, TakesX11UnlessAnotherIsNamedAndRefusesOthersWithAMessage) {
    const struct {
        std::string option, environment;
        std::string platform;  // empty: refused
        std::string named;     // a part of the message
    } cases[] = {
        {"", "", "xcb", ""},
        {"", "   ", "xcb", ""},
        {"", "xcb", "xcb", ""},
        {"", "xcb:nomitshm", "xcb:nomitshm", ""},
        // A list is tried in turn by Qt: the X11 entry is the one that serves.
        {"", "wayland;xcb", "xcb", ""},
        {"", "wayland-egl; xcb:nomitshm ;offscreen", "xcb:nomitshm", ""},
        {"xcb", "wayland", "xcb", ""},
        {"", "wayland", "", "QT_QPA_PLATFORM=wayland"},
        {"", "offscreen", "", "QT_QPA_PLATFORM=offscreen"},
        {"", "xcbx", "", "QT_QPA_PLATFORM=xcbx"},
        {"", "wayland;eglfs", "", "QT_QPA_PLATFORM=wayland;eglfs"},
        {"wayland", "", "", "-platform wayland"},
        // The option wins over the environment, as in Qt.
        {"wayland", "xcb", "", "-platform wayland"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.option + "] [" + c.environment + "]");
        const PlatformChoice choice = ChoosePlatform(c.option, c.environment);
        EXPECT_EQ(choice.platform, c.platform);
        if (c.platform.empty()) {
            EXPECT_NE(choice.error.find(c.named), std::string::npos) << choice.error;
            EXPECT_NE(choice.error.find("xcb"), std::string::npos) << choice.error;
            EXPECT_NE(choice.error.find("Xwayland"), std::string::npos) << choice.error;
        } else {
            EXPECT_EQ(choice.error, "");
        }
    }
}

}  // namespace
}  // namespace ts
