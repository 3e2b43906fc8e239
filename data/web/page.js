// The page around rope's canvas: it loads rope.js and says when rope has
// ended or could not start. It runs in the page's head, before the body is
// shown: the body's message that its scripts did not run is never seen
// where they do. A page that defines Module before this script keeps what
// it set there.
'use strict';
document.documentElement.setAttribute('data-state', 'loading');
var Module = window.Module || {};
// What the program writes on stderr, warnings, as a desktop's terminal
// shows them: Emscripten's GL emulation says there that it is one, which
// is no error of the page's. Emscripten 3.1.6 wrote them as warnings too.
Module.printErr = function (text) { console.warn(text); };

function showMessage(state, reason, serve) {
    document.documentElement.setAttribute('data-state', state);
    document.getElementById('reason').textContent = reason;
    document.getElementById('serve').hidden = !serve;
    document.getElementById('again').hidden = false;
}

// What fails to load from a file may load when the folder is served.
function failed(reason, inLoading) {
    var state = document.documentElement.getAttribute('data-state');
    if (state === 'ended' || state === 'failed') return;
    showMessage('failed', (state === 'running' ? 'rope stopped: ' : 'rope could not start: ') + reason + '.',
                inLoading && location.protocol === 'file:');
}

Module.onExit = function () {
    showMessage('ended', 'rope has ended. Press the button below or reload the page to start it again.', false);
    document.getElementById('again').focus();
};
Module.onAbort = function (what) { failed(String(what), false); };
window.addEventListener('error', function (event) {
    failed(event.message || 'an error', document.documentElement.getAttribute('data-state') === 'loading');
});

document.addEventListener('DOMContentLoaded', function () {
    Module.canvas = document.getElementById('canvas');
    document.getElementById('again').addEventListener('click', function () { location.reload(); });
    if (typeof WebAssembly !== 'object') failed('this browser runs no WebAssembly', false);
});

// rope.js once the style sheet has laid out the page, by which the canvas
// is sized.
window.addEventListener('load', function () {
    if (document.documentElement.getAttribute('data-state') !== 'loading') return;
    var script = document.createElement('script');
    script.src = 'rope.js';
    script.onerror = function () { failed('rope.js did not load', true); };
    document.body.appendChild(script);
    Module.canvas.focus();
});
