// The web layer's reach into Emscripten's legacy GL emulation: the matrices
// and materials that view/*_web.cpp keep as Mesa does, handed on for
// drawing, and the clear that selection mode leaves out.

var LibraryRopeGl = {
  ropeGlLoadMatrix__deps: ['$GLImmediate'],
  ropeGlLoadMatrix: function(stack, matrix) {
    GLImmediate.matrix[stack].set(HEAPF32.subarray(matrix >> 2, (matrix >> 2) + 16));
    GLImmediate.matrixVersion[stack] = (GLImmediate.matrixVersion[stack] + 1) | 0;
    GLImmediate.matricesModified = true;
  },

  // GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_SHININESS and GL_EMISSION.
  ropeGlMaterial__deps: ['$GLEmulation'],
  ropeGlMaterial: function(pname, params) {
    var target = {0x1200: 'materialAmbient', 0x1201: 'materialDiffuse', 0x1202: 'materialSpecular',
                  0x1601: 'materialShininess', 0x1600: 'materialEmission'}[pname];
    if (!target) return;
    var values = GLEmulation[target];
    values.set(HEAPF32.subarray(params >> 2, (params >> 2) + values.length));
  },

  ropeGlClear: function(mask) {
    GLctx.clear(mask);
  },
};

mergeInto(LibraryManager.library, LibraryRopeGl);
