// A static server on the loopback for the browser cases: the files of one
// folder, and pages of the cases' own by path. It keeps a count of what it
// served, for the benchmark's figure of what a page downloads.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const kTypes = {
    '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript', '.wasm': 'application/wasm',
    '.png': 'image/png', '.svg': 'image/svg+xml', '.ico': 'image/x-icon', '.css': 'text/css', '.json': 'application/json',
    '.txt': 'text/plain; charset=utf-8', '.data': 'application/octet-stream',
};

// Serves folder, and extra: { '/path': { type, body } }. Resolves to
// { url, served, close() }, url ending in '/', served a list of { path, bytes }.
export function serveFolder(folder, extra = {}) {
    folder = path.resolve(folder);
    const served = [];
    const server = http.createServer((request, response) => {
        const pathname = new URL(request.url, 'http://x').pathname;
        let name = pathname, malformed = false;
        try { name = decodeURIComponent(pathname); } catch { malformed = true; }
        const answer = (status, type, body) => {
            response.writeHead(status, { 'Content-Type': type, 'Content-Length': body.length, 'Cache-Control': 'no-store' });
            response.end(body);
            served.push({ path: name, status, bytes: body.length });
        };
        if (malformed) return answer(400, 'text/plain', Buffer.from(`${pathname} is no path`));
        if (extra[name]) return answer(200, extra[name].type, Buffer.from(extra[name].body));
        const file = path.join(folder, name.endsWith('/') ? `${name}index.html` : name);
        if (!file.startsWith(folder + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
            return answer(404, 'text/plain', Buffer.from(`${name} not found`));
        }
        answer(200, kTypes[path.extname(file)] || 'application/octet-stream', fs.readFileSync(file));
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        served,
        close: () => new Promise((done) => { server.closeAllConnections?.(); server.close(done); }),
    })));
}
