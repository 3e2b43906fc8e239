// The end-to-end cases in the browser: the shipped page driven by real mouse,
// key and touch events, judged from shots of its canvas, as
// tests/e2e/rope_e2e.cpp judges the desktop window. A case goes on only once
// the page shows that it has handled every event sent before: the picture
// panned and back (syncThroughPan, syncBeside, syncThroughKeys, as on the
// desktop), or the page's own count of the input events that it handed on
// (data-events on its root) for a motion whose picture proves nothing yet.
// Every wait gives up after its deadline, saying what it waited for and what
// it saw; no case as a whole has one.
import fs from 'node:fs';
import path from 'node:path';
import { decodePng } from './png.mjs';
import { evaluate, mouseButton, mouseMove, openPage, pressKey, screenshot, setViewport, touch, waitFor, waitUntil } from './driver.mjs';
import {
    ballEdges, ballSpot, classify, differencePicture, frameTolerance, kBall, mismatchIn, pixelOf, pixelsOff, planePoint,
    samePicture, spot, straightRope, unitOf,
} from './picture.mjs';

const kRoot = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
export const kTitle = 'leftmouse=drag red balls, right mouse= rotate rope, a/A=up/down, x/X=right/left, z/Z=zoom,esc=quit';
// The viewport that leaves the canvas the 1280 x 1024 that it asks for,
// below the help line.
export const kViewport = { width: 1300, height: 1100 };

// A case that sees what it did not expect throws, saying what it expected
// and what it saw.
function fail(message) { throw new Error(message); }

// The page of the case under way, whose last picture a failure keeps.
let current = null;
export function lastPicture() { return current?.picture; }
export function lastDifference() { return current?.difference; }

// Loads the page anew at the viewport, with Emscripten's GLUT faults
// named in faults left unmended, and waits for its first picture.
// Returns the case's state: the browser, the canvas's place and size.
export async function startPage(browser, url, { viewport = kViewport, ratio = 1, faults = [] } = {}) {
    const page = { browser, picture: null };
    current = page;
    await setViewport(browser, viewport.width, viewport.height, ratio);
    await openPage(browser, faults.length ? `${url}?glutFaults=${faults.join(',')}` : url);
    await waitFor(browser, 'the page to be running', "document.documentElement.getAttribute('data-state')", (state) => state === 'running');
    await measureCanvas(page);
    await awaitPicture(page, 'the first picture');
    return page;
}

// The script that every page gets before its own: the faults of the
// address's glutFaults, a record of the context menus asked for, and one
// of what the page's Content-Security-Policy refused.
export const kStartScript = `
    const faults = new URLSearchParams(location.search).get('glutFaults');
    if (faults) window.Module = { glutFaults: faults.split(',') };
    window.ropeContextMenus = [];
    window.ropeViolations = [];
    document.addEventListener('securitypolicyviolation', (event) => window.ropeViolations.push(event.violatedDirective + ' ' + event.blockedURI), true);
    window.addEventListener('contextmenu', (event) => window.ropeContextMenus.push(event.defaultPrevented));
`;

// The canvas's place in the viewport, CSS pixels, and its drawing buffer's size.
async function measureCanvas(page) {
    const found = await evaluate(page.browser, `(() => { const c = document.getElementById('canvas'), r = c.getBoundingClientRect();
        return { left: r.left, top: r.top, width: r.width, height: r.height, W: c.width, H: c.height, ratio: devicePixelRatio }; })()`);
    Object.assign(page, found);
}

// A shot of the canvas alone, in its drawing buffer's pixels.
async function shot(page) {
    const picture = await screenshot(page.browser, { x: page.left, y: page.top, width: page.width, height: page.height });
    page.picture = picture;
    if (picture.width !== page.W || picture.height !== page.H) {
        fail(`the shot of the canvas is ${picture.width} x ${picture.height}, its drawing buffer ${page.W} x ${page.H}`);
    }
    return picture;
}

// The canvas settles once its size has stayed the same over a shot of the
// whole straight rope: a picture drawn for another size shows other pixels.
async function awaitPicture(page, what) {
    let wrong = '';
    await waitUntil(`${what}: the straight rope`, async () => {
        const before = `${page.W} ${page.H}`;
        await measureCanvas(page);
        if (page.W !== page.width * page.ratio || page.H !== page.height * page.ratio) {
            return [false, `a ${page.W} x ${page.H} drawing buffer in a canvas of ${page.width} x ${page.height} CSS pixels, at ${page.ratio} device pixels to a CSS pixel`];
        }
        const picture = await shot(page);
        wrong = mismatchIn(picture, straightRope(page));
        await measureCanvas(page);
        return [!wrong && `${page.W} ${page.H}` === before, wrong ? `${wrong} in the ${page.W} x ${page.H} canvas` : 'the canvas changed size'];
    });
}

