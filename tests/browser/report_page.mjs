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
import { writeSyntheticCheck, specialNames } from './synthetic_check.mjs';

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
// Names that read as other names where their controls are not shown.
const reversed = '\u202egpj.vqd';
const zeroWidth = 'zero\u200bwidth.vqd';
fs.copyFileSync(path.join(disks, 'image-00005.vqd'), path.join(disks, reversed));
fs.copyFileSync(path.join(disks, 'image-00005.vqd'), path.join(disks, zeroWidth));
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
  await page.waitForSelector('body[data-ready] #images tbody tr[data-path]', { timeout: 60000 });
  return { page, seen };
}

// A name as the page shows it: its format and bidirectional controls as marks.
const marked = (name) => name.replace(/[\u200b-\u200f\u202a-\u202e\u2066-\u2069\ufeff]/g,
  (control) => '\u2039U+' + control.charCodeAt(0).toString(16).toUpperCase().padStart(4, '0') + '\u203A');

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
  const byPath = [...verdicts].map((object) => marked(object.path).toLowerCase()).sort();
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
  assert.ok(await page.isVisible('#details'));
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
  await page.keyboard.press('Escape');
  // The groups are a count until opened, and each group its count until it is.
  assert.equal(await page.isVisible('#group-list ol'), false);
  await page.click('#group-list > summary');
  await page.waitForSelector('#group-list ol > li > details'); // drawn once the toggle is told
  assert.equal(await page.$$eval('#group-list ol > li ul', (lists) => lists.length), 0);
  const groupCount = await page.locator('#group-list ol > li > details').count();
  for (const group of await page.locator('#group-list ol > li > details').all()) await group.locator('summary').click();
  await page.waitForFunction((wanted) => document.querySelectorAll('#group-list ol > li ul').length === wanted, groupCount);
  const groups = await page.textContent('#groups');
  assert.ok(groups.includes('disks/copy-of-00002.vqd') && groups.includes(quoted), 'the copies grouped');
  assert.deepEqual(seen.dialogs, []);
});

