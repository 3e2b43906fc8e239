// Usage: rope_window_resize TITLE WIDTH HEIGHT. Gives the client area of the
// top-level window titled TITLE that size, as a user's drag of its border
// does on Windows, where the window's own system, not X, resizes it.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    HWND window = FindWindowA(nullptr, argv[1]);
    if (window == nullptr) return 1;
    RECT outer = {0, 0, std::atoi(argv[2]), std::atoi(argv[3])};
    auto style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
    auto exStyle = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_EXSTYLE));
    if (!AdjustWindowRectEx(&outer, style, FALSE, exStyle)) return 1;
    // Posted, not sent: a program that has stopped handling its messages
    // leaves the caller's deadline to judge it, rather than holding it.
    UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS;
    return SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top, flags) ? 0 : 1;
}