function size(page) { return { W: page.W, H: page.H }; }

// Buffer pixel (x, y) as a viewport place in whole CSS pixels, which both
// protocols send alike.
function cssOf(page, x, y) { return [Math.round(page.left + x / page.ratio), Math.round(page.top + y / page.ratio)]; }

// The buffer pixel that the page takes a place sent for pixel (x, y) as.
function delivered(page, x, y) { const [cx, cy] = cssOf(page, x, y); return [(cx - page.left) * page.ratio, (cy - page.top) * page.ratio]; }

async function events(page) { return Number(await evaluate(page.browser, "document.documentElement.getAttribute('data-events')") || 0); }

// Runs the action, input of any kind, and waits until the page has handed
// on the count of input events that it sends, more than before it: each
// motion sent so is taken alone, not merged with the next.
async function handled(page, what, action, count = 1) {
    const before = await events(page);
    await action();
    await waitUntil(`the page to take ${what}, ${count} events`, async () => {
        const now = await events(page);
        return [now >= before + count, `${now - before} events handed on since before it`];
    });
}

async function pointer(page, x, y) { const [cx, cy] = cssOf(page, x, y); await mouseMove(page.browser, cx, cy); }

async function key(page, ...names) { for (const name of names) await pressKey(page.browser, name); }

async function waitForColour(page, family, x, y, what) {
    await waitUntil(`${family} at (${x}, ${y}), ${what}`, async () => {
        const picture = await shot(page);
        const seen = pixelOf(picture, x, y);
        return [mismatchIn(picture, [[family, x, y]]) === '', `${classify(seen)} (${seen.join(' ')})`];
    });
}

async function expectColours(page, probes, what = '') {
    const wrong = mismatchIn(await shot(page), probes);
    if (wrong) fail(`${what ? `${what}: ` : ''}${wrong} in the ${page.W} x ${page.H} canvas`);
}

async function waitForPicture(page, expected, what) {
    await waitUntil(what, async () => {
        const picture = await shot(page);
        return [samePicture(picture, expected), `a picture with ${pixelsOff(picture, expected, 0)} pixels changed`];
    });
}

async function changedFrom(page, before, what) {
    await waitUntil(what, async () => [!samePicture(await shot(page), before), 'the same picture']);
}

// A key that pans and one that pans back: once the picture is back, every
// event sent before the keys has been handled.
async function syncThroughPan(page, before, what) {
    await key(page, 'x');
    await changedFrom(page, before, `x to pan, before ${what}`);
    await key(page, 'X');
    await waitForPicture(page, before, what);
}

// The same where the picture to come back to is not known: the key pans
// the scene so that (x, y) turns red, which only the pan brings there, and
// back pans it back, where (x, y) shows colour again.
async function syncThroughKeys(page, forth, back, [x, y], colour, what) {
    await key(page, forth);
    await waitForColour(page, 'red', x, y, `${forth} after ${what}`);
    await key(page, back);
    await waitForColour(page, colour, x, y, `${back} after ${what}`);
}

// Ball k, which the case has not moved, nor the rope beside it, panned one
// unit right: 1.03 units right of its centre, where the rope was, comes
// into it, or for ball 5, which has no rope on its right, 1.64 units
// right, where the background was.
function syncBeside(page, k, what) {
    if (k === 5) return syncThroughKeys(page, 'x', 'X', spot(size(page), 23.3, -0.3), 'white', what);
    return syncThroughKeys(page, 'x', 'X', ballSpot(size(page), k, 0, 1.03), 'yellow', what);
}

// Pulls a ball with the left button from the first point through the
// others, each motion proven taken, through ball probe, before the next.
async function pull(page, probe, points) {
    await pointer(page, ...points[0]);
    await mouseButton(page.browser, 'left', 'down');
    for (const point of points.slice(1)) {
        await pointer(page, ...point);
        await syncBeside(page, probe, `the pull to (${point.join(', ')})`);
    }
    await mouseButton(page.browser, 'left', 'up');
}

// Drags with button through the points, each motion taken alone.
async function drag(page, button, points) {
    await pointer(page, ...points[0]);
    await handled(page, `the press at (${points[0].join(', ')})`, () => mouseButton(page.browser, button, 'down'));
    for (const point of points.slice(1)) await handled(page, `the motion to (${point.join(', ')})`, () => pointer(page, ...point));
    await handled(page, 'the release', () => mouseButton(page.browser, button, 'up'));
}

// A right drag along the canvas's bottom row from column from in steps of
// step to column to: 8 pixels turn the rope a degree.
function turnAlongBottom(page, from, step, to) {
    const points = [];
    for (let x = from; step > 0 ? x <= to : x >= to; x += step) points.push([x, page.H - 10]);
    return drag(page, 'right', points);
}

