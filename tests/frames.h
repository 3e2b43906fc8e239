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

// The tolerance lets the comparison survive another Mesa or another
// processor under llvmpipe: shading may round a few steps of the 8-bit
// channel differently, and an edge vertex that snaps to the next subpixel
// changes a thin line of pixels along one facet. Each fault the pictures
// are here to catch changes thousands of pixels by more: a material, the
// light, the shininess, a sphere inside a ball.
//
// llvmpipe on 32-bit ARM (seen under qemu-user, Mesa 22.3) raises the
// highlights to their power of 45 less precisely: they come out up to 15 %
// brighter, by up to 48 steps on all but a few pixels, over up to 4 % of a
// frame. There the frames are held only to what such rounding cannot
// explain: a highlight gone, the balls' highlight without its green, a
// sphere missing or added. The subtler faults, a shininess or the rope's
// highlight colour, are caught where llvmpipe agrees with the references:
// on amd64, arm64 and i386.
#if defined(__arm__)
constexpr int kChannelTolerance = 48;
#else
constexpr int kChannelTolerance = 6;
#endif
constexpr double kShareBeyondTolerance = 0.0005;

struct Comparison {
    long beyond = 0;  // pixels with some channel more than kChannelTolerance off
    int worst = 0;    // largest channel difference seen
};

Comparison compare(const Image& drawn, const Image& reference);
// The pixels that may lie beyond the tolerance in a frame of the size.
long allowedBeyond(const Image& drawn);
// The reference faded, with the pixels beyond the tolerance in magenta.
Image differencePicture(const Image& drawn, const Image& reference);

bool readPng(const std::string& path, Image& image);
bool writePng(const std::string& path, const Image& image);
