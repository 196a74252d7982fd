#pragma once
// The title bar follows the system's app mode: dark when "AppsUseLightTheme" is 0. Plain Win32,
// no Qt; the window handle and message are passed untyped so Qt code need not include windows.h.

namespace koravel::win {

// Reads the app mode from the registry and sets the window's immersive dark mode attribute (20)
// to match. When the value cannot be read, the title bar is left as it is.
void applySystemTheme(void* hwnd);

// The app mode read from the registry: 1 light, 0 dark, -1 when it cannot be read.
int readAppsUseLightTheme();

// True for the messages that announce a change of the system's colours or app mode.
bool isThemeChangeMessage(const void* msg);

}  // namespace koravel::win
