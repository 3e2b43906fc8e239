// Selection mode in software, by Mesa's rules: each triangle in clip space,
// clipped against the view volume (which a pick matrix narrows), counts for
// the names on the stack with the window depths of what is left of it.
#include <algorithm>
#include <cstdint>

#include "view/gl_web.h"

namespace {

constexpr int kNameStackDepth = 64;
constexpr int kMaxClippedVertices = 3 + 6;
constexpr int kViewPlanes = 6;
constexpr GLfloat kDepthScale = static_cast<GLfloat>(0xFFFFFFFFU);

// Mesa's view volume planes, right, left, top, bottom, near, far: a point
// is inside a plane where its dot product with it is not negative.
constexpr GLfloat kPlanes[kViewPlanes][4] = {{-1, 0, 0, 1}, {1, 0, 0, 1}, {0, -1, 0, 1},
                                             {0, 1, 0, 1},  {0, 0, 1, 1}, {0, 0, -1, 1}};

struct Selection {
    GLuint* buffer;
    GLsizei size;
    GLsizei count;  // words written, and those that did not fit
    GLint hits;
    GLuint names[kNameStackDepth];
    int depth;
    bool active;
    bool hit;
    GLfloat minZ, maxZ;
};

Selection selection = {nullptr, 0, 0, 0, {}, 0, false, false, 1, 0};

struct ClipVertex {
    GLfloat pos[4];
};

void writeRecord(GLuint value) {
    if (selection.count < selection.size) selection.buffer[selection.count] = value;
    ++selection.count;
}

// [0, 1] scaled in single precision and truncated through 64 bits, as
// Mesa's (GLuint) cast does on x86-64: a depth of 1 wraps to 0.
GLuint depthWord(GLfloat z) { return static_cast<GLuint>(static_cast<int64_t>(kDepthScale * z)); }

void writeHit() {
    if (!selection.hit) return;
    writeRecord(static_cast<GLuint>(selection.depth));
    writeRecord(depthWord(selection.minZ));
    writeRecord(depthWord(selection.maxZ));
    for (int i = 0; i < selection.depth; ++i) writeRecord(selection.names[i]);
    selection.hit = false;
    selection.minZ = 1;
    selection.maxZ = -1;
    ++selection.hits;
}

void emptyNameStack() {
    selection.depth = 0;
    selection.hit = false;
    selection.minZ = 1;
    selection.maxZ = 0;
}

void updateHit(GLfloat z) {
    selection.hit = true;
    selection.minZ = std::min(selection.minZ, z);
    selection.maxZ = std::max(selection.maxZ, z);
}

GLfloat dot4(const GLfloat* a, const GLfloat* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

// The window depth for the depth range [0, 1], as Mesa's draw module maps it.
GLfloat windowDepth(const ClipVertex& v) {
    const GLfloat oow = 1.0F / v.pos[3];
    return v.pos[2] * oow * 0.5F + 0.5F;
}

unsigned clipMask(const ClipVertex& v) {
    unsigned mask = 0;
    for (int p = 0; p < kViewPlanes; ++p) {
        if (!(dot4(v.pos, kPlanes[p]) >= 0)) mask |= 1U << p;
    }
    return mask;
}

ClipVertex toClip(const GLfloat* mvp, const GLfloat* vertex) {
    ClipVertex v;
    for (int r = 0; r < 4; ++r)
        v.pos[r] = mvp[r] * vertex[0] + mvp[4 + r] * vertex[1] + mvp[8 + r] * vertex[2] + mvp[12 + r];
    return v;
}

// out + t (in - out), Mesa's interpolation of a new vertex on an edge.
ClipVertex interpolate(GLfloat t, const ClipVertex& out, const ClipVertex& in) {
    ClipVertex v;
    for (int i = 0; i < 4; ++i) v.pos[i] = out.pos[i] + (in.pos[i] - out.pos[i]) * t;
    return v;
}

// The vertex where an edge from prev (distance dpPrev) to next crosses a
// plane, interpolated from the vertex nearer the plane as Mesa does.
ClipVertex crossing(const ClipVertex& prev, GLfloat dpPrev, const ClipVertex& next, GLfloat dp) {
    const GLfloat denom = dp - dpPrev;
    if (dp < 0.0F) {
        if (-dp < dpPrev) return interpolate(dp / denom, next, prev);
        return interpolate(-dpPrev / denom, prev, next);
    }
    if (-dpPrev < dp) return interpolate(-dpPrev / denom, prev, next);
    return interpolate(dp / denom, next, prev);
}

// Clips the polygon against one plane, Sutherland-Hodgman as in Mesa's
// draw module; returns the new vertex count.
int clipAgainst(const ClipVertex* in, int n, ClipVertex* out, const GLfloat* plane) {
    int count = 0;
    ClipVertex prev = in[0];
    GLfloat dpPrev = dot4(prev.pos, plane);
    for (int i = 1; i <= n; ++i) {
        const ClipVertex& next = in[i % n];
        const GLfloat dp = dot4(next.pos, plane);
        bool differentSign = !(dp < 0.0F);
        if (dpPrev >= 0.0F) {
            out[count++] = prev;
            differentSign = dp < 0.0F;
        }
        if (differentSign && count < kMaxClippedVertices) out[count++] = crossing(prev, dpPrev, next, dp);
        prev = next;
        dpPrev = dp;
    }
    return count;
}

void selectTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
    const unsigned masks[3] = {clipMask(a), clipMask(b), clipMask(c)};
    if ((masks[0] & masks[1] & masks[2]) != 0) return;
    ClipVertex polygons[2][kMaxClippedVertices + 1] = {{a, b, c}, {}};
    int n = 3, current = 0;
    for (unsigned planes = masks[0] | masks[1] | masks[2]; planes != 0 && n >= 3; planes &= planes - 1) {
        const int p = __builtin_ctz(planes);
        n = clipAgainst(polygons[current], n, polygons[1 - current], kPlanes[p]);
        current = 1 - current;
    }
    if (n < 3) return;
    // The polygon's triangles, each vertex of each counted as Mesa counts them.
    for (int i = 2; i < n; ++i) {
        updateHit(windowDepth(polygons[current][i - 1]));
        updateHit(windowDepth(polygons[current][i]));
        updateHit(windowDepth(polygons[current][0]));
    }
}

}  // namespace