test('problems first; the folder, the verdicts and the status said in words', async () => {
  const { page } = await open(pageUrl);
  const severity = { unreadable: 0, damaged: 1, notes: 2, ok: 3 };
  const problems = verdicts.filter((object) => object.verdict === 'unreadable' || object.verdict === 'damaged').length;
  assert.ok(problems > 0);
  const rows = (await shownRows(page)).slice(0, Math.min(problems, 20));
  for (const row of rows) assert.ok(row.verdict === 'unreadable' || row.verdict === 'damaged', row.path);
  const ranks = rows.map((row) => severity[row.verdict]);
  assert.deepEqual(ranks, [...ranks].sort((a, b) => a - b));
  assert.equal(await page.getAttribute('th.col-verdict', 'aria-sort'), 'descending');
  assert.match(await page.textContent('#folder'), /Images in disks\//);
  const meanings = await page.textContent('#meanings');
  for (const word of ['OK', 'NOTES', 'DAMAGED', 'UNREADABLE', 'nothing lost']) assert.ok(meanings.includes(word), word);
  assert.match(await page.textContent('header .facts'), /status 4 \(an image is UNREADABLE\)/);
  await page.close();
});

test('the keyboard reaches every row: Tab and PageDown pass the first screen, and the focus survives redraws',
  async () => {
    const keys = await open(pageUrl, { width: 1000, height: 500 });
    const focused = () => keys.page.evaluate(() => {
      const row = document.activeElement.closest('tr');
      return row ? { at: Number(row.dataset.at), path: row.dataset.path } : null;
    });
    await keys.page.focus('#images tbody tr[data-path]');
    for (let tab = 0; tab < 30; ++tab) await keys.page.keyboard.press('Tab');
    assert.equal((await focused()).at, 30);
    await keys.page.keyboard.press('PageDown');
    const paged = (await focused()).at;
    assert.ok(paged > 35, String(paged));
    await keys.page.keyboard.press('End');
    assert.equal((await focused()).at, verdicts.length - 1);
    await keys.page.keyboard.press('Shift+Tab');
    assert.equal((await focused()).at, verdicts.length - 2);
    await keys.page.keyboard.press('Enter');
    assert.ok(await keys.page.isVisible('#details'));
    await keys.page.keyboard.press('Escape');
    assert.equal(await keys.page.isVisible('#details'), false);
    assert.equal((await focused()).at, verdicts.length - 2);
    assert.deepEqual(keys.seen.errors, []);
    await keys.page.close();
  });

test('in a window of 700 by 500 the file names show, and a row\'s details show in the window until the row is filtered out',
  async () => {
    const small = await open(pageUrl, { width: 700, height: 500 });
    // The name of every row drawn shows whole; its folder gives way.
    const cut = await small.page.$$eval('#images tbody td.col-path .name', (names) =>
      names.filter((name) => name.scrollWidth > name.clientWidth + 1).map((name) => name.textContent));
    assert.deepEqual(cut, []);
    const row = small.page.locator('#images tbody tr[data-path]').nth(6);
    const name = await row.getAttribute('data-path');
    await row.click();
    const box = await small.page.locator('#details').boundingBox();
    assert.ok(box && box.y >= 0 && box.y < 500 && box.height > 60, JSON.stringify(box));
    await filterBy(small.page, name);
    assert.equal(await small.page.isVisible('#details'), true, 'still shown');
    await filterBy(small.page, name + 'no such');
    assert.equal(await small.page.isVisible('#details'), false, 'closed with its row');
    assert.deepEqual(small.seen.errors, []);
    await small.page.close();
  });

test('format and bidirectional controls in names show as marks', async () => {
  for (const [needle, shown] of [['gpj', '\u2039U+202E\u203Agpj.vqd'], ['zero', 'zero\u2039U+200B\u203Awidth.vqd']]) {
    await filterBy(page, needle);
    const rows = await shownRows(page);
    assert.equal(rows.length, 1, needle);
    assert.equal(path.basename(rows[0].cells[0]), shown);
  }
  await filterBy(page, '');
});

test('a single damaged track shows in its strip at 320 pixels', async () => {
  const image = verdicts.find((object) => object.verdict === 'ok' && object.track_states.cylinders >= 80);
  const states = image.track_states.states;
  const single = { ...image, track_states: { ...image.track_states, states: '#'.repeat(37) + 'X' +
    '#'.repeat(states.length - 38) } };
  const one = path.join(work, 'one-damaged.jsonl');
  fs.writeFileSync(one, JSON.stringify(single) + '\n' + JSON.stringify({ ...summary, images: 1, ok: 1, notes: 0,
    damaged: 0, unreadable: 0, status: 0 }) + '\n');
  const narrow = await open(report('one-damaged.html', one), { width: 320, height: 600 });
  const seen = await narrow.page.$eval('#images tbody canvas', (canvas) => {
    const box = canvas.getBoundingClientRect();
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, 1).data;
    let damaged = 0;
    for (let at = 0; at < pixels.length; at += 4) {
      if (pixels[at] === 213 && pixels[at + 1] === 94 && pixels[at + 2] === 0) ++damaged;
    }
    return { damaged, scale: box.width / canvas.width, right: box.right };
  });
  assert.ok(seen.damaged * seen.scale >= 3, JSON.stringify(seen));
  assert.ok(seen.right <= 320, JSON.stringify(seen));
  await narrow.page.close();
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
  const since = await against.page.textContent('#earlier');
  const started = JSON.parse(fs.readFileSync(earlier, 'utf8').trim().split('\n').at(-1)).started;
  for (const fact of [started, 'earlier.jsonl', 'later/']) assert.ok(since.includes(fact), since);
  assert.equal(Number(await against.page.textContent('[data-change-count="unchanged"]')), 1);
  assert.ok((await against.page.textContent('#gone')).includes('later/' + gone));
  await against.page.click('#images tbody tr[data-path="later/renamed.vqd"]');
  assert.ok((await against.page.textContent('#details')).includes('moved from later/' + renamed));
  assert.deepEqual(against.seen.errors, []);
  await against.page.close();
});

// A check by a profile, its page and the pages --report makes of its report.
const profiled = path.join(work, 'profiled');
execFileSync(vqdgen, ['collection', profiled, '12']);
const profileFile = path.join(work, 'delivery.json');
fs.writeFileSync(profileFile, execFileSync(disklens, ['--profile-of', path.join(profiled, 'image-00000.vqd'),
  'Delivery <b>']));
const stricter = JSON.parse(fs.readFileSync(profileFile, 'utf8'));
stricter.name = 'Stricter';
stricter.rules.tracks = { min: 120 };
const stricterFile = path.join(work, 'stricter.json');
fs.writeFileSync(stricterFile, JSON.stringify(stricter));

