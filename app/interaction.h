// The application shell: window set-up, the keyboard commands and the mouse
// gestures, with the interaction state that tells the gestures apart.
#pragma once

#include <cstdint>

struct InteractionState {
    int32_t lastButton;     // button of the most recent mouse event, press or release
    int32_t ballGrabbed;    // 1 while a left press has picked a ball and no mouse event came since
    int32_t selectedBall;   // the grabbed ball, 0 to 5; never cleared
    int32_t dragLocked;     // 1 once a drag step was refused; cleared by the left release
    int32_t clampArmed;     // 1 once a drag step ran since the left release
    int32_t rotateAnchorX;  // pointer position the next rotation step is measured from
    int32_t rotateAnchorY;
};

extern InteractionState interactionState;

constexpr char kWindowTitle[] =
    "leftmouse=drag red balls, right mouse= rotate rope, a/A=up/down, x/X=right/left, "
    "z/Z=zoom,esc=quit";
// The window's WM_CLASS class: the desktop entry's name and StartupWMClass.
constexpr char kWindowClass[] = "org.ropedevelopers.rope";
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 1024;
constexpr double kPanStep = 1.0;

// GLUT takes the options it knows from the arguments; the window it opens
// is current for every later GLUT and OpenGL call. Every window that GLUT
// maps carries kWindowClass and the process's id from its first map on.
void openWindow(int* argc, char** argv);
// Keeps the memory that a frame frees for the next frame; called first.
void keepHeap();

void onKeyboard(unsigned char key, int x, int y);
void keyCommand(int code);
void onSpecialKey(int key, int x, int y);
void specialKeyCommand(int code);

void onMouse(int button, int state, int x, int y);
void onMotion(int x, int y);