// steps degrees of turn to the right (left where negative), in right drags
// that each press and move inside the canvas.
async function turn(page, steps) {
    const span = Math.floor((page.W - 20) / 80) * 80;
    for (let left = Math.abs(steps) * 8; left > 0; left -= span) {
        const part = Math.min(span, left);
        if (steps > 0) await turnAlongBottom(page, 10, 80, 10 + part);
        else await turnAlongBottom(page, 10 + part, -80, 10);
    }
}

// 90 steps turn the rope end-on: ball 0, 13.3 units in front of the eye,
// faces the viewer and hides the rest, its lit side to the upper right.
async function quarterTurn(page) {
    await turn(page, 90);
    const s = size(page);
    await syncThroughKeys(page, 'a', 'A', spot(s, 0, 6.5), 'white', 'the turn');
    await expectColours(page, [
        ['red', ...spot(s, 0, 0)], ['red', ...spot(s, 3.5, 0)], ['red', ...spot(s, 0, 3.5)], ['white', ...spot(s, 6.8, 0)],
        ['white', ...spot(s, -6.8, 0)], ['white', ...spot(s, 0, 6.8)], ['white', ...spot(s, 0, -6.8)],
    ], 'end-on after a quarter turn');
}

// Where rope's drag rule puts a ball pulled from height 0 straight up
// through the pointer's heights: each motion moves the ball 1.5 times its
// distance to the pointer, which after the first motion of the press
// counts as at most 2.5 units.
export function pulledHeight(heights) {
    let ball = 0;
    heights.forEach((pointerAt, i) => {
        const offset = pointerAt - ball;
        ball += 1.5 * (i === 0 ? offset : Math.max(-2.5, Math.min(2.5, offset)));
    });
    return ball;
}

// The pixel rows and columns of the pointer's places for ball k pulled up
// through the heights, and the heights that the program takes them for.
function pullPoints(page, k, heights) {
    const points = [ballSpot(size(page), k), ...heights.map((h) => ballSpot(size(page), k, h))];
    return { points, taken: points.slice(1).map(([x, y]) => planePoint(size(page), ...delivered(page, x, y))[1]) };
}

// Ball k's centre found in the picture, as [column, row], both continuous:
// the middle of its run a quarter of a radius below its top row, and its
// top row a radius above the centre, the radius as the first picture
// showed it: the top of a ball pulled up is its own, the rope joins it
// from below.
function ballCentre(page, picture, calibration, x, y) {
    const edges = ballEdges(picture, x, y, Math.round(4 * calibration.radius), Math.round(calibration.radius / 4));
    if (!edges || edges.middle === null) return null;
    return [edges.middle - calibration.dx, edges.top + calibration.radius];
}

// The radius, in rows above the centre's place, and the columns' bias, of
// ball k as the straight rope shows it.
function calibrate(page, picture, k) {
    const [x, y] = ballSpot(size(page), k);
    const unit = unitOf(page.H), exactX = page.W / 2 + kBall[k] * unit;
    const edges = ballEdges(picture, x, y, Math.round(2 * unit), 0);
    if (!edges) fail(`no red ball ${k} at (${x}, ${y}) in the first picture`);
    const radius = page.H / 2 - edges.top;
    const row = ballEdges(picture, x, y, Math.round(2 * unit), Math.round(radius / 4));
    return { radius, dx: row.middle - exactX };
}

// Ball k's centre in the column that offset pixels right of the picture's
// centre puts it in, within 2 pixels, or a failure.
function expectBallColumn(page, picture, calibration, k, offset, what) {
    const want = page.W / 2 + offset;
    const seen = ballCentre(page, picture, calibration, Math.trunc(want), page.H / 2);
    if (!seen || Math.abs(seen[0] - want) > 2) {
        fail(`${what}: expected ball ${k}'s centre in column ${want.toFixed(1)}, saw ${seen ? seen[0].toFixed(1) : 'no red ball there'}`);
    }
}

// Pulls ball k up through the heights, by mouse or by touch, proving each
// motion through ball probe, and checks that the ball's centre ends where
// the drag rule puts it.
async function pullChecked(page, k, probe, heights, how = pull) {
    const calibration = calibrate(page, await shot(page), k);
    const { points, taken } = pullPoints(page, k, heights);
    await how(page, probe, points);
    const expected = pulledHeight(taken);
    const unit = unitOf(page.H);
    const want = [page.W / 2 + kBall[k] * unit, page.H / 2 - expected * unit];
    const picture = await shot(page);
    const seen = ballCentre(page, picture, calibration, ...ballSpot(size(page), k, expected));
    const off = seen ? Math.hypot(seen[0] - want[0], seen[1] - want[1]) : Infinity;
    if (off > 2) {
        fail(`ball ${k} pulled up through ${heights.join(', ')} units: expected its centre at (${want.map((v) => v.toFixed(1)).join(', ')}), ` +
            `${expected.toFixed(3)} units up, saw ${seen ? `(${seen.map((v) => v.toFixed(1)).join(', ')}), ${((page.H / 2 - seen[1]) / unit).toFixed(3)} units up` : 'no red ball near it'}`);
    }
    return expected;
}

