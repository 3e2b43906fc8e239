// What the harness asks of the window system: harness_x11.cpp answers for
// X11, harness_win32.cpp for Windows.
#pragma once

// Makes the display that this test process was given its own.
void takeDisplay();
// Whether an OpenGL context is current for GLUT's window.
bool hasCurrentContext();