// The verdict objects and summary of a check of `profiled`, with the options given.
function checkProfiled(...options) {
  const run = spawnSync(disklens, ['--check', ...options, 'profiled'], { cwd: work, maxBuffer: 1 << 26 });
  assert.ok([0, 3, 4, 6].includes(run.status), run.stderr.toString());
  return run.stdout.toString();
}
const profiledJsonl = path.join(work, 'profiled.jsonl');
fs.writeFileSync(profiledJsonl, checkProfiled('--json', '--profile', 'delivery.json', '--html', 'profiled.html'));
const profiledObjects = fs.readFileSync(profiledJsonl, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
const profiledVerdicts = profiledObjects.filter((object) => object.type === 'verdict');

// What the profile column says of a verdict object's profile.
function profileCell(profile) {
  if (profile.passed) return 'passed';
  if (!profile.judged) return 'not judged';
  return profile.broken.length + (profile.broken.length === 1 ? ' rule' : ' rules') + ' broken';
}

async function profileColumn(page) {
  const column = await page.$$eval('#images thead th', (headers) =>
    headers.findIndex((header) => header.classList.contains('col-profile')));
  assert.ok(column > 0, 'a profile column');
  return new Map((await shownRows(page)).map((row) => [row.path, row.cells[column]]));
}

async function profileCounts(page) {
  const counts = {};
  for (const outcome of ['passed', 'broken', 'not_judged']) {
    counts[outcome] = Number(await page.textContent(`[data-profile-count="${outcome}"]`));
  }
  return counts;
}

test('a check by a profile: its counts, a profile column, a filter by outcome and by broken rule, the rules ' +
  'broken in the details', async () => {
  assert.equal(await page.$$eval('th.col-profile, #profile-filter, #rule-filter, #profile-counts',
    (found) => found.length), 0, 'none without a profile');
  const { page: shown, seen: profiledSeen } = await open(pathToFileURL(path.join(work, 'profiled.html')).href);
  const { profile: tally } = profiledObjects.at(-1);
  assert.deepEqual(await profileCounts(shown), { passed: tally.passed, broken: tally.broken, not_judged: tally.not_judged });
  assert.ok(tally.passed > 0 && tally.broken > 0, 'images that pass and images that break');
  assert.match(await shown.textContent('#profile-counts'), /^Profile Delivery <b>: /);
  assert.deepEqual(await profileColumn(shown),
    new Map(profiledVerdicts.map((object) => [object.path, profileCell(object.profile)])));

  const breaking = (rule) => profiledVerdicts.filter((object) => object.profile.broken.some((broken) => broken.rule === rule));
  const rules = await shown.$$eval('#rule-filter option', (options) => options.map((option) => option.value).filter((value) => value));
  assert.ok(rules.length >= 2, rules.join());
  for (const rule of rules) {
    await shown.selectOption('#rule-filter', rule);
    assert.deepEqual((await shownRows(shown)).map((row) => row.path).sort(),
      breaking(rule).map((object) => object.path).sort(), rule);
  }
  await shown.selectOption('#rule-filter', '');
  for (const outcome of ['passed', 'broken']) {
    await shown.selectOption('#profile-filter', outcome);
    const fared = (profile) => (profile.passed ? 'passed' : profile.judged ? 'broken' : 'not_judged');
    assert.deepEqual((await shownRows(shown)).map((row) => row.path).sort(), profiledVerdicts
      .filter((object) => fared(object.profile) === outcome).map((object) => object.path).sort(), outcome);
  }
  await shown.selectOption('#profile-filter', '');

  // The rules an image breaks, in the words of its --check line, with what was expected and found.
  const image = profiledVerdicts.find((object) => object.profile.broken.some((broken) => broken.tracks.length > 0));
  assert.ok(image, 'an image that breaks a rule on tracks');
  const line = checkProfiled('--profile', 'delivery.json').split('\n').find((text) => text.includes(image.path + ' '));
  const brokenWords = line.match(/\[profile: \d+ rules? broken: (.*)\]$/)[1].split('; ');
  await shown.click(`#images tbody tr[data-path="${image.path}"]`);
  const listed = await shown.$$eval('#details .profile-rules li', (items) => items.map((item) => item.textContent));
  assert.equal(listed.length, image.profile.broken.length);
  image.profile.broken.forEach((broken, index) => {
    assert.ok(listed[index].includes(brokenWords[index]), listed[index]);
    assert.ok(listed[index].includes(`expected ${broken.expected}; found ${broken.found}`), listed[index]);
  });
  const track = image.profile.broken.find((broken) => broken.tracks.length > 0).tracks[0];
  assert.ok(listed.join().includes(`tracks ${String(track.cyl).padStart(2, '0')}.${track.head}`), listed.join());
  assert.deepEqual(profiledSeen.errors, []);
  await shown.close();

  // In a window 700 pixels wide the profile column shows beside the paths and verdicts, without scrolling sideways.
  const narrow = await open(pathToFileURL(path.join(work, 'profiled.html')).href, { width: 700, height: 800 });
  for (const selector of ['th.col-path', 'th.col-verdict', 'th.col-profile', '#rule-filter']) {
    const box = await narrow.page.locator(selector).first().boundingBox();
    assert.ok(box !== null && box.x >= 0 && box.x + box.width <= 700, selector);
  }
  assert.ok(await narrow.page.evaluate(() => document.documentElement.scrollWidth <= 700));
  await narrow.page.close();
});

test('--report shows the profile of a saved check without the option, and with --profile judges the saved ' +
  'facts again, a report without them not judged', async () => {
  const again = await open(report('profiled-report.html', profiledJsonl));
  const { profile: tally } = profiledObjects.at(-1);
  assert.deepEqual(await profileCounts(again.page), { passed: tally.passed, broken: tally.broken, not_judged: tally.not_judged });
  assert.deepEqual(await profileColumn(again.page),
    new Map(profiledVerdicts.map((object) => [object.path, profileCell(object.profile)])));
  await again.page.close();

  // Judged by the stricter profile, each image fares as a check by it says.
  const byStricter = checkProfiled('--json', '--profile', 'stricter.json').trim().split('\n').map((text) => JSON.parse(text));
  const stricterPage = path.join(work, 'stricter.html');
  execFileSync(disklens, ['--report', stricterPage, '--profile', stricterFile, profiledJsonl]);
  const judged = await open(pathToFileURL(stricterPage).href);
  const stricterTally = byStricter.at(-1).profile;
  assert.notDeepEqual(stricterTally, tally);
  assert.deepEqual(await profileCounts(judged.page),
    { passed: stricterTally.passed, broken: stricterTally.broken, not_judged: stricterTally.not_judged });
  assert.deepEqual(await profileColumn(judged.page), new Map(byStricter.filter((object) => object.type === 'verdict')
    .map((object) => [object.path, profileCell(object.profile)])));
  assert.match(await judged.page.textContent('#profile-counts'), /^Profile Stricter: /);
  await judged.page.close();

  // A report of a check without a profile holds no facts to judge by.
  const plain = path.join(work, 'plain.jsonl');
  fs.writeFileSync(plain, checkProfiled('--json'));
  const unjudged = await open(report('unjudged.html', '--profile', stricterFile, plain));
  assert.deepEqual(await profileCounts(unjudged.page), { passed: 0, broken: 0, not_judged: profiledVerdicts.length });
  assert.deepEqual([...(await profileColumn(unjudged.page)).values()], profiledVerdicts.map(() => 'not judged'));
  await unjudged.page.close();
});

// Minutes under a sanitizer, so run where run.sh asks for it (CI, on the release build).
const million = process.env.DISKLENS_BROWSER_MILLION === '1' ? false : 'set DISKLENS_BROWSER_MILLION=1 (run.sh does)';
test('a page of a million images: its counts, every row by scroll, filter and keyboard, no script from a name, ' +
  'no request', { timeout: 600000, skip: million }, async () => {
  const count = 1000000;
  const many = path.join(work, 'million.jsonl');
  const tally = writeSyntheticCheck(jsonl, count, many);
  const url = report('million.html', many);
  fs.rmSync(many);
  const big = await open(url);
  for (const verdict of ['ok', 'notes', 'damaged', 'unreadable']) {
    assert.equal(Number((await big.page.textContent(`[data-count="${verdict}"]`)).replaceAll(',', '')), tally[verdict]);
  }
  assert.match(await big.page.textContent('#shown'), /^1,000,000 of 1,000,000 images shown/);
  // The last row, by scroll: problems first, and the last OK images last.
  await big.page.$eval('#scroller', (scroller) => { scroller.scrollTop = scroller.scrollHeight; });
  await big.page.waitForFunction(() =>
    [...document.querySelectorAll('#images tbody tr[data-path]')].some((row) => row.dataset.path.endsWith('last-image.vqd')));
  // And by the keyboard, from the first.
  await big.page.$eval('#scroller', (scroller) => { scroller.scrollTop = 0; });
  await big.page.waitForFunction(() => document.querySelector('#images tbody tr[data-at="0"]'));
  await big.page.focus('#images tbody tr[data-at="0"]');
  await big.page.keyboard.press('PageDown');
  await big.page.keyboard.press('PageDown');
  const paged = await big.page.evaluate(() => Number(document.activeElement.dataset.at));
  assert.ok(paged > 20, String(paged));
  await big.page.keyboard.press('End');
  assert.equal(await big.page.evaluate(() => document.activeElement.dataset.path), specialNames.at(-1));
  await filterBy(big.page, 'disks/zz/');
  const rows = await shownRows(big.page);
  assert.deepEqual(rows.map((row) => row.path).sort(), [...specialNames].map((name) =>
    name.replace('\u202e', '\u2039U+202E\u203A').replace('\u200b', '\u2039U+200B\u203A')).sort());
  assert.equal(await big.page.$$eval('body img, body svg', (found) => found.length), 0);
  assert.deepEqual(big.seen.dialogs, []);
  assert.deepEqual([...new Set(big.seen.requests)], [url]);
  assert.deepEqual(big.seen.errors, []);
  await big.page.close();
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
