// The page around rope's canvas: it loads rope.js and says when rope has
// ended or could not start. A page that defines Module before this script
// keeps what it set there.
'use strict';
var Module = window.Module || {};
Module.canvas = document.getElementById('canvas');

function showMessage(state, reason, serve) {
    document.documentElement.setAttribute('data-state', state);
    document.getElementById('reason').textContent = reason;
    document.getElementById('serve').hidden = !serve;
    document.getElementById('again').hidden = false;
}

// Where a file's scripts are refused, serving the folder helps.
function notStarted(reason) {
    if (document.documentElement.getAttribute('data-state') === 'ended') return;
    showMessage('failed', 'rope could not start: ' + reason + '.', location.protocol === 'file:');
}

Module.onExit = function () {
    showMessage('ended', 'rope has ended. Press the button below or reload the page to start it again.', false);
    document.getElementById('again').focus();
};
Module.onAbort = function (what) { notStarted(String(what)); };
window.addEventListener('error', function (event) { notStarted(event.message || 'an error'); });
document.getElementById('again').addEventListener('click', function () { location.reload(); });
if (typeof WebAssembly !== 'object') notStarted('this browser runs no WebAssembly');

document.documentElement.setAttribute('data-state', 'loading');
var script = document.createElement('script');
script.src = 'rope.js';
script.onerror = function () { notStarted('rope.js did not load'); };
document.body.appendChild(script);
window.addEventListener('load', function () { Module.canvas.focus(); });
