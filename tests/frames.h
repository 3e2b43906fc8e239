// Whole frames of the program's drawing, for comparison with the reference
// pictures in tests/frames/ and for making those pictures anew.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 8-bit RGB, rows from the top down
};

struct FrameView {
    const char* name;   // the reference is tests/frames/<name>.png
    void (*arrange)();  // changes the program's start-up state into this view
};

extern const FrameView kFrameViews[];
extern const int kFrameViewCount;

// The frame that onDisplay draws for the view, read from the back buffer
// before any swap. Needs the harness started.
Image drawView(const FrameView& view);

bool readPng(const std::string& path, Image& image);
bool writePng(const std::string& path, const Image& image);