// One finger, in place of the left button.
async function touchPull(page, probe, points) {
    const [first, ...rest] = points.map(([x, y]) => cssOf(page, x, y));
    await touch(page.browser, 'start', [{ id: 1, x: first[0], y: first[1] }]);
    for (const [i, [x, y]] of rest.entries()) {
        await touch(page.browser, 'move', [{ id: 1, x, y }]);
        await syncBeside(page, probe, `the touch pull to (${points[i + 1].join(', ')})`);
    }
    await touch(page.browser, 'end', [{ id: 1, x: rest.at(-1)[0], y: rest.at(-1)[1] }]);
}

function expectNoErrors(page) {
    const errors = page.browser.errors;
    if (errors.length) fail(`the page reported: ${errors.slice(0, 5).join(' | ')}`);
}

function reference(name) { return decodePng(fs.readFileSync(path.join(kRoot, 'tests/frames', name))); }

// The picture within the frame test's tolerance of the reference, or a
// failure that leaves the difference picture beside the case's. The page
// draws a picture asked for before the next two animation frames end: the
// shot after them is the last one.
async function expectFrame(page, name, what) {
    const expected = reference(name);
    const picture = await settledShot(page);
    if (picture.width !== expected.width || picture.height !== expected.height) fail(`${what} is ${picture.width} x ${picture.height}, tests/frames/${name} ${expected.width} x ${expected.height}`);
    const off = pixelsOff(picture, expected);
    if (off > frameTolerance(picture)) {
        page.difference = differencePicture(picture, expected);
        fail(`${what}: ${off} pixels more than 6 steps off tests/frames/${name}, ${frameTolerance(picture)} allowed`);
    }
    return off;
}

