// The report page's times in headless Chromium (see report_page.sh):
//   node bench/report_page.mjs REPORT.html
// Prints the first contentful paint and when the first rows were drawn, then
// for a sort by every column (twice) and a filter typed a letter at a time,
// the longest task the page ran (the Long Tasks API counts those over 50 ms).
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
await page.goto(pathToFileURL(path.resolve(process.argv[2])).href);
await page.waitForSelector('#images tbody tr[data-path]');
const load = await page.evaluate(() => ({
  paint: performance.getEntriesByName('first-contentful-paint')[0]?.startTime,
  rows: performance.now(),
  longest: window.longest,
}));
console.log(`first contentful paint ${load.paint.toFixed(0)} ms, rows drawn by ${load.rows.toFixed(0)} ms, ` +
  `longest task while loading ${load.longest.toFixed(0)} ms`);
const longestOf = async (action) => {
  await page.evaluate(() => { window.longest = 0; });
  await action();
  await page.waitForTimeout(300);
  return page.evaluate(() => window.longest);
};
for (const column of ['path', 'verdict', 'detail', 'size', 'geometry', 'tracks']) {
  const first = await longestOf(() => page.click(`th.col-${column}`));
  const second = await longestOf(() => page.click(`th.col-${column}`));
  console.log(`sort by ${column}: longest task ${first.toFixed(0)} ms, the other way ${second.toFixed(0)} ms` +
    ' (0: none over 50 ms)');
}
const typed = await longestOf(() => page.type('#filter', 'image-1', { delay: 20 }));
console.log(`filter typed: longest task ${typed.toFixed(0)} ms; ${await page.textContent('#shown')}`);
await browser.close();
