/*
 * Matches a window's title bar to the light or dark app mode of the current user, reading the
 * registry on each call so that no cached mode can go stale.
 */
#include "win_theme.h"

#include <windows.h>

#include <dwmapi.h>

namespace koravel::win {

namespace {
// DWMWA_USE_IMMERSIVE_DARK_MODE; named only by newer SDK headers.
constexpr DWORD immersiveDarkModeAttribute = 20;
}  // namespace

int readAppsUseLightTheme()
{
    DWORD value = 0;
    // In and out: RegGetValueW takes the buffer's size here and writes back the bytes stored.
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS) return -1;
    return value == 0 ? 0 : 1;
}

void applySystemTheme(void* hwnd)
{
    if (!hwnd) return;
    const int light = readAppsUseLightTheme();
    if (light < 0) return;
    // DWM expects a four-byte BOOL, so a C++ bool would pass the wrong size.
    const BOOL dark = light == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(static_cast<HWND>(hwnd), immersiveDarkModeAttribute, &dark, sizeof(dark));
}

bool isThemeChangeMessage(const void* msg)
{
    const auto* m = static_cast<const MSG*>(msg);
    if (!m) return false;
    if (m->message == WM_DWMCOLORIZATIONCOLORCHANGED) return true;
    // Switching the app mode is announced as a setting change named "ImmersiveColorSet".
    if (m->message == WM_SETTINGCHANGE && m->lParam) {
        // For this message lParam, when not null, points to the changed area's name.
        const auto* area = reinterpret_cast<const wchar_t*>(m->lParam);
        return lstrcmpW(area, L"ImmersiveColorSet") == 0;
    }
    return false;
}

}  // namespace koravel::win
