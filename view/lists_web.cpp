// Display lists that record and replay what rope puts in them, materials
// and spheres; freeglut's sphere, so that its triangles are Mesa's; and the
// calls that have nothing to do where a WebGL canvas is all there is.

// GL 1.5's buffers, which WebGL has: gl.h declares them with glext.h's prototypes.
#define GL_GLEXT_PROTOTYPES
#include <GL/glut.h>

#include <cmath>
#include <vector>

#include "view/gl_web.h"

namespace {

constexpr int kVertexFloats = 6;  // place, then normal
constexpr float kPi = 3.14159265358979323846F;

// A sphere as Mesa keeps it in a list: freeglut's strips, one per stack,
// joined into one strip by repeated indices, as Mesa merges them; and, as
// Mesa, in buffers of the GL's own, vertices then indices, for drawing.
struct SphereMesh {
    std::vector<GLfloat> vertices;
    std::vector<GLushort> strip;
    GLuint buffers[2];
};

// A material setting, or a sphere when sphere >= 0.
struct ListCall {
    GLenum pname;
    GLfloat params[4];
    int sphere;
};

std::vector<std::vector<ListCall>> lists;
std::vector<SphereMesh> spheres;
GLuint compiling = 0;  // the list under glNewList, 0 for none
GLenum compileMode = GL_COMPILE;

// freeglut's fghCircleTable: n + 1 entries, the sign of n the direction.
void circleTable(std::vector<GLfloat>& sint, std::vector<GLfloat>& cost, int n, bool halfCircle) {
    const int size = std::abs(n);
    const GLfloat angle = (halfCircle ? 1.0F : 2.0F) * kPi / static_cast<GLfloat>(n == 0 ? 1 : n);
    sint.assign(size + 1, 0);
    cost.assign(size + 1, 0);
    sint[0] = 0;
    cost[0] = 1;
    for (int i = 1; i < size; ++i) {
        sint[i] = static_cast<GLfloat>(std::sin(static_cast<double>(angle * static_cast<GLfloat>(i))));
        cost[i] = static_cast<GLfloat>(std::cos(static_cast<double>(angle * static_cast<GLfloat>(i))));
    }
    sint[size] = halfCircle ? 0.0F : sint[0];
    cost[size] = halfCircle ? -1.0F : cost[0];
}

void addVertex(SphereMesh& mesh, GLfloat x, GLfloat y, GLfloat z, GLfloat radius) {
    const GLfloat v[kVertexFloats] = {x * radius, y * radius, z * radius, x, y, z};
    mesh.vertices.insert(mesh.vertices.end(), v, v + kVertexFloats);
}

// freeglut's fghGenerateSphere: the top, each stack's ring, the bottom.
void generateVertices(SphereMesh& mesh, GLfloat radius, int slices, int stacks) {
    std::vector<GLfloat> sint1, cost1, sint2, cost2;
    circleTable(sint1, cost1, -slices, false);
    circleTable(sint2, cost2, stacks, true);
    addVertex(mesh, 0, 0, 1, radius);
    for (int i = 1; i < stacks; ++i) {
        for (int j = 0; j < slices; ++j) {
            addVertex(mesh, cost1[j] * sint2[i], sint1[j] * sint2[i], cost2[i], radius);
        }
    }
    addVertex(mesh, 0, 0, -1, radius);
}

// Appends one of freeglut's strips to the merged strip, after the two (or,
// to keep the winding, three) repeated indices that join it to the last.
void appendStrip(SphereMesh& mesh, const std::vector<GLushort>& part) {
    std::vector<GLushort>& strip = mesh.strip;
    if (!strip.empty()) {
        const bool odd = (strip.size() - 2) % 2 != 0;
        strip.push_back(strip.back());
        strip.push_back(part[0]);
        if (odd) strip.push_back(part[0]);
    }
    strip.insert(strip.end(), part.begin(), part.end());
}

// freeglut's fghSphere's solid strips: the top stack, the middle ones, the
// bottom one, each closed by its first slice again.
void generateStrips(SphereMesh& mesh, int slices, int stacks) {
    const auto last = static_cast<GLushort>(mesh.vertices.size() / kVertexFloats - 1);
    std::vector<GLushort> part;
    for (int j = 0; j < slices; ++j) part.insert(part.end(), {static_cast<GLushort>(j + 1), 0});
    part.insert(part.end(), {1, 0});
    appendStrip(mesh, part);
    for (int i = 0; i < stacks - 2; ++i) {
        const int offset = 1 + i * slices;
        part.clear();
        for (int j = 0; j < slices; ++j) {
            part.insert(part.end(), {static_cast<GLushort>(offset + j + slices), static_cast<GLushort>(offset + j)});
        }
        part.insert(part.end(), {static_cast<GLushort>(offset + slices), static_cast<GLushort>(offset)});
        appendStrip(mesh, part);
    }
    const int offset = 1 + (stacks - 2) * slices;
    part.clear();
    for (int j = 0; j < slices; ++j) part.insert(part.end(), {last, static_cast<GLushort>(offset + j)});
    part.insert(part.end(), {last, static_cast<GLushort>(offset)});
    appendStrip(mesh, part);
}

void bindSphere(const SphereMesh& mesh) {
    glBindBuffer(GL_ARRAY_BUFFER, mesh.buffers[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.buffers[1]);
}

void unbindSphere() {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void uploadSphere(SphereMesh& mesh) {
    glGenBuffers(2, mesh.buffers);
    bindSphere(mesh);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(GLfloat)), mesh.vertices.data(),
                 GL_STATIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.strip.size() * sizeof(GLushort)),
                 mesh.strip.data(), GL_STATIC_DRAW);
    unbindSphere();
}