// The cases, by name; each gets the browser and the page's address and
// returns a line of what it saw, or throws.
export const kCases = {
    async title(browser, url) {
        const page = await startPage(browser, url);
        const seen = await evaluate(browser, `({ title: document.title, help: document.getElementById('help').textContent,
            shown: document.getElementById('help').getBoundingClientRect().height > 0 })`);
        if (seen.title !== kTitle) fail(`the title is not the help text: "${seen.title}"`);
        if (seen.help !== kTitle || !seen.shown) fail(`the page does not show the help text: "${seen.help}", shown ${seen.shown}`);
        if (page.W !== 1280 || page.H !== 1024) fail(`the canvas is ${page.W} x ${page.H}, not the 1280 x 1024 it asks for`);
        expectNoErrors(page);
        return `"${seen.title}", a ${page.W} x ${page.H} canvas`;
    },

    async first_picture(browser, url) {
        const page = await startPage(browser, url);
        const off = await expectFrame(page, 'starting_rope.png', 'the first picture');
        expectNoErrors(page);
        return `${off} pixels more than 6 steps off tests/frames/starting_rope.png`;
    },

    // Ball 2 pulled 7.66 units up, in steps that close in on the pointer;
    // then ball 4, which that pull left where it was, flicked, a motion
    // that the drag rule cuts to 2.5 units.
    async pull(browser, url) {
        const page = await startPage(browser, url);
        const up = await pullChecked(page, 2, 5, [0.8, 2.2, 3.6, 4.9, 6.3, 7.3, 7.6, 7.66]);
        await expectColours(page, [['red', ...ballSpot(size(page), 2, 7.66)], ['white', ...ballSpot(size(page), 2)], ['white', ...spot(size(page), 0, 14.5)]]);
        const flicked = await pullChecked(page, 4, 0, [0.5, 1.3, 7, 7.5]);
        expectNoErrors(page);
        return `ball 2 ${up.toFixed(2)} and ball 4 ${flicked.toFixed(2)} units up, as the drag rule puts them`;
    },

    // Ball 5 pulled along the rope squeezes it until it would touch itself.
    async contact_freeze(browser, url) {
        const page = await startPage(browser, url);
        const s = size(page);
        await pointer(page, ...ballSpot(s, 5));
        await mouseButton(browser, 'left', 'down');
        for (let x = 21.2; x >= -23.2; x -= 0.41) await handled(page, `the motion to ${x.toFixed(2)}`, () => pointer(page, ...spot(s, x, 0)));
        await syncBeside(page, 0, 'the long pull');
        const frozen = await shot(page);
        await expectColours(page, [['white', ...ballSpot(s, 5)]], 'ball 5 after the long pull');
        if (classify(pixelOf(frozen, ...spot(s, -23.2, 0))) === 'red') fail('the rope followed into contact: red at (-23.2, 0)');
        for (const x of [-2.7, 4.1, 10.9, 17.8, 21.7]) await pointer(page, ...spot(s, x, 7.66));
        await pointer(page, ...ballSpot(s, 5));
        await syncThroughPan(page, frozen, 'the drag moved after it froze');
        await mouseButton(browser, 'left', 'up');
        const { points } = pullPoints(page, 0, [0.8, 2.2, 2.9, 3.15]);
        await pull(page, 2, points);
        const picture = await shot(page);
        const near = [-0.55, 0, 0.55].flatMap((dy) => [-0.55, 0, 0.55].map((dx) => spot(s, kBall[0] + dx, 3.15 + dy)));
        if (!near.some(([x, y]) => classify(pixelOf(picture, x, y)) === 'red')) fail('a new press did not pull again: no red near ball 0 3.15 units up');
        await expectColours(page, [['white', ...ballSpot(s, 0)]], 'ball 0 after the new press');
        expectNoErrors(page);
        return 'the pull froze short of contact, and a new press pulled again';
    },

    async quarter_turn(browser, url) {
        const page = await startPage(browser, url);
        await expectColours(page, [['yellow', ...spot(size(page), 6.84, 0)]]);
        await quarterTurn(page);
        expectNoErrors(page);
        return 'end-on after 90 steps';
    },

    // Each key moves the scene one unit: the probes that only the last of
    // a run of keys makes true, as on the desktop, and then the balls'
    // centres where a unit a key puts them.
    async keys(browser, url) {
        const page = await startPage(browser, url);
        const s = size(page);
        const start = await shot(page);
        const calibration = calibrate(page, start, 3);
        await key(page, ...'zzzzzzzzzz');
        // Ten units nearer, ball 5 reaches (22.85, 0) only at the tenth press.
        await waitForColour(page, 'red', ...spot(s, 22.85, 0, 10), 'z to bring the scene ten units closer');
        await expectColours(page, [['red', ...spot(s, kBall[2], 0, 10)], ['yellow', ...ballSpot(s, 2)]]);
        expectBallColumn(page, await shot(page), calibration, 5, kBall[5] * unitOf(page.H, 10), 'ten presses of z');
        await key(page, ...'ZZZZZZZZZZ');
        await waitForPicture(page, start, 'Z to take the scene back');
        await key(page, ...'xxxxx');
        await waitForColour(page, 'red', ...spot(s, 5.8, 0), 'x to move the scene five units right');
        await expectColours(page, [['red', ...spot(s, 5, 0)], ['yellow', ...spot(s, 0, 0)]]);
        expectBallColumn(page, await shot(page), calibration, 3, 5 * unitOf(page.H), 'five presses of x');
        await key(page, ...'XXXXXaaaaa');
        await waitForColour(page, 'red', ...spot(s, 0, 5.8), 'a to move the scene five units up');
        await expectColours(page, [['red', ...spot(s, 0, 5)], ['white', ...spot(s, 0, 0)]]);
        const [, row] = ballCentre(page, await shot(page), calibration, ...spot(s, 0, 5)) || [0, NaN];
        const wantRow = page.H / 2 - 5 * unitOf(page.H);
        if (!(Math.abs(row - wantRow) <= 2)) fail(`five presses of a: expected ball 3's centre in row ${wantRow.toFixed(1)}, saw ${row.toFixed(1)}`);
        await key(page, ...'AAAAA');
        await waitForPicture(page, start, 'the view to come back');
        expectNoErrors(page);
        return 'z/Z, x/X and a/A moved the scene a unit a key, and back';
    },

    // Each arrow key redraws, and the redrawn picture is the one before.
    async arrow_keys(browser, url) {
        const page = await startPage(browser, url);
        const start = await shot(page);
        await syncThroughPan(page, start, 'the pan back after the first picture');
        for (const name of ['ArrowLeft', 'ArrowUp', 'ArrowRight', 'ArrowDown']) {
            const frames = Number(await evaluate(browser, "document.documentElement.getAttribute('data-frames')"));
            await key(page, name);
            await waitFor(browser, `a picture drawn after ${name}`, "Number(document.documentElement.getAttribute('data-frames'))", (n) => n > frames);
            await waitForPicture(page, start, `${name} to draw the same picture`);
        }
        expectNoErrors(page);
        return 'each arrow drew the same picture again';
    },

    async no_context_menu(browser, url) {
        const page = await startPage(browser, url);
        await pointer(page, ...spot(size(page), 0, 10));
        await handled(page, 'the right press', () => mouseButton(browser, 'right', 'down'));
        await handled(page, 'the right release', () => mouseButton(browser, 'right', 'up'));
        const menus = await waitFor(browser, 'the context menu event', 'window.ropeContextMenus', (m) => m.length > 0);
        if (menus.some((prevented) => !prevented)) fail(`a right click on the canvas opened the context menu: ${JSON.stringify(menus)} prevented`);
        await syncThroughPan(page, await shot(page), 'the right click');
        expectNoErrors(page);
        return `${menus.length} context menu event, prevented`;
    },

    async escape(browser, url) {
        const page = await startPage(browser, url);
        await key(page, 'Escape');
        await waitFor(browser, 'the page to say that rope has ended', "document.documentElement.getAttribute('data-state')", (s) => s === 'ended');
        const seen = await evaluate(browser, `({ reason: document.getElementById('reason').textContent,
            shown: document.getElementById('message').getBoundingClientRect().height > 0,
            again: !document.getElementById('again').hidden, canvas: document.getElementById('canvas').getBoundingClientRect().height })`);
        if (!/rope has ended/.test(seen.reason) || !/start it again/.test(seen.reason) || !seen.shown || !seen.again) {
            fail(`after Escape the page says "${seen.reason}", shown ${seen.shown}, its button shown ${seen.again}`);
        }
        if (seen.canvas !== 0) fail(`the canvas is still shown after Escape, ${seen.canvas} pixels high`);
        // Keys after the end reach no program.
        await key(page, 'x');
        expectNoErrors(page);
        return `"${seen.reason}"`;
    },

    // The served page keeps to its Content-Security-Policy: it refuses
    // nothing, and the server saw requests for the folder's own files alone.
    async own_files(browser, url, { folder, served }) {
        const from = served.length;
        const page = await startPage(browser, url);
        const policy = await evaluate(browser, `document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content ?? null`);
        const directives = (policy ?? '').split(';').map((d) => d.trim());
        if (!directives.includes("default-src 'none'")) fail(`the page's Content-Security-Policy is ${policy === null ? 'missing' : `"${policy}"`}, expected one with default-src 'none'`);
        const refused = await evaluate(browser, 'window.ropeViolations');
        if (refused.length) fail(`the policy refused ${refused.join(' | ')}, expected nothing`);
        const files = new Set(fs.readdirSync(folder, { recursive: true }).map((name) => `/${name}`));
        const foreign = served.slice(from).filter((s) => s.status !== 200 || !(s.path === '/' || files.has(s.path)));
        if (foreign.length) fail(`the server saw ${foreign.map((s) => `${s.path} (${s.status})`).join(', ')}, expected the folder's own files alone`);
        expectNoErrors(page);
        return `${served.length - from} requests, for ${[...new Set(served.slice(from).map((s) => s.path))].join(' ')}; nothing refused`;
    },

    // The folder opened straight from the disk, as a user who unzipped it
    // double-clicks index.html: rope runs, or the page says how to serve it.
    async file(browser, url, { folder }) {
        await setViewport(browser, kViewport.width, kViewport.height);
        await openPage(browser, `file://${path.resolve(folder)}/index.html`);
        const state = await waitFor(browser, 'the page opened from the disk to run or to say why not',
            "location.protocol + ' ' + document.documentElement.getAttribute('data-state')", (s) => s === 'file: running' || s === 'file: failed');
        if (state === 'file: failed') {
            const seen = await evaluate(browser, `({ reason: document.getElementById('reason').textContent,
                serve: document.getElementById('serve').textContent, shown: !document.getElementById('serve').hidden })`);
            if (!seen.shown || !/http\.server/.test(seen.serve)) fail(`from the disk rope did not start and the page does not say how to serve it: "${seen.reason}"`);
            return `from the disk the page says "${seen.reason}" and how to serve the folder`;
        }
        const page = { browser, picture: null };
        current = page;
        await measureCanvas(page);
        await awaitPicture(page, 'the first picture from the disk');
        expectNoErrors(page);
        return 'rope runs from the disk';
    },

    // One finger pulls, as the left button does: the pull's flick, where
    // the ball's height shows the drag rule's gain and its limit.
    async touch_pull(browser, url) {
        const page = await startPage(browser, url);
        const up = await pullChecked(page, 2, 5, [0.5, 1.3, 7, 7.5], touchPull);
        expectNoErrors(page);
        return `ball 2 ${up.toFixed(2)} units up, as the drag rule puts it`;
    },

    // Two fingers turn, as the right button does, from the place between
    // them: 90 steps, each motion taken alone.
    async touch_turn(browser, url) {
        const page = await startPage(browser, url);
        const row = page.H - 10;
        const fingers = (x) => [{ id: 1, x: x - 5, y: row }, { id: 2, x: x + 5, y: row }]
            .map((f) => ({ ...f, x: cssOf(page, f.x, f.y)[0], y: cssOf(page, f.x, f.y)[1] }));
        // A touchstart and a touchend for each finger; a move of both is
        // one touchmove in Chromium, one for each finger in Firefox.
        const moved = browser.name === 'chromium' ? 1 : 2;
        await handled(page, 'two fingers down', () => touch(browser, 'start', fingers(10)), 2);
        for (let x = 90; x <= 730; x += 80) await handled(page, `two fingers to ${x}`, () => touch(browser, 'move', fingers(x)), moved);
        await handled(page, 'two fingers up', () => touch(browser, 'end', fingers(730)), 2);
        const s = size(page);
        await syncThroughKeys(page, 'a', 'A', spot(s, 0, 6.5), 'white', 'the turn');
        await expectColours(page, [['red', ...spot(s, 0, 0)], ['red', ...spot(s, 3.5, 0)], ['white', ...spot(s, 6.8, 0)], ['white', ...spot(s, -6.8, 0)]],
            'end-on after a two-finger quarter turn');
        expectNoErrors(page);
        return 'end-on after 90 steps of two fingers';
    },

    // Emscripten's GLUT hands the motion callback the pointer's previous
    // place: a right drag of 15 + 5 + 5 steps turns 15 + 5 where the mend is
    // off. Checked by the turn back of a drag that turns the same both
    // ways, 25 steps and a motion too short for a step after them; then,
    // where the picture is not the first, by single steps of a drag of two
    // motions, 8 and 1 pixels, which turn one step both ways, until it is.
// Each picture is judged once the page has drawn for the drags: the
// release of a right drag draws one, whatever its motions did.
    async motion_mend(browser, url, { faults = [] } = {}) {
        const page = await startPage(browser, url, { faults });
        const start = await shot(page);
        const row = page.H - 10;
        const frames = await framesDrawn(page);
        await drag(page, 'right', [[400, row], [520, row], [560, row], [600, row]]);
        await drag(page, 'right', [[600, row], [480, row], [440, row], [400, row], [399, row]]);
        const short = await stepsBack(page, start, row, frames);
        if (short !== 0) fail(`a right drag of 15 + 10 steps turned 15 + ${10 - short}: the picture came back ${short} single steps after the turn of 25 back`);
        expectNoErrors(page);
        return 'a right drag of 15 + 10 steps turned 15 + 10';
    },

    // Emscripten's GLUT calls the reshape callback after a resize but
    // draws nothing: where the mend is off, the resized canvas stays
    // blank. Once the canvas has its new size and the page has drawn a
    // frame since, the picture must be the rope's at that size.
    async redisplay_mend(browser, url, { faults = [] } = {}) {
        const page = await startPage(browser, url, { faults });
        const frames = () => evaluate(browser, "Number(document.documentElement.getAttribute('data-frames'))");
        const before = await frames();
        await setViewport(browser, 800, 600 + page.top);
        await waitFor(browser, 'the canvas to be 800 x 600', "[document.getElementById('canvas').width, document.getElementById('canvas').height].join(' x ')",
            (seen) => seen === '800 x 600');
        // A redisplay asked for at the resize is drawn before this frame's end.
        await evaluate(browser, 'new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))');
        const after = await frames();
        await measureCanvas(page);
        if (after === before) {
            const picture = await shot(page);
            const first = pixelOf(picture, 0, 0).join(' ');
            const blank = picture.rgba.every((v, i) => i % 4 === 3 || v === picture.rgba[i % 4]);
            fail(`no picture was drawn after the resize to 800 x 600 (still ${after} drawn): the canvas is ${blank ? `blank, all of it (${first})` : 'not blank'}`);
        }
        await awaitPicture(page, 'the picture at 800 x 600');
        expectNoErrors(page);
        return `the rope drawn at 800 x 600 (pictures ${before} to ${after})`;
    },

    // A press outside the canvas, on the help line, is not the program's,
    // nor the motion over the canvas and the release that follow it, as a
    // desktop gives a window only its own presses. Emscripten's GLUT takes
    // any press on the page for a drag: there, after a right click on the
    // canvas, such a motion turns the rope.
    async outside_press(browser, url, { faults = [] } = {}) {
        const page = await startPage(browser, url, { faults });
        const row = page.H - 10;
        await drag(page, 'right', [[400, row]]);
        const start = await settledShot(page);
        await mouseMove(browser, page.left + 100, page.top - 10);
        await handled(page, 'the press on the help line', () => mouseButton(browser, 'left', 'down'));
        for (let x = 90; x <= 730; x += 80) await handled(page, `the motion to (${x}, ${row})`, () => pointer(page, x, row));
        await handled(page, 'the release', () => mouseButton(browser, 'left', 'up'));
        const after = await settledShot(page);
        const off = pixelsOff(after, start, 0);
        if (off > 0) fail(`a press on the help line and a motion over the canvas changed the picture: ${off} pixels`);
        expectNoErrors(page);
        return 'a press on the help line and its drag over the canvas left the picture as it was';
    },

    // The canvas on a screen of two device pixels to each CSS pixel: its
    // drawing buffer is the screen's, and a pull lands in the same pixels.
    async high_dpi(browser, url) {
        const page = await startPage(browser, url, { viewport: { width: 700, height: 560 }, ratio: 2 });
        if (page.W !== 1400 || page.H !== 2 * (560 - page.top)) fail(`the drawing buffer is ${page.W} x ${page.H} at 2 device pixels a CSS pixel, not 1400 x ${2 * (560 - page.top)}`);
        const up = await pullChecked(page, 2, 5, [0.8, 2.2, 3.6, 4.9]);
        expectNoErrors(page);
        return `a ${page.W} x ${page.H} buffer in a ${page.width} x ${page.height} canvas; ball 2 ${up.toFixed(2)} units up`;
    },
};

