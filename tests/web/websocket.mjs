// The least WebSocket client that WebDriver BiDi needs, on node's http
// upgrade, since node 18 has no WebSocket of its own: text messages, each
// handed whole to onMessage, pings answered, and onClose once the
// connection ends, however it ends.
import http from 'node:http';
import crypto from 'node:crypto';

// Sends a masked text frame, as every client frame must be.
function sendFrame(socket, opcode, payload) {
    const mask = crypto.randomBytes(4);
    const length = payload.length;
    const head = length < 126 ? Buffer.from([0x80 | opcode, 0x80 | length])
        : length < 65536 ? Buffer.from([0x80 | opcode, 0x80 | 126, length >> 8, length & 0xff])
        : Buffer.concat([Buffer.from([0x80 | opcode, 0x80 | 127]), (() => { const b = Buffer.alloc(8); b.writeBigUInt64BE(BigInt(length)); return b; })()]);
    const body = Buffer.alloc(length);
    for (let i = 0; i < length; i++) body[i] = payload[i] ^ mask[i & 3];
    socket.write(Buffer.concat([head, mask, body]));
}

// The frames whole in buffer, parsed from the front: [frames, the rest].
function parseFrames(buffer) {
    const frames = [];
    let at = 0;
    while (buffer.length - at >= 2) {
        const fin = (buffer[at] & 0x80) !== 0, opcode = buffer[at] & 0x0f;
        const masked = (buffer[at + 1] & 0x80) !== 0;
        let length = buffer[at + 1] & 0x7f, head = 2;
        if (length === 126) {
            if (buffer.length - at < 4) break;
            length = buffer.readUInt16BE(at + 2);
            head = 4;
        } else if (length === 127) {
            if (buffer.length - at < 10) break;
            length = Number(buffer.readBigUInt64BE(at + 2));
            head = 10;
        }
        const maskAt = at + head;
        if (masked) head += 4;
        if (buffer.length - at < head + length) break;
        const payload = Buffer.from(buffer.subarray(at + head, at + head + length));
        if (masked) for (let i = 0; i < length; i++) payload[i] ^= buffer[maskAt + (i & 3)];
        frames.push({ fin, opcode, payload });
        at += head + length;
    }
    return [frames, buffer.subarray(at)];
}

// Connects to url (ws://host:port/path); resolves to { send(text), close() }.
export function connectWebSocket(url, onMessage, onClose) {
    const { hostname, port, pathname } = new URL(url);
    const key = crypto.randomBytes(16).toString('base64');
    return new Promise((resolve, reject) => {
        const request = http.request({
            host: hostname, port, path: pathname,
            headers: { Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13', 'Sec-WebSocket-Key': key },
        });
        request.on('response', (response) => reject(new Error(`${url} answered ${response.statusCode}, not an upgrade`)));
        request.on('error', reject);
        request.on('upgrade', (response, socket, rest) => {
            const accept = crypto.createHash('sha1').update(key + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest('base64');
            if (response.headers['sec-websocket-accept'] !== accept) {
                socket.destroy();
                reject(new Error(`${url} gave a wrong Sec-WebSocket-Accept`));
                return;
            }
            let pending = Buffer.from(rest), parts = [], closed = false;
            const end = (why) => { if (!closed) { closed = true; onClose(why); } };
            socket.on('data', (data) => {
                let frames;
                [frames, pending] = parseFrames(Buffer.concat([pending, data]));
                for (const { fin, opcode, payload } of frames) {
                    if (opcode === 0x9) sendFrame(socket, 0xa, payload);
                    else if (opcode === 0x8) { socket.end(); end('closed by the browser'); }
                    else if (opcode === 0x1 || opcode === 0x0) {
                        parts.push(payload);
                        if (fin) { const text = Buffer.concat(parts).toString('utf8'); parts = []; onMessage(text); }
                    }
                }
            });
            socket.on('close', () => end('connection lost'));
            socket.on('error', (error) => end(error.message));
            resolve({
                send: (text) => sendFrame(socket, 0x1, Buffer.from(text, 'utf8')),
                close: () => { if (!closed) { sendFrame(socket, 0x8, Buffer.alloc(0)); socket.end(); } },
            });
        });
        request.end();
    });
}
