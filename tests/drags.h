// Drags through the program's handlers in the real camera, shared by the
// drag tests and by the web build's test module.
#pragma once

#include <cstdint>
#include <initializer_list>

struct Pointer {
    int x, y;
};

// Presses the left button on ball k where the last frame drew it, moves
// through the pointer offsets and releases; returns whether it locked.
int dragFromBall(int k, std::initializer_list<Pointer> offsets);

// Every bit of the rope, its sample order, the rotation and the drag target.
uint64_t sessionDigest();

// One session from start-up: a turn, a pull of ball 3, ball 5 pulled back
// into the rope and refused, and a long first step of ball 1.
struct FixedDrags {
    int pullLocked, contactLocked, longStepLocked;  // 0, 1 and 0 where the drags go as meant
    uint64_t digest;                                // sessionDigest after them
};
FixedDrags runFixedDrags();

// The digest that the session leaves on amd64, with Debian's Mesa and GLU.
constexpr uint64_t kFixedDragsDigest = 0xc8b0f86d0f65020dU;
