// Runs the browser cases: each case of tests/web/e2e.mjs in each browser,
// named web.BROWSER.CASE, against the page folder served on the loopback.
// A failure prints what was expected and what was seen, and leaves the
// case's last picture beside the log, as OUT/web.BROWSER.CASE.png (and,
// for a picture compared with a reference, its difference picture too).
// The cases whose faults are Emscripten's run again with the mend off, as
// CASE.unmended, and pass only where they fail there.
// Usage: node tests/web/run.mjs PAGE-FOLDER OUT [BROWSER...] [--cases REGEX]
// Ends with "== web end-to-end cases: PASS (N)" or "... FAIL (M of N: NAMES)",
// its status 0 or 1.
import fs from 'node:fs';
import path from 'node:path';
import { addStartScript, browserLog, closeBrowser, launchBrowser, releaseInput } from './driver.mjs';
import { kCases, kMendCases, kStartScript, kViewport, lastDifference, lastPicture } from './e2e.mjs';
import { encodePng } from './png.mjs';
import { serveFolder } from './server.mjs';

const args = process.argv.slice(2);
const only = args.includes('--cases') ? new RegExp(args.splice(args.indexOf('--cases'), 2)[1]) : /./;
const [folder, out, ...named] = args;
const browsers = named.length ? named : ['chromium', 'firefox'];
if (!folder || !fs.existsSync(path.join(folder, 'index.html'))) {
    console.error(`usage: run.mjs PAGE-FOLDER OUT [BROWSER...] [--cases REGEX]: no index.html in ${folder}`);
    process.exit(2);
}
fs.mkdirSync(out, { recursive: true });

// The runs: [name, case, faults, whether it must fail].
const runs = [];
for (const [name, run] of Object.entries(kCases)) {
    runs.push([name, run, [], false]);
    if (kMendCases[name]) runs.push([`${name}.unmended`, run, kMendCases[name], true]);
}

function keepPictures(name) {
    for (const [suffix, picture] of [['', lastPicture()], ['.difference', lastDifference()]]) {
        if (!picture) continue;
        const file = path.join(out, `${name}${suffix}.png`);
        fs.writeFileSync(file, encodePng(picture));
        console.log(`  picture: ${file}`);
    }
}

async function runAll() {
    const server = await serveFolder(path.resolve(folder));
    const failed = [];
    let count = 0;
    for (const browserName of browsers) {
        let browser = null;
        for (const [name, run, faults, mustFail] of runs) {
            const full = `web.${browserName}.${name}`;
            if (!only.test(full) && !only.test(name)) continue;
            count++;
            const started = Date.now();
            let outcome, error = null;
            try {
                if (!browser || browser.gone) {
                    if (browser) await closeBrowser(browser);
                    browser = await launchBrowser(browserName, kViewport);
                    await addStartScript(browser, kStartScript);
                }
                await releaseInput(browser);
                outcome = await run(browser, server.url, { faults, folder, served: server.served });
            } catch (caught) {
                error = caught;
            }
            const seconds = ((Date.now() - started) / 1000).toFixed(1);
            if (mustFail && error) {
                console.log(`PASS ${full} (${seconds} s): without the mend it failed, as it must: ${error.message}`);
                if (process.env.ROPE_WEB_KEEP) keepPictures(full);
            } else if (mustFail) {
                failed.push(full);
                console.log(`FAIL ${full} (${seconds} s): without the mend it passed, so it does not prove the mend: ${outcome}`);
            } else if (error) {
                failed.push(full);
                console.log(`FAIL ${full} (${seconds} s): ${error.message}`);
                keepPictures(full);
                if (browser) console.log(browserLog(browser).split('\n').slice(-15).map((line) => `  ${line}`).join('\n'));
            } else {
                console.log(`PASS ${full} (${seconds} s): ${outcome}`);
            }
        }
        if (browser) await closeBrowser(browser);
    }
    await server.close();
    console.log(failed.length ? `== web end-to-end cases: FAIL (${failed.length} of ${count}: ${failed.join(' ')})` : `== web end-to-end cases: PASS (${count})`);
    return failed.length ? 1 : 0;
}

runAll().then((status) => process.exit(status), (error) => { console.log(`== web end-to-end cases: FAIL (${error.stack})`); process.exit(1); });
