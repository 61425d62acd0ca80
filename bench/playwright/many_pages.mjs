// N pages of one Chromium, driven by Playwright, each told to go to the address
// at once; prints "<ms until every load event> <MiB per page>", the memory being
// the proportional set size of the browser's process tree over what it was
// before the pages were made. Exits 3, saying why, when it cannot run here.
//   node many_pages.mjs <N> <url>
import { createRequire } from 'node:module';
import { readFileSync, readdirSync } from 'node:fs';
import { homedir } from 'node:os';
import { join } from 'node:path';

const cache = process.env.XDG_CACHE_HOME || join(homedir(), '.cache');
const dir = process.env.NAVORIN_PLAYWRIGHT_DIR || join(cache, 'navorin-bench-playwright');
const executablePath = process.env.NAVORIN_CHROMIUM || '/usr/bin/chromium';

let chromium;
try {
  ({ chromium } = createRequire(join(dir, 'package.json'))('playwright-core'));
} catch {
  console.error(`many_pages: no playwright-core in ${dir}; bench/playwright/setup.sh puts it there`);
  process.exit(3);
}

const [n, url] = [Number(process.argv[2]), process.argv[3]];
if (!(n > 0) || !url) {
  console.error('usage: node many_pages.mjs <N> <url>');
  process.exit(2);
}

const tree = (pid) => {
  const all = [pid];
  for (let i = 0; i < all.length; i++) {
    let tasks = [];
    try { tasks = readdirSync(`/proc/${all[i]}/task`); } catch { continue; }
    for (const t of tasks) {
      try {
        const kids = readFileSync(`/proc/${all[i]}/task/${t}/children`, 'utf8').trim();
        if (kids) all.push(...kids.split(/\s+/).map(Number));
      } catch { /* it ended */ }
    }
  }
  return all;
};
// Chromium's processes: node's descendants, node itself not counted.
const pss = () => tree(process.pid).slice(1).reduce((sum, p) => {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'));
    return sum + (m ? Number(m[1]) * 1024 : 0);
  } catch { return sum; }
}, 0);

let browser;
try {
  const args = ['--disable-gpu'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await chromium.launch({ executablePath, args });
} catch (e) {
  console.error(`many_pages: Chromium did not start (${executablePath}): ${e.message.split('\n')[0]}`);
  process.exit(3);
}
// Warmed as the controls' engine is: one page loaded and closed first.
const warm = await browser.newPage();
await warm.goto(url, { waitUntil: 'load' });
await warm.close();
const before = pss();
// Each page in a context of its own, as each control has a profile of its own.
const pages = [];
for (let i = 0; i < n; i++) pages.push(await (await browser.newContext()).newPage());
const start = process.hrtime.bigint();
await Promise.all(pages.map((p) => p.goto(url, { waitUntil: 'load', timeout: 120000 })));
const ms = Number(process.hrtime.bigint() - start) / 1e6;
await new Promise((r) => setTimeout(r, 500));
const mib = (pss() - before) / (1024 * 1024) / n;
console.log(`${ms.toFixed(1)} ${mib.toFixed(1)}`);
await browser.close();
