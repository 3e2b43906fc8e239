/*
 * Finds the ball under a window point by redrawing the balls in OpenGL's selection mode, with the
 * projection narrowed to a small square around the point, and taking the nearest of the hits.
 */
#include <GL/glu.h>

#include "view/view.h"

namespace {

constexpr int kHitRecordWords = 4;  // name count, min depth, max depth, ball index
constexpr GLuint kFarthestDepth = 0xFFFFFFFFU;

}  // namespace

// Scanned backwards so that, of balls at equal depth, the highest index wins.
int nearestHit(const GLuint* buffer, int hits) {
    GLuint bestName = 0;
    GLuint bestDepth = kFarthestDepth;
    for (int h = hits - 1; h >= 0; --h) {
        const GLuint* record = buffer + kHitRecordWords * h;
        if (record[1] < bestDepth) {
            bestDepth = record[1];
            bestName = record[3];
        }
    }
    return static_cast<int>(bestName) + 1;
}

int pickBall(int x, int y) {
    GLint viewport[4];
    GLuint buffer[kSelectBufferSize];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glSelectBuffer(kSelectBufferSize, buffer);
    glRenderMode(GL_SELECT);
    viewState.renderMode = GL_SELECT;
    glInitNames();
    // drawScene names each ball with glLoadName, which replaces the top of the name stack and
    // fails on an empty one, so a placeholder goes in first.
    glPushName(1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPickMatrix(x, viewport[3] - y, kPickRegionPixels, kPickRegionPixels, viewport);
    applyCamera();
    drawScene();
    const GLint hits = glRenderMode(GL_RENDER);
    viewState.renderMode = GL_RENDER;
    if (hits == 0) return 0;
    if (hits < 0) return -1;
    return nearestHit(buffer, hits);
}