bool selecting() { return selection.active; }

// Triangle i of the strip as Mesa's draw module takes it: vertices i, i + 1,
// i + 2, the first two swapped on odd i.
void selectStrip(const GLfloat* vertices, const GLushort* indices, int count) {
    GLfloat mvp[16];
    modelviewProjection(mvp);
    for (int i = 0; i + 2 < count; ++i) {
        const ClipVertex v0 = toClip(mvp, vertices + 6 * indices[i]);
        const ClipVertex v1 = toClip(mvp, vertices + 6 * indices[i + 1]);
        const ClipVertex v2 = toClip(mvp, vertices + 6 * indices[i + 2]);
        if (i % 2 != 0) {
            selectTriangle(v1, v0, v2);
        } else {
            selectTriangle(v0, v1, v2);
        }
    }
}

void glSelectBuffer(GLsizei size, GLuint* buffer) {
    if (size < 0 || selection.active) return;
    selection.buffer = buffer;
    selection.size = size;
    selection.count = 0;
    selection.hit = false;
    selection.minZ = 1;
    selection.maxZ = 0;
}

// The hits of the selection pass it ends, -1 if they overflowed the buffer.
GLint glRenderMode(GLenum mode) {
    GLint result = 0;
    if (selection.active) {
        writeHit();
        result = selection.count > selection.size ? -1 : selection.hits;
        selection.count = 0;
        selection.hits = 0;
        emptyNameStack();
    }
    selection.active = mode == GL_SELECT;
    return result;
}

void glInitNames() {
    if (!selection.active) return;
    writeHit();
    emptyNameStack();
}

void glLoadName(GLuint name) {
    if (!selection.active || selection.depth == 0) return;
    writeHit();
    selection.names[selection.depth - 1] = name;
}

void glPushName(GLuint name) {
    if (!selection.active || selection.depth >= kNameStackDepth) return;
    writeHit();
    selection.names[selection.depth++] = name;
}

void glPopName() {
    if (!selection.active || selection.depth == 0) return;
    writeHit();
    --selection.depth;
}
