// Prints "X Y", where Windows puts the client area of a framed window with
// a title bar, as rope's, within the window: the frame's width on the left
// and its height above, which depend on the system's metrics.
#include <windows.h>

#include <cstdio>

int main() {
    RECT frame = {0, 0, 0, 0};
    if (!AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0)) return 1;
    std::printf("%ld %ld\n", -frame.left, -frame.top);
    return 0;
}
