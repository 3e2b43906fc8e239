// One way to drive both browsers from node: headless Chromium through the
// DevTools protocol on a pipe, Firefox ESR on an X server (DISPLAY)
// through WebDriver BiDi. A browser is a plain record; every function takes
// it first. Input is real: the browser makes the events, as it does for a
// user's hand, and the page cannot tell them apart.
// Every browser process started here ends when the process that started it
// does, however it ends: closeBrowser on the way out, a kill at exit, and
// a parent-death signal for the rest.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { connectWebSocket } from './websocket.mjs';
import { decodePng } from './png.mjs';

// Each wait gives up after this, saying what it waited for and what it saw.
export const kWaitSeconds = Number(process.env.WAIT_SECONDS || 90);

const kChromium = process.env.ROPE_CHROMIUM || '/usr/lib/chromium/chromium';
const kFirefox = process.env.ROPE_FIREFOX || '/usr/lib/firefox-esr/firefox-esr';

const started = new Set();
process.on('exit', () => { for (const child of started) child.kill('SIGKILL'); });
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, () => process.exit(1));

const isRoot = () => process.getuid && process.getuid() === 0;

// Starts the command with a parent-death signal, so that it ends with node.
function spawnOwned(command, args, options) {
    const child = spawn('setpriv', ['--pdeathsig', 'KILL', command, ...args], options);
    started.add(child);
    child.exited = new Promise((resolve) => child.on('exit', (code, signal) => { started.delete(child); resolve(signal || code); }));
    return child;
}

// The lines the process writes on stderr, kept for a failure's report and
// passed to watch as they come.
function keepStderr(browser, stream, watch = () => {}) {
    let partial = '';
    stream.on('data', (data) => {
        const lines = (partial + data.toString()).split('\n');
        partial = lines.pop();
        for (const line of lines) { browser.stderr.push(line); if (browser.stderr.length > 200) browser.stderr.shift(); watch(line); }
    });
}

function newRecord(name) {
    return {
        name, process: null, pending: new Map(), nextId: 1, listeners: [], gone: null,
        errors: [], console: [], stderr: [], pointer: { x: 0, y: 0, buttons: 0 }, viewport: null, profile: null,
    };
}

// Sends a command; resolves to its result, rejects with its error or once the browser is gone.
function call(browser, method, params = {}, extra = {}) {
    if (browser.gone) return Promise.reject(new Error(`${browser.name} is gone (${browser.gone}), could not send ${method}`));
    const id = browser.nextId++;
    return new Promise((resolve, reject) => {
        browser.pending.set(id, { resolve, reject, method });
        browser.write(JSON.stringify({ id, method, params, ...extra }));
    });
}

function receive(browser, text) {
    const message = JSON.parse(text);
    if (message.id !== undefined && browser.pending.has(message.id)) {
        const { resolve, reject, method } = browser.pending.get(message.id);
        browser.pending.delete(message.id);
        if (message.error) reject(new Error(`${method}: ${typeof message.error === 'string' ? `${message.error}: ${message.message}` : message.error.message}`));
        else resolve(message.result);
    } else if (message.method) {
        for (const listener of browser.listeners) listener(message.method, message.params, message);
    }
}

function lose(browser, why) {
    if (browser.gone) return;
    browser.gone = why;
    for (const { reject, method } of browser.pending.values()) reject(new Error(`${browser.name} went away (${why}) during ${method}`));
    browser.pending.clear();
}

// What the page did that a case must see: uncaught exceptions and
// console errors, as the protocol reports them.
function recordChromiumEvent(browser, method, params) {
    if (method === 'Runtime.exceptionThrown') {
        const d = params.exceptionDetails;
        browser.errors.push(`uncaught: ${d.exception?.description || d.text}`);
    } else if (method === 'Runtime.consoleAPICalled') {
        const text = params.args.map((a) => a.value ?? a.description ?? a.type).join(' ');
        browser.console.push(`${params.type}: ${text}`);
        if (params.type === 'error') browser.errors.push(`console.error: ${text}`);
    } else if (method === 'Log.entryAdded' && params.entry.level === 'error') {
        browser.errors.push(`${params.entry.source}: ${params.entry.text}${params.entry.url ? ` (${params.entry.url})` : ''}`);
    } else if (method === 'Inspector.targetCrashed') {
        browser.errors.push('the page crashed');
    }
}

