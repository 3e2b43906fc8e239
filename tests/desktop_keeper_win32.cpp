// Makes Wine's desktop, says "ready" and keeps the desktop for as long as it
// runs. Programs that start side by side with no desktop each start one;
// all but one of those fail, and a program that had taken a failed one's
// window later dies of an X error on it.
#include <windows.h>

#include <cstdio>

int main() {
    if (GetDesktopWindow() == nullptr) return 1;
    std::puts("ready");
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
