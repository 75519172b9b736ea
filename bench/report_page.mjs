// The report page's times in headless Chromium (see report_page.sh):
//   node bench/report_page.mjs REPORT.html
// Prints the first contentful paint, when every image was read and the
// first rows drawn, the longest task until then and the heap it took, then
// for a sort by every column (twice), a filter typed a letter at a time and
// a filter by verdict (and with a profile, by a broken rule), the longest task the page ran (the Long Tasks API
// counts those over 50 ms).
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const require = createRequire(path.resolve(process.env.NODE_PATH || '.', 'x.js'));
const { chromium } = require('playwright-core');
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
await page.addInitScript(() => {
  window.longest = 0;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.longest = Math.max(window.longest, entry.duration);
  }).observe({ type: 'longtask', buffered: true });
});
await page.goto(pathToFileURL(path.resolve(process.argv[2])).href, { timeout: 120000 });
await page.waitForSelector('body[data-ready] #images tbody tr[data-path]', { timeout: 120000 });
const load = await page.evaluate(() => ({
  paint: performance.getEntriesByName('first-contentful-paint')[0]?.startTime,
  rows: performance.now(),
  longest: window.longest,
  heap: performance.memory ? performance.memory.usedJSHeapSize : 0,
}));
console.log(`first contentful paint ${load.paint.toFixed(0)} ms, every image read and rows drawn by ` +
  `${load.rows.toFixed(0)} ms, longest task while loading ${load.longest.toFixed(0)} ms, ` +
  `heap ${(load.heap / 1e6).toFixed(0)} MB`);
const longestOf = async (action) => {
  await page.evaluate(() => { window.longest = 0; });
  await action();
  await page.waitForTimeout(300);
  return page.evaluate(() => window.longest);
};
const profiled = (await page.$('#rule-filter')) !== null;
for (const column of ['path', 'verdict', ...(profiled ? ['profile'] : []), 'detail', 'size', 'geometry', 'tracks']) {
  const first = await longestOf(() => page.click(`th.col-${column}`));
  const second = await longestOf(() => page.click(`th.col-${column}`));
  console.log(`sort by ${column}: longest task ${first.toFixed(0)} ms, the other way ${second.toFixed(0)} ms` +
    ' (0: none over 50 ms)');
}
const typed = await longestOf(() => page.type('#filter', 'image-0001', { delay: 20 }));
console.log(`filter typed: longest task ${typed.toFixed(0)} ms; ${await page.textContent('#shown')}`);
const cleared = await longestOf(() => page.fill('#filter', ''));
const byVerdict = await longestOf(() => page.selectOption('#verdict-filter', 'problems'));
console.log(`filter cleared: longest task ${cleared.toFixed(0)} ms; by verdict: ${byVerdict.toFixed(0)} ms; ` +
  `${await page.textContent('#shown')}`);
if (profiled) {
  await page.selectOption('#verdict-filter', '');
  const rule = await page.$eval('#rule-filter option:nth-child(2)', (option) => option.value);
  const byRule = await longestOf(() => page.selectOption('#rule-filter', rule));
  console.log(`filter by the broken rule ${rule}: longest task ${byRule.toFixed(0)} ms; ${await page.textContent('#shown')}`);
}
await browser.close();
