// The web build's test module (tests/web/module.cpp) in a real browser,
// held to the native build's records: each reference picture within the
// frame test's tolerance, Mesa's picks on the grid about every ball
// (tests/frames/picks.txt), and the fixed drags' digest. Each failure says
// what was expected and what was seen; a picture that fails is kept, with
// its difference picture, in FAILURES (default MODULE_DIR/web-failures).
// Usage: node tests/web/module_test.mjs MODULE_DIR BROWSER [FAILURES]
// where MODULE_DIR holds rope_web_tests.js and .wasm, and BROWSER is
// chromium or firefox (which needs DISPLAY).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { browserLog, closeBrowser, evaluate, launchBrowser, openPage, waitFor } from './driver.mjs';
import { decodePng, encodePng } from './png.mjs';
import { serveFolder } from './server.mjs';

const [moduleArgument, browserName, failuresArgument] = process.argv.slice(2);
if (!moduleArgument || !browserName) {
    console.error('usage: node tests/web/module_test.mjs MODULE_DIR chromium|firefox [FAILURES]');
    process.exit(2);
}
const moduleDir = path.resolve(moduleArgument);
const framesDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'frames');
const failuresDir = failuresArgument || path.join(moduleDir, 'web-failures');

// The canvas has the window's size; the page shows it whole.
const kPage = `<!doctype html>
<meta charset="utf-8">
<title>rope's web test module</title>
<body style="margin: 0">
<canvas id="canvas" width="1280" height="1024"></canvas>
<script>var Module = { canvas: document.getElementById('canvas') };</script>
<script src="rope_web_tests.js"></script>
`;

const results = { passed: 0, failed: 0 };

function report(passed, what) {
    results[passed ? 'passed' : 'failed'] += 1;
    console.log(`${passed ? 'PASS' : 'FAIL'} ${browserName}: ${what}`);
}

// Each reference as 8-bit RGB, served to the page at reference/NAME.rgb.
function references() {
    const pages = {};
    const sizes = {};
    for (const file of fs.readdirSync(framesDir).filter((name) => name.endsWith('.png'))) {
        const { width, height, rgba } = decodePng(fs.readFileSync(path.join(framesDir, file)));
        const rgb = Buffer.alloc(width * height * 3);
        for (let i = 0; i < width * height; i++) rgb.set(rgba.subarray(4 * i, 4 * i + 3), 3 * i);
        const name = file.replace(/\.png$/, '');
        pages[`/reference/${name}.rgb`] = { type: 'application/octet-stream', body: rgb };
        sizes[name] = { width, height };
    }
    return { pages, sizes };
}

// The module's RGB picture which (0 the frame, 1 the difference) as a PNG file.
async function keepPicture(browser, which, view, file) {
    const base64 = await evaluate(browser, `(() => {
        const at = Module._ropeDrawnPixels(${which});
        const bytes = Module.HEAPU8.subarray(at, at + ${3 * view.width * view.height});
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return btoa(text);
    })()`);
    const rgb = Buffer.from(base64, 'base64');
    const rgba = new Uint8Array(view.width * view.height * 4);
    for (let i = 0; i < view.width * view.height; i++) rgba.set([rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255], 4 * i);
    fs.mkdirSync(failuresDir, { recursive: true });
    fs.writeFileSync(file, encodePng({ width: view.width, height: view.height, rgba }));
    return file;
}

async function checkPictures(browser, sizes) {
    const count = await evaluate(browser, 'Module._ropeViewCount()');
    for (let v = 0; v < count; v++) {
        const name = await evaluate(browser, `Module.UTF8ToString(Module._ropeViewName(${v}))`);
        const size = sizes[name];
        if (!size) {
            report(false, `${name}: no reference picture ${name}.png in ${framesDir}`);
            continue;
        }
        const view = await evaluate(browser, `(async () => {
            const rgb = new Uint8Array(await (await fetch('reference/${name}.rgb')).arrayBuffer());
            Module.HEAPU8.set(rgb, Module._ropeReferenceBuffer(${size.width}, ${size.height}));
            return JSON.parse(Module.UTF8ToString(Module._ropeCompareView(${v})));
        })()`);
        if (!view.sized) {
            report(false, `${name}: expected a frame of ${size.width} x ${size.height}, observed ${view.width} x ${view.height}`);
            continue;
        }
        const passed = view.beyond <= view.allowed;
        let what = `${name}: expected at most ${view.allowed} pixels more than ${view.tolerance} steps off the reference, observed ${view.beyond} (worst ${view.worst})`;
        if (!passed) {
            const drawn = await keepPicture(browser, 0, view, path.join(failuresDir, `${browserName}-${name}.png`));
            const difference = await keepPicture(browser, 1, view, path.join(failuresDir, `${browserName}-${name}-diff.png`));
            what += `\n  drawn: ${drawn}\n  difference (magenta beyond the tolerance): ${difference}`;
        }
        report(passed, what);
    }
}

async function checkPicks(browser) {
    const picks = await evaluate(browser, `(async () => {
        const record = await (await fetch('picks.txt')).text();
        return JSON.parse(Module.ccall('ropeComparePicks', 'string', ['string'], [record]));
    })()`);
    if (picks.error) return report(false, `picks: ${picks.error}`);
    const passed = picks.differing === 0 && picks.picks > 0;
    report(passed, `picks: expected Mesa's ball at all ${picks.picks} grid positions, observed another at ${picks.differing}`);
    if (!passed) console.log(picks.report.trimEnd().replace(/^/gm, '  '));
}

async function checkDrags(browser) {
    const drags = await evaluate(browser, 'JSON.parse(Module.UTF8ToString(Module._ropeFixedDrags()))');
    const locks = drags.locks.join(', ');
    report(drags.digest === drags.expected && locks === '0, 1, 0',
        `fixed drags: expected digest 0x${drags.expected} with locks 0, 1, 0, observed 0x${drags.digest} with locks ${locks}`);
}

async function main() {
    const { pages, sizes } = references();
    pages['/'] = { type: 'text/html; charset=utf-8', body: kPage };
    pages['/picks.txt'] = { type: 'text/plain; charset=utf-8', body: fs.readFileSync(path.join(framesDir, 'picks.txt')) };
    const server = await serveFolder(moduleDir, pages);
    const started = Date.now();
    let browser = null;
    try {
        browser = await launchBrowser(browserName);
        await openPage(browser, server.url);
        // The module's main has run once the runtime says so: true from
        // Emscripten 3.1.6, 1 from the later ones.
        await waitFor(browser, 'the test module to start', "typeof Module === 'object' && Boolean(Module.calledRun)");
        if (await evaluate(browser, 'Module._ropeStarted()') !== 1) throw new Error("the test module's main did not open the window and set up the graphics");
        await checkPictures(browser, sizes);
        await checkPicks(browser);
        await checkDrags(browser);
    } catch (error) {
        report(false, browser ? `${error.message}\n${browserLog(browser)}` : `${browserName} did not start: ${error.message}`);
    } finally {
        if (browser) await closeBrowser(browser);
        await server.close();
    }
    console.log(`${browserName}: the test module's checks took ${((Date.now() - started) / 1000).toFixed(1)} s`);
    console.log(`${results.passed} passed, ${results.failed} failed`);
    process.exit(results.failed === 0 ? 0 : 1);
}

main();
