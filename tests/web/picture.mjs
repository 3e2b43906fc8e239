// The places and colours by which the browser cases judge rope's picture, as
// tests/e2e/rope_e2e.cpp judges the window's: every place derived from the
// canvas's drawing buffer, W x H device pixels. The scene's centre is at
// (W/2, H/2) and, 50 units in front of the eye, one unit is H / (100 tan 35
// degrees) pixels. A pixel is named as OpenGL fills it, its row counted from
// the top.

// The balls' x in the straight rope: (P[k] + 4 P[k+1] + P[k+2]) / 6.
export const kBall = [-36.6667, -21.6667, -10, 0, 10, 21.6667];

export function unitOf(H, nearer = 0) { return H / (100 * Math.tan((35 * Math.PI) / 180)) * 50 / (50 - nearer); }

// The pixel of point (x, y) of the plane through the rope's origin
// parallel to the screen, with the scene brought nearer units closer.
export function spot({ W, H }, x, y, nearer = 0) {
    const unit = unitOf(H, nearer);
    return [Math.trunc(W / 2 + x * unit), H - 1 - Math.trunc(H / 2 + y * unit)];
}

// Ball k's centre, or the point up units above it and right to its right.
export function ballSpot(size, k, up = 0, right = 0) { return spot(size, kBall[k] + right, up); }

// The point of the rope's plane that the program takes pixel (px, py) for.
export function planePoint({ W, H }, px, py) {
    const unit = unitOf(H);
    return [(px - W / 2) / unit, (H - py - H / 2) / unit];
}

export function pixelOf(picture, x, y) {
    const i = (y * picture.width + x) * 4;
    return [picture.rgba[i], picture.rgba[i + 1], picture.rgba[i + 2]];
}

export function classify([r, g, b]) {
    if (r >= 250 && g >= 250 && b >= 250) return 'white';
    if (r >= 40 && 2 * g < r && 2 * b < r) return 'red';
    if (r >= 80 && g >= 80 && 2 * b < r && 2 * b < g) return 'yellow';
    return 'other';
}

// Whether pixel (x, y) is of the colour family; a family with a ~, as
// red~, may be seen at one of its eight neighbours too: in a small canvas a
// ball or the rope is a few pixels wide.
export function seenAt(picture, family, x, y) {
    const near = family.endsWith('~');
    const want = near ? family.slice(0, -1) : family;
    const reach = near ? 1 : 0;
    for (let dy = -reach; dy <= reach; dy++) {
        for (let dx = -reach; dx <= reach; dx++) {
            const px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) continue;
            if (classify(pixelOf(picture, px, py)) === want) return true;
        }
    }
    return false;
}

// The first of the [family, x, y] that the picture does not show, as
// "(x, y): expected F, saw G (r g b)"; '' when it shows them all.
export function mismatchIn(picture, probes) {
    for (const [family, x, y] of probes) {
        if (!seenAt(picture, family, x, y)) {
            const seen = pixelOf(picture, x, y);
            return `(${x}, ${y}): expected ${family}, saw ${classify(seen)} (${seen.join(' ')})`;
        }
    }
    return '';
}

// The straight rope through the centre: the balls, the rope between them,
// the background beyond either end, above and below it, and in the corners.
export function straightRope(size) {
    const { W, H } = size;
    return [
        ...[0, 1, 2, 3, 4, 5].map((k) => ['red~', ...ballSpot(size, k)]),
        ['yellow~', ...spot(size, -30.18, -0.2)], ['yellow~', ...spot(size, -5.24, -0.2)], ['yellow~', ...spot(size, 17.75, -0.2)],
        ['white', ...spot(size, 28, 0)], ['white', ...spot(size, -39.7, 0)], ['white', ...spot(size, 0, 7.7)],
        ['white', ...spot(size, 0, -7.4)], ['white', 5, 5], ['white', W - 10, H - 9],
    ];
}

export function samePicture(a, b) {
    return a.width === b.width && a.height === b.height && Buffer.compare(Buffer.from(a.rgba.buffer, a.rgba.byteOffset, a.rgba.byteLength),
        Buffer.from(b.rgba.buffer, b.rgba.byteOffset, b.rgba.byteLength)) === 0;
}

// How many pixels differ from the reference by more than steps in some
// channel: the frame test's measure.
export function pixelsOff(picture, reference, steps = 6) {
    let off = 0;
    for (let i = 0; i < picture.rgba.length; i += 4) {
        if (Math.abs(picture.rgba[i] - reference.rgba[i]) > steps || Math.abs(picture.rgba[i + 1] - reference.rgba[i + 1]) > steps ||
            Math.abs(picture.rgba[i + 2] - reference.rgba[i + 2]) > steps) off++;
    }
    return off;
}

// The frame test's tolerance: at most 0.05 % of the pixels (655 of a
// 1280 x 1024 frame) more than 6 steps off.
export function frameTolerance(picture) { return Math.floor((picture.width * picture.height * 5) / 10000); }

// A difference picture: the pixels beyond the tolerance in magenta over the faded reference.
export function differencePicture(picture, reference, steps = 6) {
    const rgba = new Uint8Array(reference.rgba.length);
    for (let i = 0; i < rgba.length; i += 4) {
        const off = [0, 1, 2].some((c) => Math.abs(picture.rgba[i + c] - reference.rgba[i + c]) > steps);
        if (off) rgba.set([255, 0, 255, 255], i);
        else for (let c = 0; c < 3; c++) rgba[i + c] = 192 + (reference.rgba[i + c] >> 2), rgba[i + 3] = 255;
    }
    return { width: reference.width, height: reference.height, rgba };
}

// The red ball around pixel (x, y): its top row, the first with red in
// the columns within 3 of x, looked for from reach rows above y; and the
// middle of its run in the row depth rows below that, where every pixel
// but the background's and the rope's is the ball's, its highlight too.
// As { top, middle }, middle null where the ball is not at x there; null
// where no red is near.
export function ballEdges(picture, x, y, reach, depth) {
    let top = -1;
    for (let row = Math.max(0, y - reach); row <= Math.min(picture.height - 1, y + reach) && top < 0; row++) {
        for (let col = Math.max(0, x - 3); col <= Math.min(picture.width - 1, x + 3); col++) {
            if (classify(pixelOf(picture, col, row)) === 'red') { top = row; break; }
        }
    }
    if (top < 0) return null;
    const row = top + depth;
    const ball = (col) => !['white', 'yellow'].includes(classify(pixelOf(picture, col, row)));
    if (!ball(x)) return { top, middle: null };
    let left = x, right = x;
    while (left > 0 && ball(left - 1)) left--;
    while (right < picture.width - 1 && ball(right + 1)) right++;
    return { top, middle: (left + right + 1) / 2 };
}
