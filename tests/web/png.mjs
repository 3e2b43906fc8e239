// PNG in and out for the browser cases: the references and the browsers'
// screenshots read into RGBA, and a picture written back for a failure.
// 8-bit, non-interlaced: what the references and both browsers write.
import zlib from 'node:zlib';

const kSignature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
const kChannels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };

const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});

function crc32(bytes) {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

function paeth(a, b, c) {
    const p = a + b - c;
    const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Undoes the per-row filters in place; returns the raw rows, stride bytes each.
function unfilter(data, height, stride, bpp) {
    const out = new Uint8Array(height * stride);
    for (let y = 0; y < height; y++) {
        const type = data[y * (stride + 1)];
        const row = data.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        const at = y * stride;
        for (let i = 0; i < stride; i++) {
            const a = i >= bpp ? out[at + i - bpp] : 0;
            const b = y > 0 ? out[at - stride + i] : 0;
            const c = i >= bpp && y > 0 ? out[at - stride + i - bpp] : 0;
            const predictor = [0, a, b, (a + b) >> 1, paeth(a, b, c)][type];
            if (predictor === undefined) throw new Error(`PNG filter ${type} unknown`);
            out[at + i] = (row[i] + predictor) & 0xff;
        }
    }
    return out;
}

// { width, height, rgba } of a PNG held in a Buffer.
export function decodePng(buffer) {
    if (!buffer.subarray(0, 8).equals(kSignature)) throw new Error('not a PNG');
    let at = 8, header = null, palette = null;
    const parts = [];
    while (at < buffer.length) {
        const length = buffer.readUInt32BE(at);
        const type = buffer.toString('latin1', at + 4, at + 8);
        const body = buffer.subarray(at + 8, at + 8 + length);
        if (type === 'IHDR') header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9], interlace: body[12] };
        else if (type === 'PLTE') palette = body;
        else if (type === 'IDAT') parts.push(body);
        else if (type === 'IEND') break;
        at += 12 + length;
    }
    const { width, height, depth, colour, interlace } = header;
    const channels = kChannels[colour];
    if (depth !== 8 || interlace !== 0 || !channels) throw new Error(`PNG of depth ${depth}, colour ${colour}, interlace ${interlace} unsupported`);
    const raw = unfilter(zlib.inflateSync(Buffer.concat(parts)), height, width * channels, channels);
    const rgba = new Uint8Array(width * height * 4);
    for (let i = 0; i < width * height; i++) {
        const s = raw.subarray(i * channels, (i + 1) * channels);
        const pixel = colour === 0 ? [s[0], s[0], s[0], 255] : colour === 2 ? [s[0], s[1], s[2], 255]
            : colour === 3 ? [palette[3 * s[0]], palette[3 * s[0] + 1], palette[3 * s[0] + 2], 255]
            : colour === 4 ? [s[0], s[0], s[0], s[1]] : [s[0], s[1], s[2], s[3]];
        rgba.set(pixel, i * 4);
    }
    return { width, height, rgba };
}

function chunk(type, body) {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, 'latin1');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
    return Buffer.concat([head, body, tail]);
}

// A PNG, RGBA, of a picture { width, height, rgba }.
export function encodePng({ width, height, rgba }) {
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header.set([8, 6, 0, 0, 0], 8);
    const rows = Buffer.alloc(height * (width * 4 + 1));
    for (let y = 0; y < height; y++) rows.set(rgba.subarray(y * width * 4, (y + 1) * width * 4), y * (width * 4 + 1) + 1);
    return Buffer.concat([kSignature, chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}