async function launchChromium(browser, { width, height }) {
    browser.profile = fs.mkdtempSync(path.join(os.tmpdir(), 'rope-chromium-'));
    const args = [
        '--headless=new', '--remote-debugging-pipe', `--user-data-dir=${browser.profile}`,
        '--no-first-run', '--no-default-browser-check', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', '--disable-extensions', '--disable-default-apps', '--disable-breakpad', '--password-store=basic',
        '--disable-features=Translate,MediaRouter,OptimizationHints,AutofillServerCommunication',
        '--disable-background-timer-throttling', '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows',
        // WebGL on the CPU, from the SwiftShader that Chromium carries:
        // there is no GPU, and Chromium asks for this to use it.
        '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
        '--hide-scrollbars', '--mute-audio', '--force-device-scale-factor=1', `--window-size=${width},${height}`,
        ...(isRoot() ? ['--no-sandbox'] : []),
        'about:blank',
    ];
    const child = spawnOwned(kChromium, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    browser.process = child;
    keepStderr(browser, child.stderr);
    let partial = Buffer.alloc(0);
    child.stdio[4].on('data', (data) => {
        partial = Buffer.concat([partial, data]);
        let end;
        while ((end = partial.indexOf(0)) >= 0) {
            const text = partial.subarray(0, end).toString('utf8');
            partial = partial.subarray(end + 1);
            receive(browser, text);
        }
    });
    child.stdio[3].on('error', () => {});
    child.exited.then((how) => lose(browser, `ended with ${how}`));
    browser.write = (text) => child.stdio[3].write(text + '\0');
    browser.listeners.push((method, params) => recordChromiumEvent(browser, method, params));
    const { targetInfos } = await call(browser, 'Target.getTargets');
    const page = targetInfos.find((t) => t.type === 'page');
    if (!page) throw new Error('Chromium opened no page');
    const { sessionId } = await call(browser, 'Target.attachToTarget', { targetId: page.targetId, flatten: true });
    browser.session = sessionId;
    browser.targetId = page.targetId;
    for (const domain of ['Page', 'Runtime', 'Log']) await toPage(browser, `${domain}.enable`);
    // Touch events reach the page only where it has a touch screen.
    await toPage(browser, 'Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
}

// A command to the page's own session.
function toPage(browser, method, params = {}) { return call(browser, method, params, { sessionId: browser.session }); }

// The prefs of a profile that makes no connection of its own: no first-run
// pages, updates, telemetry, remote settings or safe-browsing lists; touch
// events on, as a touch screen has them; the clock's full precision.
const kFirefoxPrefs = {
    'browser.shell.checkDefaultBrowser': false, 'browser.startup.page': 0, 'browser.startup.homepage': 'about:blank',
    'browser.startup.homepage_override.mstone': 'ignore', 'startup.homepage_welcome_url': 'about:blank',
    'startup.homepage_welcome_url.additional': '', 'browser.aboutwelcome.enabled': false, 'browser.newtabpage.enabled': false,
    'trailhead.firstrun.didSeeAboutWelcome': true, 'browser.sessionstore.resume_from_crash': false,
    'datareporting.policy.dataSubmissionEnabled': false, 'datareporting.healthreport.uploadEnabled': false,
    'toolkit.telemetry.enabled': false, 'toolkit.telemetry.unified': false, 'toolkit.telemetry.archive.enabled': false,
    'toolkit.telemetry.server': '', 'app.normandy.enabled': false, 'app.shield.optoutstudies.enabled': false,
    'app.update.disabledForTesting': true, 'app.update.auto': false, 'extensions.update.enabled': false,
    'extensions.getAddons.cache.enabled': false, 'extensions.blocklist.enabled': false,
    'services.settings.server': 'data:,#remote-settings-dummy/v1', 'messaging-system.rsexperimentloader.enabled': false,
    'browser.safebrowsing.malware.enabled': false, 'browser.safebrowsing.phishing.enabled': false,
    'browser.safebrowsing.downloads.enabled': false, 'browser.safebrowsing.blockedURIs.enabled': false,
    'browser.safebrowsing.update.enabled': false, 'network.captive-portal-service.enabled': false,
    'network.connectivity-service.enabled': false, 'network.dns.disablePrefetch': true, 'network.prefetch-next': false,
    'network.http.speculative-parallel-limit': 0, 'browser.region.network.url': '', 'browser.search.geoip.url': '',
    'media.gmp-manager.url': '', 'media.gmp-gmpopenh264.enabled': false, 'browser.ping-centre.telemetry': false,
    'browser.newtabpage.activity-stream.feeds.telemetry': false, 'browser.newtabpage.activity-stream.telemetry': false,
    'browser.contentblocking.report.lockwise.enabled': false, 'browser.topsites.contile.enabled': false,
    'identity.fxaccounts.enabled': false, 'toolkit.startup.max_resumed_crashes': -1, 'browser.tabs.warnOnClose': false,
    'dom.w3c_touch_events.enabled': 1, 'ui.popup.disable_autohide': false, 'browser.backup.enabled': false,
    'browser.backup.scheduled.enabled': false, 'dom.disable_beforeunload': true,
    // Whole microseconds, as Chromium's, for the benchmark's frames.
    'privacy.reduceTimerPrecision': false,
};

function recordBidiEvent(browser, method, params) {
    if (method !== 'log.entryAdded') return;
    const text = params.text ?? (params.args || []).map((a) => a.value ?? a.type).join(' ');
    if (params.type === 'javascript') browser.errors.push(`uncaught: ${text}`);
    else {
        browser.console.push(`${params.method || params.level}: ${text}`);
        if (params.level === 'error') browser.errors.push(`console.error: ${text}`);
    }
}

async function launchFirefox(browser, { width, height }) {
    if (!process.env.DISPLAY) throw new Error('Firefox needs an X server: DISPLAY is not set');
    browser.profile = fs.mkdtempSync(path.join(os.tmpdir(), 'rope-firefox-'));
    fs.writeFileSync(path.join(browser.profile, 'user.js'),
        Object.entries(kFirefoxPrefs).map(([k, v]) => `user_pref(${JSON.stringify(k)}, ${JSON.stringify(v)});\n`).join(''));
    const args = ['--remote-debugging-port=0', '--profile', browser.profile, '--no-remote', '--new-instance',
        '--width', String(width), '--height', String(height), 'about:blank'];
    const env = { ...process.env, MOZ_CRASHREPORTER_DISABLE: '1', HOME: browser.profile };
    const child = spawnOwned(kFirefox, args, { stdio: ['ignore', 'ignore', 'pipe'], env });
    browser.process = child;
    const address = await new Promise((resolve, reject) => {
        keepStderr(browser, child.stderr, (line) => {
            const found = line.match(/WebDriver BiDi listening on (ws:\/\/\S+)/);
            if (found) resolve(found[1]);
        });
        child.exited.then((how) => reject(new Error(`Firefox ended with ${how} before it listened: ${browser.stderr.slice(-5).join(' | ')}`)));
        setTimeout(() => reject(new Error(`Firefox did not listen for WebDriver BiDi in ${kWaitSeconds} s: ${browser.stderr.slice(-5).join(' | ')}`)),
            kWaitSeconds * 1000).unref();
    });
    const socket = await connectWebSocket(`${address}/session`, (text) => receive(browser, text), (why) => lose(browser, why));
    browser.socket = socket;
    browser.write = (text) => socket.send(text);
    child.exited.then((how) => lose(browser, `ended with ${how}`));
    browser.listeners.push((method, params) => recordBidiEvent(browser, method, params));
    await call(browser, 'session.new', { capabilities: { alwaysMatch: { acceptInsecureCerts: false } } });
    const { contexts } = await call(browser, 'browsingContext.getTree', {});
    browser.context = contexts[0].context;
    await call(browser, 'session.subscribe', { events: ['log.entryAdded'] });
}

// Starts a browser, 'chromium' or 'firefox', whose page's viewport is
// width x height CSS pixels.
export async function launchBrowser(name, { width = 1400, height = 1200 } = {}) {
    const browser = newRecord(name);
    try {
        if (name === 'chromium') await launchChromium(browser, { width, height });
        else if (name === 'firefox') await launchFirefox(browser, { width, height });
        else throw new Error(`no browser called ${name}`);
        await setViewport(browser, width, height);
    } catch (error) {
        await closeBrowser(browser);
        throw error;
    }
    return browser;
}

export async function closeBrowser(browser) {
    if (browser.process && !browser.gone) {
        const ask = browser.name === 'chromium' ? call(browser, 'Browser.close') : call(browser, 'browser.close');
        ask.catch(() => {});
        const timer = setTimeout(() => browser.process.kill('SIGKILL'), 10000);
        await browser.process.exited;
        clearTimeout(timer);
    } else if (browser.process) {
        browser.process.kill('SIGKILL');
        await browser.process.exited;
    }
    browser.socket?.close();
    if (browser.profile) fs.rmSync(browser.profile, { recursive: true, force: true, maxRetries: 3 });
}

// Loads url and resolves once the document has loaded.
export async function openPage(browser, url) {
    browser.errors.length = 0;
    if (browser.name === 'chromium') await toPage(browser, 'Page.navigate', { url });
    else await call(browser, 'browsingContext.navigate', { context: browser.context, url, wait: 'complete' });
    await waitFor(browser, `${url} to load`, 'document.readyState', (state) => state === 'complete');
}

// Runs a script in the page before any of its own, on every load.
export async function addStartScript(browser, source) {
    if (browser.name === 'chromium') await toPage(browser, 'Page.addScriptToEvaluateOnNewDocument', { source });
    else await call(browser, 'script.addPreloadScript', { functionDeclaration: `() => { ${source} }` });
}

// The value of a JavaScript expression in the page, awaited, through JSON.
export async function evaluate(browser, expression) {
    const wrapped = `(async () => JSON.stringify(await (${expression})))()`;
    let text;
    if (browser.name === 'chromium') {
        const { result, exceptionDetails } = await toPage(browser, 'Runtime.evaluate', { expression: wrapped, awaitPromise: true, returnByValue: true });
        if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description || exceptionDetails.text}`);
        text = result.value;
    } else {
        const answer = await call(browser, 'script.evaluate', { expression: wrapped, target: { context: browser.context }, awaitPromise: true, resultOwnership: 'none' });
        if (answer.type === 'exception') throw new Error(`${expression}: ${answer.exceptionDetails.text}`);
        text = answer.result.value;
    }
    return text === undefined ? undefined : JSON.parse(text);
}

// Polls probe(), async, until it gives [true, ...]; gives up after
// kWaitSeconds with what was waited for and the last that was seen.
export async function waitUntil(what, probe) {
    const deadline = Date.now() + kWaitSeconds * 1000;
    let saw;
    for (;;) {
        let done;
        [done, saw] = await probe();
        if (done) return saw;
        if (Date.now() > deadline) throw new Error(`waited ${kWaitSeconds} s for ${what}, saw ${describe(saw)}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

function describe(value) {
    const text = typeof value === 'string' ? value : JSON.stringify(value);
    return text === undefined ? 'undefined' : text.length > 400 ? `${text.slice(0, 400)}...` : text;
}

// Waits until test(the expression's value) holds; resolves to the value.
export function waitFor(browser, what, expression, test = (value) => value === true) {
    return waitUntil(what, async () => { const value = await evaluate(browser, expression); return [test(value), value]; });
}

const kButtons = { left: 0, middle: 1, right: 2 };
const kCdpButtons = { left: 1, right: 2, middle: 4 };

function cdpButtons(mask) { return Object.entries(kCdpButtons).filter(([, bit]) => mask & bit).map(([name]) => name); }

// Moves the mouse to viewport pixel (x, y), in CSS pixels, with whatever
// buttons are held.
export async function mouseMove(browser, x, y) {
    browser.pointer.x = x;
    browser.pointer.y = y;
    if (browser.name === 'chromium') {
        const held = cdpButtons(browser.pointer.buttons);
        await toPage(browser, 'Input.dispatchMouseEvent', { type: 'mouseMoved', x, y, button: held[0] || 'none', buttons: browser.pointer.buttons });
    } else {
        await pointerActions(browser, 'mouse', 'mouse', [{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' }]);
    }
}

// Presses or releases ('down', 'up') button 'left', 'middle' or 'right' where the mouse is.
export async function mouseButton(browser, button, how) {
    const bit = kCdpButtons[button];
    browser.pointer.buttons = how === 'down' ? browser.pointer.buttons | bit : browser.pointer.buttons & ~bit;
    if (browser.name === 'chromium') {
        await toPage(browser, 'Input.dispatchMouseEvent', {
            type: how === 'down' ? 'mousePressed' : 'mouseReleased', x: browser.pointer.x, y: browser.pointer.y,
            button, buttons: browser.pointer.buttons, clickCount: 1,
        });
    } else {
        await pointerActions(browser, 'mouse', 'mouse', [{ type: how === 'down' ? 'pointerDown' : 'pointerUp', button: kButtons[button] }]);
    }
}

function pointerActions(browser, id, pointerType, actions) {
    return call(browser, 'input.performActions', { context: browser.context, actions: [{ type: 'pointer', id, parameters: { pointerType }, actions }] });
}

// The keys by the names that the cases use, as DOM key, code and keyCode,
// and WebDriver's value.
const kSpecialKeys = {
    Escape: ['Escape', 'Escape', 27, '\uE00C'], ArrowLeft: ['ArrowLeft', 'ArrowLeft', 37, '\uE012'],
    ArrowUp: ['ArrowUp', 'ArrowUp', 38, '\uE013'], ArrowRight: ['ArrowRight', 'ArrowRight', 39, '\uE014'],
    ArrowDown: ['ArrowDown', 'ArrowDown', 40, '\uE015'], Enter: ['Enter', 'Enter', 13, '\uE007'],
};
const kShift = '\uE008';

// Presses and releases a key: a letter or digit, upper case with Shift
// held, or one of kSpecialKeys.
export async function pressKey(browser, name) {
    const special = kSpecialKeys[name];
    const upper = !special && name !== name.toLowerCase();
    if (browser.name === 'chromium') {
        const [key, code, keyCode] = special || [name, /[0-9]/.test(name) ? `Digit${name}` : `Key${name.toUpperCase()}`, name.toUpperCase().charCodeAt(0)];
        const common = { key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode, modifiers: upper ? 8 : 0 };
        if (upper) await toPage(browser, 'Input.dispatchKeyEvent', { type: 'rawKeyDown', key: 'Shift', code: 'ShiftLeft', windowsVirtualKeyCode: 16, modifiers: 8 });
        await toPage(browser, 'Input.dispatchKeyEvent', { type: special ? 'rawKeyDown' : 'keyDown', ...common, ...(special && keyCode !== 13 ? {} : { text: special ? '\r' : name }) });
        await toPage(browser, 'Input.dispatchKeyEvent', { type: 'keyUp', ...common });
        if (upper) await toPage(browser, 'Input.dispatchKeyEvent', { type: 'keyUp', key: 'Shift', code: 'ShiftLeft', windowsVirtualKeyCode: 16, modifiers: 0 });
    } else {
        const value = special ? special[3] : name;
        const actions = [{ type: 'keyDown', value }, { type: 'keyUp', value }];
        if (upper) actions.unshift({ type: 'keyDown', value: kShift }), actions.push({ type: 'keyUp', value: kShift });
        await call(browser, 'input.performActions', { context: browser.context, actions: [{ type: 'key', id: 'keyboard', actions }] });
    }
}

// Touches: how is 'start', 'move' or 'end', and fingers a list of
// { id, x, y }, the fingers that change, in viewport CSS pixels. The
// fingers held are kept, so that a move of one carries the others too.
export async function touch(browser, how, fingers) {
    browser.touches ||= new Map();
    for (const finger of fingers) browser.touches.set(finger.id, finger);
    if (browser.name === 'chromium') {
        if (how === 'end') for (const { id } of fingers) browser.touches.delete(id);
        const type = { start: 'touchStart', move: 'touchMove', end: 'touchEnd' }[how];
        const touchPoints = [...browser.touches.values()].map(({ id, x, y }) => ({ id, x, y, radiusX: 1, radiusY: 1, force: 1 }));
        await toPage(browser, 'Input.dispatchTouchEvent', { type, touchPoints });
    } else {
        const sources = fingers.map(({ id, x, y }) => ({
            type: 'pointer', id: `finger${id}`, parameters: { pointerType: 'touch' },
            actions: how === 'start' ? [{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' }, { type: 'pointerDown', button: 0 }]
                : how === 'move' ? [{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' }]
                : [{ type: 'pointerUp', button: 0 }],
        }));
        // Every source has as many ticks: the shorter ones wait.
        const ticks = Math.max(...sources.map((s) => s.actions.length));
        for (const source of sources) while (source.actions.length < ticks) source.actions.push({ type: 'pause', duration: 0 });
        await call(browser, 'input.performActions', { context: browser.context, actions: sources });
        if (how === 'end') for (const { id } of fingers) browser.touches.delete(id);
    }
}

// The viewport's picture, or the part clip { x, y, width, height } of it in
// CSS pixels, as { width, height, rgba } in device pixels.
export async function screenshot(browser, clip) {
    let data;
    if (browser.name === 'chromium') {
        ({ data } = await toPage(browser, 'Page.captureScreenshot', { format: 'png', fromSurface: true, ...(clip ? { clip: { ...clip, scale: 1 } } : {}) }));
    } else {
        ({ data } = await call(browser, 'browsingContext.captureScreenshot', { context: browser.context, origin: 'viewport', ...(clip ? { clip: { type: 'box', ...clip } } : {}) }));
    }
    return decodePng(Buffer.from(data, 'base64'));
}

// Gives the page a viewport of width x height CSS pixels, with ratio device pixels to each.
export async function setViewport(browser, width, height, ratio = 1) {
    browser.viewport = { width, height, ratio };
    if (browser.name === 'chromium') {
        await toPage(browser, 'Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: ratio, mobile: false });
    } else {
        await call(browser, 'browsingContext.setViewport', { context: browser.context, viewport: { width, height }, devicePixelRatio: ratio });
    }
}

// The browser's own last words, for a failure's report: what the page
// wrote on its console, and the last of what the browser wrote on stderr,
// but its complaints of the missing system bus, which a namespace of the
// run's own has none of.
export function browserLog(browser) {
    const stderr = browser.stderr.filter((line) => !/dbus|D-Bus|DBus/.test(line)).slice(-10);
    return [...browser.console.slice(-10).map((line) => `console ${line}`), ...stderr.map((line) => `stderr ${line}`)].join('\n');
}

// Lets go of every button, key and finger that the last case may have left
// held, so that the next starts with none.
export async function releaseInput(browser) {
    if (browser.gone) return;
    if (browser.name === 'chromium') {
        for (const button of cdpButtons(browser.pointer.buttons)) await mouseButton(browser, button, 'up');
        if (browser.touches?.size) await toPage(browser, 'Input.dispatchTouchEvent', { type: 'touchCancel', touchPoints: [] });
    } else {
        await call(browser, 'input.releaseActions', { context: browser.context });
    }
    browser.pointer.buttons = 0;
    browser.touches?.clear();
}
