// The HTML report opened in headless Chromium, as a person would use it:
//   node tests/browser/report_page.mjs DISKLENS VQDGEN [SCREENSHOT.png]
// A generated collection with hostile names and a copy is checked with
// --digest --json, and the page of that report must show the report's
// counts, find every image whose path matches the filter, sort by its
// columns, show a row's problems and notes with their tracks, keep hostile
// names as text, fit a window 700 pixels wide, ask for nothing outside the
// file and log no error. A page joined from two halves of the report shows
// the same counts. A check against an earlier one shows each image's change
// in a column, filters by change and lists the images gone. With
// SCREENSHOT, the page is photographed for the README.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

// Without Chromium or the pinned playwright-core (npm ci in tests/browser), skipped as ctest counts it.
const chromiumPath = '/usr/bin/chromium';
const playwright = await import('playwright-core').catch(() => null);
if (!playwright || !fs.existsSync(chromiumPath)) {
  console.log('skipped: needs ' + chromiumPath + ' and playwright-core (npm ci in tests/browser)');
  process.exit(77);
}
const { chromium } = playwright;

const [disklens, vqdgen, screenshot] = process.argv.slice(2).map((file) => path.resolve(file));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'disklens-browser-'));
// The browser closed before its profile, which lies in the work folder, is removed.
let browser = null;
after(async () => {
  if (browser) await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
});

const disks = path.join(work, 'disks');
execFileSync(vqdgen, ['collection', disks, '60']);
const hostile = '<img src=x onerror=alert(1)>.vqd';
const quoted = '"><svg onload=alert(2)>.vqd';
fs.copyFileSync(path.join(disks, 'image-00001.vqd'), path.join(disks, hostile));
fs.copyFileSync(path.join(disks, 'image-00002.vqd'), path.join(disks, quoted));
fs.copyFileSync(path.join(disks, 'image-00002.vqd'), path.join(disks, 'copy-of-00002.vqd'));
const notUtf8 = Buffer.concat([Buffer.from('disks/bad-'), Buffer.from([0xff, 0xfe]), Buffer.from('.vqd')]);
fs.copyFileSync(path.join(disks, 'image-00003.vqd'), Buffer.concat([Buffer.from(work + '/'), notUtf8]));

