// The web build's cost, in each browser, beside a page that only clears,
// in the same browser in the same run: the time from loading the page to
// its first picture, and a frame drawn for a key, each from the start of
// the animation frame that draws it until its pixels can be read back.
// Also what the page downloads. Figures, not a test: nothing here fails
// on a time.
// Usage: node tests/web/bench.mjs PAGE-FOLDER CLEAR-FOLDER [BROWSER...]
// CLEAR-FOLDER holds minimal.js (and minimal.wasm): bench/minimal.cpp,
// built with Emscripten's own GLUT.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { addStartScript, closeBrowser, evaluate, launchBrowser, openPage, pressKey, waitFor } from './driver.mjs';
import { kViewport } from './e2e.mjs';
import { serveFolder } from './server.mjs';

const [folder, clearFolder, ...named] = process.argv.slice(2);
const browsers = named.length ? named : ['chromium', 'firefox'];
const kLoads = 5;
const kFrames = 60;

// Times every animation frame that draws into a WebGL context: from the
// start of its callback until a pixel read back, which waits for the
// frame's drawing to finish. The first such frame's end, from the start
// of the page's navigation, is the first picture.
const kTimer = `
    window.ropeBench = { frames: [], first: null, drew: null };
    const wrap = (gl) => {
        if (!gl || gl.ropeTimed) return gl;
        gl.ropeTimed = true;
        for (const name of ['clear', 'drawArrays', 'drawElements']) {
            const original = gl[name];
            gl[name] = function (...args) { window.ropeBench.drew = gl; return original.apply(this, args); };
        }
        return gl;
    };
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (...args) { return wrap(getContext.apply(this, args)); };
    const frame = window.requestAnimationFrame;
    window.requestAnimationFrame = (callback) => frame.call(window, (time) => {
        const bench = window.ropeBench, start = performance.now();
        bench.drew = null;
        callback(time);
        const gl = bench.drew;
        if (!gl) return;
        gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
        const end = performance.now();
        bench.frames.push(end - start);
        if (bench.first === null) bench.first = end;
    });
`;

// The page that only clears: bench/minimal.cpp on Emscripten's GLUT, in
// a canvas of its own.
const kClearPage = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>latency reference</title>
<style>html, body { margin: 0; background: #fff; } canvas { display: block; }</style></head>
<body><canvas id="canvas" tabindex="0"></canvas>
<script>var Module = { canvas: document.getElementById('canvas') };</script><script src="minimal.js"></script></body></html>`;

function median(values) { const s = [...values].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; }
function percentile(values, p) { const s = [...values].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor((s.length * p) / 100))]; }

// The load-to-picture times of kLoads loads, in ms.
async function loads(browser, url) {
    const times = [];
    for (let i = 0; i < kLoads; i++) {
        await openPage(browser, url);
        times.push(await waitFor(browser, `the first picture of ${url}`, 'window.ropeBench.first', (t) => t !== null));
    }
    return times;
}

// The times of kFrames frames, each drawn for a key, in ms; each key is
// sent once the frame of the one before has been drawn.
async function frames(browser, key) {
    const before = await evaluate(browser, 'window.ropeBench.frames.length');
    for (let i = 1; i <= kFrames; i++) {
        await pressKey(browser, key);
        await waitFor(browser, `frame ${i} after the keys`, 'window.ropeBench.frames.length', (n) => n >= before + i);
    }
    return (await evaluate(browser, 'window.ropeBench.frames')).slice(before, before + kFrames);
}

function downloadSize(root) {
    const files = fs.readdirSync(root).filter((name) => /\.(html|js|wasm|css|png|ico|svg)$/.test(name));
    const bytes = files.map((name) => fs.readFileSync(path.join(root, name)));
    const total = bytes.reduce((sum, b) => sum + b.length, 0);
    const gzipped = bytes.reduce((sum, b) => sum + zlib.gzipSync(b, { level: 9 }).length, 0);
    return `${files.join(' ')}: ${total} bytes, ${gzipped} gzipped`;
}

const figure = (values) => `${median(values).toFixed(1)} ms (90th percentile ${percentile(values, 90).toFixed(1)})`;

async function bench() {
    const rope = await serveFolder(path.resolve(folder));
    const clear = await serveFolder(path.resolve(clearFolder), { '/': { type: 'text/html; charset=utf-8', body: kClearPage } });
    console.log(`what the page downloads: ${downloadSize(folder)}`);
    for (const name of browsers) {
        const browser = await launchBrowser(name, kViewport);
        try {
            await addStartScript(browser, kTimer);
            const ropeLoads = await loads(browser, rope.url);
            await waitFor(browser, 'rope to be running', "document.documentElement.getAttribute('data-state')", (s) => s === 'running');
            const size = await evaluate(browser, "[document.getElementById('canvas').width, document.getElementById('canvas').height].join(' x ')");
            const ropeFrames = await frames(browser, 'ArrowLeft');
            const clearLoads = await loads(browser, clear.url);
            const clearSize = await evaluate(browser, "[document.getElementById('canvas').width, document.getElementById('canvas').height].join(' x ')");
            const clearFrames = await frames(browser, 'x');
            console.log(`${name}: load to the first picture, median of ${kLoads}: rope ${median(ropeLoads).toFixed(0)} ms (first load ${ropeLoads[0].toFixed(0)}),` +
                ` the clearing page ${median(clearLoads).toFixed(0)} ms (first ${clearLoads[0].toFixed(0)}): ${(median(ropeLoads) / median(clearLoads)).toFixed(2)}`);
            console.log(`${name}: a frame for a key, ${kFrames} frames: rope at ${size} ${figure(ropeFrames)},` +
                ` the clearing page at ${clearSize} ${figure(clearFrames)}: ${(median(ropeFrames) / median(clearFrames)).toFixed(2)}`);
            if (browser.errors.length) console.log(`${name}: the pages reported: ${browser.errors.slice(0, 5).join(' | ')}`);
        } finally {
            await closeBrowser(browser);
        }
    }
    await rope.close();
    await clear.close();
}

bench().then(() => process.exit(0), (error) => { console.log(`== web bench: FAIL (${error.message})`); process.exit(1); });
