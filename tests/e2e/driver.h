// The end-to-end driver's verbs: one X connection to the program's server,
// the program started and known by its process, its window found by its
// process and class from the server's events, pictures read after Damage,
// and input sent by XTest. A failed verb ends the case, saying what it
// waited for and what it saw, with the last picture kept as a PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A colour family as a case names it: "red", "yellow", "white", "blue",
// "other"; with a ~, as "red~", it may be seen at the pixel or at one of
// its eight neighbours.
struct Probe {
    std::string family;
    int x, y;  // window pixel, its row counted from the top
};

struct Rgb {
    int r, g, b;
};

// The window's client area on the screen, and its size.
struct Place {
    int x, y, width, height;
};

// Every pixel of the window as last read.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

struct DriverState {
    std::string caseName;
    std::string program;
    int waitSeconds;
    int ropePid;           // 0 once reaped
    int ropeStatus;        // its exit status once reaped
    unsigned long window;  // the program's window, 0 until found
    Place place;
    bool released;  // whether a button has been released since the program started
};

extern DriverState driver;

[[noreturn]] void fail(const std::string& what);
[[noreturn]] void skip(const std::string& why);
std::string env(const char* name, const std::string& otherwise = "");

// Connects to DISPLAY, or starts an X server of the case's own first.
void openDisplay(bool ownServer, const std::string& screen);
// Starts the program with the arguments, through the launcher and the
// runner where the environment names them, and waits until its window has
// shown the whole straight rope and kept its place and size. A start that
// the runner says it failed, and no other, is made again, up to three in
// all.
void startRope(const std::vector<std::string>& arguments = {});
// Waits until the window has shown the whole straight rope and kept its
// place and size.
void awaitPicture(const std::string& what);
// Ends the program and waits until its window has gone.
void stopRope();
// Ends the program, and the X server of the case's own.
void endCase();
// Whether the program has ended; reaps it, setting ropeStatus.
bool ropeEnded();
// Waits until the program has ended; false at the deadline.
bool waitForEnd();

// Waits until the check holds, looking again after each event; false at the
// deadline. The check may read pictures.
bool waitFor(bool (*check)(void*), void* context);

// Reads the whole window into the picture, or only a box of it.
Picture& readPicture();
Picture& readBox(int left, int top, int width, int height);
Rgb pixelAt(const Picture& picture, int x, int y);
std::string classify(Rgb colour);
bool seenAt(const Picture& picture, const Probe& probe);
std::string describe(const Picture& picture, const Probe& probe);
// The first probe that the picture does not show, and what it shows there.
std::string mismatchIn(const Picture& picture, const std::vector<Probe>& probes);
// Rings the place in the PNG of a failure.
void markPlace(int x, int y);
void expectColours(const std::vector<Probe>& probes);
void waitForColour(const Probe& probe, const std::string& what);
// Waits until the window shows exactly the saved picture.
void waitForPicture(const Picture& saved, const std::string& what);
bool waitForChangeFrom(const Picture& saved);

// Input at window positions; to the seat's server where a nested
// compositor has one. Each request is followed by XSync.
void pointerTo(int x, int y);
// Sent once the server has the pointer in the program's window, where it
// was last sent.
void press(int button);
void release(int button);
// The keys by their X names, as "z", "Z", "Escape", with the pointer moved
// to (20, 20) of the window first.
void keys(const std::vector<std::string>& names);
void key(const std::string& name);
// Presses the button at the first point, moves through the others a
// motion each, and releases it at the last.
void drag(int button, const std::vector<int>& points);
void pause(int milliseconds);

void findPlace();
void resizeWindow(int width, int height);
void waitForWindowGone(const std::string& what);
// The program's window's properties.
std::string windowName();
std::string windowClass();
long windowPid();
bool windowHints(long& flags, int& x, int& y, int& width, int& height, int& gravity);
Place frameOrWindowPlace();
// Paints the window and its children over with a colour, from outside.
void paintOver(unsigned long pixel);
// A window of this client's own with the title, mapped before it returns.
void openOtherWindow(const std::string& title);
std::string programOutput(const std::string& stream);
// The first `most` bytes of the text, without the line ends that close them.
std::string clipped(const std::string& text, size_t most);
std::string runOutput(const std::vector<std::string>& command, int& status);
std::vector<std::string> words(const std::string& line);
std::string sourceDir();