function check(...paths) {
  const run = spawnSync(disklens, ['--check', '--digest', '--json', ...paths], { cwd: work, maxBuffer: 1 << 28 });
  assert.equal(run.status, 4, run.stderr.toString()); // the collection holds files that are not images
  return run.stdout.toString();
}
const jsonl = path.join(work, 'check.jsonl');
fs.writeFileSync(jsonl, check('disks'));
const objects = fs.readFileSync(jsonl, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
const verdicts = objects.filter((object) => object.type === 'verdict');
const summary = objects.at(-1);

function report(name, ...inputs) {
  const page = path.join(work, name);
  execFileSync(disklens, ['--report', page, ...inputs]);
  return pathToFileURL(page).href;
}
const pageUrl = report('report.html', jsonl);

// Chromium as Debian ships it, with nothing of its own to fetch; playwright
// passes --no-sandbox itself, which a root user needs.
const userData = fs.mkdtempSync(path.join(work, 'profile-'));
browser = await chromium.launchPersistentContext(userData, {
  executablePath: chromiumPath,
  headless: true,
  viewport: { width: 1280, height: 900 },
  args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});

// A page with every request, console error and dialog it made.
async function open(url, viewport) {
  const page = await browser.newPage();
  const seen = { requests: [], errors: [], dialogs: [] };
  page.on('request', (request) => seen.requests.push(request.url()));
  page.on('console', (message) => { if (message.type() === 'error') seen.errors.push(message.text()); });
  page.on('pageerror', (error) => seen.errors.push(error.message));
  page.on('dialog', (dialog) => { seen.dialogs.push(dialog.message()); dialog.dismiss(); });
  if (viewport) await page.setViewportSize(viewport);
  await page.goto(url);
  await page.waitForSelector('#images tbody tr[data-path]');
  return { page, seen };
}

async function shownRows(page) {
  return page.$$eval('#images tbody tr[data-path]', (rows) => rows.map((row) => ({
    path: row.dataset.path, verdict: row.dataset.verdict, cells: [...row.cells].map((cell) => cell.textContent),
  })));
}

async function filterBy(page, text) {
  await page.fill('#filter', text);
  await page.waitForFunction((wanted) => document.getElementById('filter').value === wanted, text);
}

const { page, seen } = await open(pageUrl);

test('the counts are the report\'s', async () => {
  for (const verdict of ['ok', 'notes', 'damaged', 'unreadable']) {
    const shown = await page.textContent(`[data-count="${verdict}"]`);
    assert.equal(Number(shown), summary[verdict], verdict);
    assert.equal(Number(shown), verdicts.filter((object) => object.verdict === verdict).length, verdict);
  }
  assert.match(await page.textContent('#shown'), new RegExp(`^${verdicts.length} of ${verdicts.length} images`));
});

test('the filter finds every image whose path matches, among all of them', async () => {
  for (const needle of ['image-0001', 'MORE/', '.VQD', 'no such path']) {
    await filterBy(page, needle);
    const wanted = verdicts.map((object) => object.path).filter((name) => name.toLowerCase().includes(needle.toLowerCase()));
    const rows = await shownRows(page);
    // Fewer than a screenful are all drawn; the count says how many there are in all.
    assert.match(await page.textContent('#shown'), new RegExp(`^${wanted.length} of `), needle);
    if (wanted.length <= 20) assert.deepEqual(rows.map((row) => row.path).sort(), wanted.sort(), needle);
    else for (const row of rows) assert.ok(row.path.toLowerCase().includes(needle.toLowerCase()), row.path);
  }
  await filterBy(page, '');
  await page.selectOption('#verdict-filter', 'damaged');
  const damaged = verdicts.filter((object) => object.verdict === 'damaged');
  assert.deepEqual((await shownRows(page)).map((row) => row.path).sort(), damaged.map((object) => object.path).sort());
  await page.selectOption('#verdict-filter', '');
});

test('a click on a header sorts by its column, a second click the other way', async () => {
  const byPath = [...verdicts].map((object) => object.path.toLowerCase()).sort();
  await page.click('th.col-path');
  assert.deepEqual((await shownRows(page)).slice(0, 10).map((row) => row.path.toLowerCase()), byPath.slice(0, 10));
  await page.click('th.col-path');
  assert.deepEqual((await shownRows(page)).slice(0, 10).map((row) => row.path.toLowerCase()),
    byPath.reverse().slice(0, 10));
  assert.equal(await page.getAttribute('th.col-path', 'aria-sort'), 'descending');
  const sizes = async () => (await shownRows(page)).map((row) => Number(row.cells[3].replaceAll(',', '') || -1));
  await page.click('th.col-size');
  const rising = await sizes();
  assert.deepEqual(rising, [...rising].sort((a, b) => a - b));
  await page.click('th.col-size');
  const falling = await sizes();
  assert.deepEqual(falling, [...falling].sort((a, b) => b - a));
  assert.equal(falling[0], Math.max(...verdicts.map((object) => object.size ?? -1)));
});

test('a row\'s details show every problem and note with its tracks', async () => {
  const image = verdicts.find((object) => object.damage.some((finding) => finding.tracks.length > 1) &&
    object.problems.length > 0);
  assert.ok(image, 'a damaged image with a rule broken on tracks and a problem');
  await filterBy(page, path.basename(image.path));
  await page.click(`#images tbody tr[data-path="${image.path}"]`);
  const details = await page.textContent('#details');
  for (const finding of [...image.damage, ...image.notes]) assert.ok(details.includes(finding.message), finding.message);
  for (const problem of image.problems) assert.ok(details.includes(problem.message), problem.message);
  const first = image.damage.find((finding) => finding.tracks.length > 1).tracks[0];
  assert.ok(details.includes(`${String(first.cyl).padStart(2, '0')}.${first.head}`), 'the tracks named');
  assert.ok(details.includes(image.content_digest));
  assert.equal(await page.isVisible('#details'), true);
  // The strip draws the tracks' states of --check's track_states.
  const label = await page.getAttribute(`#images tbody tr[data-path="${image.path}"] canvas`, 'aria-label');
  const states = image.track_states.states;
  const intact = [...states].filter((symbol) => symbol === '#').length;
  assert.ok(label.includes(`${intact} intact`), label);
});

test('hostile names show as text and run nothing; a name that is not UTF-8 keeps its bytes', async () => {
  for (const name of [hostile, quoted]) {
    await filterBy(page, name);
    const rows = await shownRows(page);
    assert.equal(rows.length, 1, name);
    assert.equal(path.basename(rows[0].path), name);
    assert.equal(path.basename(rows[0].cells[0]), name);
  }
  assert.equal(await page.$$eval('body img, body svg', (found) => found.length), 0);
  await filterBy(page, 'bad-');
  const [row] = await shownRows(page);
  assert.ok(row.path.endsWith('bad-\ufffd\ufffd.vqd'), row.path);
  await page.click('#images tbody tr[data-path]');
  assert.ok((await page.textContent('#details')).includes(notUtf8.toString('hex')));
  const groups = await page.textContent('#groups');
  assert.ok(groups.includes('disks/copy-of-00002.vqd') && groups.includes(quoted), 'the copies grouped');
  assert.deepEqual(seen.dialogs, []);
});

test('nothing but the file is asked for, and nothing is logged as an error', () => {
  assert.deepEqual([...new Set(seen.requests)], [pageUrl]);
  assert.deepEqual(seen.errors, []);
});

test('in a window 700 pixels wide the counts, the paths and the verdicts show without scrolling sideways', async () => {
  const narrow = await open(pageUrl, { width: 700, height: 800 });
  const inside = async (selector) => {
    const box = await narrow.page.locator(selector).first().boundingBox();
    return box !== null && box.x >= 0 && box.x + box.width <= 700;
  };
  for (const selector of ['[data-count="ok"]', '[data-count="unreadable"]', 'th.col-path', 'th.col-verdict',
    '#images tbody tr[data-path] td.col-verdict']) {
    assert.ok(await inside(selector), selector);
  }
  assert.ok(await narrow.page.evaluate(() => document.documentElement.scrollWidth <= 700));
  assert.deepEqual(narrow.seen.errors, []);
  await narrow.page.close();
});

test('a page joined from two halves of the report shows the counts of the whole', async () => {
  const lines = fs.readFileSync(jsonl, 'utf8').split(/(?<=\n)/);
  const half = Math.floor(lines.length / 2);
  fs.writeFileSync(path.join(work, 'first.jsonl'), lines.slice(0, half).join(''));
  fs.writeFileSync(path.join(work, 'second.jsonl'), lines.slice(half).join(''));
  const joined = await open(report('joined.html', path.join(work, 'first.jsonl'), path.join(work, 'second.jsonl')));
  for (const verdict of ['ok', 'notes', 'damaged', 'unreadable'])
    assert.equal(Number(await joined.page.textContent(`[data-count="${verdict}"]`)), summary[verdict], verdict);
  assert.match(await joined.page.textContent('#shown'), new RegExp(`^${verdicts.length} of ${verdicts.length} images`));
  assert.deepEqual(joined.seen.errors, []);
  await joined.page.close();
});

test('a check against an earlier one: a change column, a filter by change and the images gone', async () => {
  assert.equal(await page.$$eval('th.col-change, #change-filter', (found) => found.length), 0, 'none without one');
  const later = path.join(work, 'later');
  fs.mkdirSync(later);
  // Five OK images of five files, none a copy of another.
  const files = new Map(verdicts.filter((object) => object.verdict === 'ok').map((object) => [object.sha256, object.path]));
  const intact = [...files.values()].filter((name) => /^disks\/image-\d+\.vqd$/.test(name)).slice(0, 5);
  const [gone, renamed, padded, kept, added] = intact.map((name) => path.basename(name));
  for (const name of [gone, renamed, padded, kept]) fs.copyFileSync(path.join(work, 'disks', name), path.join(later, name));
  const earlier = path.join(work, 'earlier.jsonl');
  fs.writeFileSync(earlier, execFileSync(disklens, ['--check', '--digest', '--json', 'later'], { cwd: work }));
  fs.rmSync(path.join(later, gone));
  fs.renameSync(path.join(later, renamed), path.join(later, 'renamed.vqd'));
  fs.appendFileSync(path.join(later, padded), Buffer.alloc(4096));
  fs.copyFileSync(path.join(work, 'disks', added), path.join(later, added));
  const run = spawnSync(disklens, ['--check', '--json', '--against', 'earlier.jsonl', '--html', 'later.html', 'later'],
    { cwd: work });
  assert.equal(run.status, 5, run.stderr.toString());
  const objects = run.stdout.toString().trim().split('\n').map((line) => JSON.parse(line));
  const words = { unchanged: '', new: 'new', moved: 'moved from ', content_changed: 'content changed',
    container_changed: 'container changed' };
  const expected = new Map(objects.filter((object) => object.type === 'verdict').map((object) => {
    const change = words[object.change] + (object.moved_from || '');
    const before = object.verdict_before ? 'was ' + object.verdict_before.toUpperCase() : '';
    return [object.path, [change, before].filter((part) => part).join('; ')];
  }));
  assert.deepEqual([...expected.values()].sort(),
    ['', 'container changed; was OK', 'moved from later/' + renamed, 'new'].sort());

  const against = await open(pathToFileURL(path.join(work, 'later.html')).href);
  const changeColumn = await against.page.$$eval('#images thead th', (headers) =>
    headers.findIndex((header) => header.classList.contains('col-change')));
  assert.ok(changeColumn > 0, 'a change column');
  const rows = await shownRows(against.page);
  assert.deepEqual(new Map(rows.map((row) => [row.path, row.cells[changeColumn]])), expected);
  for (const [wanted, paths] of [['moved', ['later/renamed.vqd']], ['new', ['later/' + added]],
    ['changed', ['later/renamed.vqd', 'later/' + added, 'later/' + padded]], ['unchanged', ['later/' + kept]]]) {
    await against.page.selectOption('#change-filter', wanted);
    assert.deepEqual((await shownRows(against.page)).map((row) => row.path).sort(), paths.sort(), wanted);
  }
  await against.page.selectOption('#change-filter', '');
  assert.equal(Number(await against.page.textContent('[data-change-count="gone"]')), 1);
  assert.equal(Number(await against.page.textContent('[data-change-count="unchanged"]')), 1);
  assert.ok((await against.page.textContent('#gone')).includes('later/' + gone));
  await against.page.click('#images tbody tr[data-path="later/renamed.vqd"]');
  assert.ok((await against.page.textContent('#details')).includes('moved from later/' + renamed));
  assert.deepEqual(against.seen.errors, []);
  await against.page.close();
});

if (screenshot) {
  test('a picture of the page for the README', async () => {
    const shot = await open(pageUrl, { width: 1100, height: 760 });
    await shot.page.selectOption('#verdict-filter', 'problems');
    await shot.page.click('#images tbody tr[data-verdict="damaged"]');
    await shot.page.screenshot({ path: screenshot, fullPage: false });
    await shot.page.close();
  });
}