// Turns single steps back, a drag of 8 and 1 pixels at a time, until the
// picture is the first one again; returns how many it took, at most 10.
async function stepsBack(page, start, row, frames) {
    for (let steps = 0; steps <= 10; steps++) {
        const picture = await drawnSince(page, frames, 'the turn');
        if (pixelsOff(picture, start) <= frameTolerance(picture)) return steps;
        frames = await framesDrawn(page);
        await drag(page, 'right', [[400, row], [408, row], [409, row]]);
    }
    fail('the picture did not come back within 10 single steps of the turn back');
}

// A shot after the page's next two animation frames, in which it draws
// whatever it was asked to before them.
async function settledShot(page) {
    await evaluate(page.browser, 'new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))');
    return shot(page);
}

async function framesDrawn(page) { return Number(await evaluate(page.browser, "document.documentElement.getAttribute('data-frames')")); }

// A shot once the page has drawn a picture since frames were drawn, taken
// after the page's next two animation frames: the picture for every
// event that it handled before it.
async function drawnSince(page, frames, what) {
    await waitFor(page.browser, `a picture drawn after ${what}`, "Number(document.documentElement.getAttribute('data-frames'))", (n) => n > frames);
    return settledShot(page);
}

// The resizing cases: at the viewport's size, the straight rope, a
// quarter turn and back, and ball k pulled up and back down.
function resizeAndUse(width, height, k) {
    return async (browser, url) => {
        const page = await startPage(browser, url);
        await setViewport(browser, width, height);
        await awaitPicture(page, `the picture in a ${width} x ${height} viewport`);
        const expected = [Math.min(1280, width), Math.min(1024, height - page.top)];
        if (page.W !== expected[0] || page.H !== expected[1]) fail(`in a ${width} x ${height} viewport the canvas is ${page.W} x ${page.H}, not ${expected.join(' x ')}`);
        await quarterTurn(page);
        await turn(page, -90);
        await syncBeside(page, 5, `the turn back at ${page.W} x ${page.H}`);
        await expectColours(page, straightRope(page), 'the straight rope after the turn back');
        const s = size(page);
        await pull(page, 5, [0, 1, 2, 3].map((h) => ballSpot(s, k, h)));
        await expectColours(page, [['red~', ...ballSpot(s, k, 3)], ['white', ...ballSpot(s, k)]]);
        await pull(page, 5, [3, 2, 1, 0.3, 0].map((h) => ballSpot(s, k, h)));
        // Back to a large window: the canvas follows it.
        await setViewport(browser, kViewport.width, kViewport.height);
        await waitUntil('the canvas to grow back to 1280 x 1024', async () => { await measureCanvas(page); return [page.W === 1280 && page.H === 1024, `${page.W} x ${page.H}`]; });
        await awaitPicture(page, 'the picture grown back');
        expectNoErrors(page);
        return `${page.W} x ${page.H} again after ${expected.join(' x ')}`;
    };
}

kCases.resize_800x600 = resizeAndUse(800, 628, 1);
kCases.resize_1366x700 = resizeAndUse(1366, 700, 2);
kCases.resize_300x200 = resizeAndUse(300, 228, 3);

// The cases whose faults are Emscripten's: each runs again with its mend
// off and must fail there, so that the fault and the mend stay proven.
export const kMendCases = { motion_mend: ['motion'], redisplay_mend: ['redisplay'], outside_press: ['presses'] };
