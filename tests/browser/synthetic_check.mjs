// A check report of as many images as asked, made from the verdicts of a
// real one (a small generated collection checked with --digest --json):
//   node tests/browser/synthetic_check.mjs TEMPLATE.jsonl COUNT OUT.jsonl
// Each image is a verdict of the template in turn, under a path of its own
// (a thousand to a folder) and with digests of its own, but every twentieth
// holds the content of one seven before it. The last images bear the names
// in `specialNames`, OK, so that they sort last. The summary counts them all,
// and how they fared by the profile where the template's check had one.
import fs from 'node:fs';

export const specialNames = ['disks/zz/<img src=x onerror=alert(1)>.vqd', 'disks/zz/\u202egpj.exe',
  'disks/zz/disk\u200b1.vqd', 'disks/zz/last-image.vqd'];

// Deterministic digits, far faster than random bytes for a million images.
let state = 0x9e3779b9;
function hex64() {
  let text = '';
  for (let word = 0; word < 8; ++word) {
    state ^= state << 13; state ^= state >>> 17; state ^= state << 5;
    text += (state >>> 0).toString(16).padStart(8, '0');
  }
  return text;
}

export function writeSyntheticCheck(templatePath, count, outPath) {
  const objects = fs.readFileSync(templatePath, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
  const templates = objects.filter((object) => object.type === 'verdict' && object.path_utf8 &&
    object.verdict !== 'unreadable' && object.content_digest);
  const ok = templates.find((object) => object.verdict === 'ok');
  const unreadable = objects.find((object) => object.type === 'verdict' && object.verdict === 'unreadable');
  if (unreadable) templates.push(unreadable);
  // Each template as its text around the three fields that change.
  const split = (object) => {
    const marked = JSON.stringify({ ...object, path: '\u0001', ...(object.content_digest ?
      { content_digest: '\u0002', sha256: '\u0003' } : {}) });
    return marked.split(/"\\u000[123]"/);
  };
  const pieces = templates.map(split);
  const okPieces = split(ok);
  const tally = { ok: 0, notes: 0, damaged: 0, unreadable: 0 };
  const profiled = { passed: 0, broken: 0, not_judged: 0 };
  const contents = [];
  const out = fs.openSync(outPath, 'w');
  let buffer = [];
  for (let index = 0; index < count; ++index) {
    const special = index - (count - specialNames.length);
    const which = special >= 0 ? -1 : index % templates.length;
    const template = which < 0 ? ok : templates[which];
    const parts = which < 0 ? okPieces : pieces[which];
    const path = special >= 0 ? specialNames[special] :
      `disks/${String(Math.floor(index / 1000)).padStart(4, '0')}/image-${String(index).padStart(7, '0')}.vqd`;
    let line = parts[0] + JSON.stringify(path) + parts[1];
    if (parts.length > 2) {
      const content = index % 20 === 19 && contents.length > 7 ? contents[contents.length - 7] : hex64();
      contents.push(content);
      if (contents.length > 64) contents.shift();
      line += '"' + content + '"' + parts[2] + '"' + hex64() + '"' + parts[3];
    }
    ++tally[template.verdict];
    if (template.profile) {
      ++profiled[template.profile.passed ? 'passed' : template.profile.judged ? 'broken' : 'not_judged'];
    }
    buffer.push(line);
    if (buffer.length === 10000) {
      fs.writeSync(out, buffer.join('\n') + '\n');
      buffer = [];
    }
  }
  const summary = objects.find((object) => object.type === 'check_summary');
  const profile = summary.profile ? { profile: { ...summary.profile, ...profiled } } : {};
  buffer.push(JSON.stringify({ ...summary, images: count, ...tally, ...profile,
    status: tally.unreadable ? 4 : tally.damaged ? 3 : 0 }));
  fs.writeSync(out, buffer.join('\n') + '\n');
  fs.closeSync(out);
  return tally;
}

if (process.argv[1] && process.argv[1].endsWith('synthetic_check.mjs')) {
  const [template, count, out] = process.argv.slice(2);
  console.log(JSON.stringify(writeSyntheticCheck(template, Number(count), out)));
}