void drawSphere(const SphereMesh& mesh) {
    const int count = static_cast<int>(mesh.strip.size());
    if (selecting()) {
        selectStrip(mesh.vertices.data(), mesh.strip.data(), count);
        return;
    }
    const auto stride = static_cast<GLsizei>(kVertexFloats * sizeof(GLfloat));
    bindSphere(mesh);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, nullptr);
    // The normals' offset in the bound buffer, which GL takes as a pointer.
    glNormalPointer(GL_FLOAT, stride,
                    reinterpret_cast<const GLvoid*>(3 * sizeof(GLfloat)));  // NOLINT(performance-no-int-to-ptr)
    glDrawElements(GL_TRIANGLE_STRIP, count, GL_UNSIGNED_SHORT, nullptr);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    unbindSphere();
}

bool executing() { return compiling == 0 || compileMode == GL_COMPILE_AND_EXECUTE; }

void record(const ListCall& call) {
    if (compiling != 0) lists[compiling].push_back(call);
}

}  // namespace

void glNewList(GLuint list, GLenum mode) {
    if (list == 0 || compiling != 0) return;
    if (lists.size() <= list) lists.resize(list + 1);
    lists[list].clear();
    compiling = list;
    compileMode = mode;
}

void glEndList() { compiling = 0; }

void glCallList(GLuint list) {
    if (list >= lists.size()) return;
    for (const ListCall& call : lists[list]) {
        if (call.sphere >= 0) {
            drawSphere(spheres[call.sphere]);
        } else {
            ropeGlMaterial(call.pname, call.params);
        }
    }
}

// GL_FRONT and GL_FRONT_AND_BACK alike: the emulation lights front faces only.
void glMaterialfv(GLenum /*face*/, GLenum pname, const GLfloat* params) {
    ListCall call = {pname, {0, 0, 0, 0}, -1};
    const int count = pname == GL_SHININESS ? 1 : 4;
    for (int i = 0; i < count; ++i) call.params[i] = params[i];
    record(call);
    if (executing()) ropeGlMaterial(pname, call.params);
}

void glMaterialf(GLenum face, GLenum pname, GLfloat param) { glMaterialfv(face, pname, &param); }

void glutSolidSphere(GLdouble radius, GLint slices, GLint stacks) {
    if (slices == 0 || stacks < 2) return;
    SphereMesh mesh;
    generateVertices(mesh, static_cast<GLfloat>(radius), slices, stacks);
    generateStrips(mesh, slices, stacks);
    uploadSphere(mesh);
    if (executing()) drawSphere(mesh);
    if (compiling == 0) {
        glDeleteBuffers(2, mesh.buffers);
        return;
    }
    spheres.push_back(mesh);
    record({0, {0, 0, 0, 0}, static_cast<int>(spheres.size() - 1)});
}

// Selection mode draws nothing, and clears nothing either.
void glClear(GLbitfield mask) {
    if (!selecting()) ropeGlClear(mask);
}

// A WebGL canvas has its back buffer only, which GL_BACK names.
void glDrawBuffer(GLenum /*mode*/) {}

// WebGL interpolates across a triangle: smooth shading, the only one rope asks for.
void glShadeModel(GLenum /*mode*/) {}
