#include <cstdlib>

// Runs before the helper loads the plug-in: the plug-in's data folders point
// into the build tree and no display is offered.
namespace
{
[[maybe_unused]] const bool environmentReady = []
{
    setenv ("SOLAVIN2_USER_DATA", SOLAVIN2_LV2_HELPER_DATA "/user", 1);
    setenv ("SOLAVIN2_COMMON_DATA", SOLAVIN2_LV2_HELPER_DATA "/common", 1);
    unsetenv ("DISPLAY");
    unsetenv ("WAYLAND_DISPLAY");
    return true;
}();
}
