// The report page's script: the table of images from the data the page
// holds (#report-data and the pieces .report-images, column by column),
// read a piece a task so that a million images load without a long task,
// and drawn only where it is in view. The filter and the sort work on all
// of them. Everything from the data is set as text, never parsed as markup;
// every word of a verdict, shade, change, profile outcome or rule comes from the data.
(function () {
  'use strict';

  const data = JSON.parse(document.getElementById('report-data').textContent);
  const count = data.images;
  const verdictNames = data.verdicts.map((verdict) => verdict.name);
  const verdictWords = data.verdicts.map((verdict) => verdict.word);
  const problemVerdicts = ['damaged', 'unreadable'].map((name) => verdictNames.indexOf(name));
  const unchanged = data.changes.findIndex((change) => change.name === 'unchanged');
  const outcomeNames = data.outcomes.map((outcome) => outcome.name);
  const brokenOutcome = outcomeNames.indexOf('broken');
  const margin = 12; // rows drawn beyond each edge of the view
  const tallest = 8000000; // px: a browser lays out no taller element; past it the scroll is scaled

  const scroller = document.getElementById('scroller');
  const table = document.getElementById('images');
  const body = table.tBodies[0];
  const headRow = table.tHead.rows[0];
  const filterBox = document.getElementById('filter');
  const verdictFilter = document.getElementById('verdict-filter');
  const changeFilter = document.getElementById('change-filter'); // only with an earlier check
  const profileFilter = document.getElementById('profile-filter'); // only with a profile
  const ruleFilter = document.getElementById('rule-filter');
  const shownCount = document.getElementById('shown');
  const details = document.getElementById('details');

  // The track shades: their colours from the legend, their words from the data.
  const shades = {};
  const shadeWords = {};
  for (const shade of data.shades) {
    const swatch = document.querySelector('#legend .shade-' + shade.name);
    shades[shade.symbol] = swatch ? getComputedStyle(swatch).backgroundColor : '#000000';
    shadeWords[shade.symbol] = shade.name;
  }
  const intact = data.shades[0].symbol;

  for (const share of document.querySelectorAll('#counts .bar span')) {
    share.style.flexGrow = share.dataset.share;
  }

  function element(name, className, text) {
    const made = document.createElement(name);
    if (className) made.className = className;
    if (text !== undefined) made.textContent = text;
    return made;
  }

  function grouped(number) {
    return String(number).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  }

  // "1 image", "2,000 images": every count the page words goes through here.
  function counted(number, one, many) {
    return grouped(number) + ' ' + (number === 1 ? one : many);
  }

  // The images, column by column.
  const paths = new Array(count);
  const verdicts = new Uint8Array(count);
  const sizes = new Float64Array(count);
  const cylinders = new Float64Array(count);
  const heads = new Float64Array(count);
  const textOf = new Uint32Array(count);
  const gridOf = new Int32Array(count);
  const outcomes = new Uint8Array(count); // by the profile: its place among data.outcomes
  const ruleSetOf = new Int32Array(count).fill(-1); // the rules it breaks: its set among data.ruleSets
  const groupOf = new Int32Array(count).fill(-1);
  const pieces = []; // each piece's digests, changes, moves and details, which stay as the page gave them
  data.groups.forEach((members, group) => { for (const member of members) groupOf[member] = group; });

  function readPiece(piece, first) {
    const part = JSON.parse(piece.textContent);
    let before = '';
    let at = first;
    for (const line of part.paths.split('\n')) {
      const space = line.indexOf(' ');
      before = before.slice(0, Number(line.slice(0, space))) + line.slice(space + 1);
      paths[at++] = before;
    }
    let broken = 0;
    for (let index = 0; index < part.verdicts.length; ++index) {
      const image = first + index;
      verdicts[image] = part.verdicts.charCodeAt(index) - 48;
      sizes[image] = part.sizes[index];
      cylinders[image] = part.cylinders[index];
      heads[image] = part.heads[index];
      textOf[image] = part.texts[index];
      gridOf[image] = part.grids[index];
      if (part.profiles) {
        outcomes[image] = part.profiles.charCodeAt(index) - 48;
        if (outcomes[image] === brokenOutcome) ruleSetOf[image] = part.ruleSets[broken++];
      }
    }
    pieces.push({ digests: part.digests, changes: part.changes, moved: part.moved, details: part.details });
    piece.textContent = ''; // its text is no longer needed
  }

  const pieceOf = (index) => pieces[Math.floor(index / data.piece)];
  const inPiece = (index) => index % data.piece;

  // [its change's place, the verdict before or -1], or null without an earlier check.
  function changeOf(index) {
    const changes = pieceOf(index).changes;
    if (!changes) return null;
    const kind = changes.charAt(2 * inPiece(index));
    const before = changes.charAt(2 * inPiece(index) + 1);
    return kind === ' ' ? null : [Number(kind), before === ' ' ? -1 : Number(before)];
  }

  // "moved from old/a.vqd; was OK", "content changed", "": what the change column says.
  function changeWords(index) {
    const change = changeOf(index);
    if (!change) return '';
    const words = [];
    if (change[0] !== unchanged) {
      const moved = pieceOf(index).moved[inPiece(index)];
      words.push(data.changes[change[0]].words + (moved === undefined ? '' : ' ' + moved));
    }
    if (change[1] >= 0) words.push('was ' + verdictWords[change[1]]);
    return words.join('; ');
  }

  function hexOf(base64) {
    const bytes = atob(base64 + '==');
    let hex = '';
    for (let at = 0; at < bytes.length; ++at) hex += bytes.charCodeAt(at).toString(16).padStart(2, '0');
    return hex;
  }

  // [content digest, SHA-256] in hex, or null.
  function digestsOf(index) {
    const digests = pieceOf(index).digests;
    if (!digests) return null;
    const both = digests.substr(86 * inPiece(index), 86);
    if (both.charAt(0) === '-') return null;
    const hex = hexOf(both);
    return [hex.slice(0, 64), hex.slice(64, 128)];
  }

  // The rules the image breaks of its profile: [rule's place, words, expected, found, tracks] each.
  function brokenRules(index) {
    return ruleSetOf[index] < 0 ? [] : data.ruleSets[ruleSetOf[index]].map((rule) => data.brokenRules[rule]);
  }

  // "passed", "2 rules broken", "not judged", "": what the profile column says.
  function profileWords(index) {
    if (outcomes[index] === brokenOutcome) return counted(brokenRules(index).length, 'rule', 'rules') + ' broken';
    return outcomes[index] === 0 ? '' : data.outcomes[outcomes[index]].word;
  }

  // "158 intact, 2 damaged"
  function stateCounts(grid) {
    const counts = new Map();
    for (const symbol of grid[4]) {
      if (symbol !== ' ') counts.set(symbol, (counts.get(symbol) || 0) + 1);
    }
    const words = [];
    for (const symbol of Object.keys(shadeWords)) {
      if (counts.has(symbol)) words.push(counts.get(symbol) + ' ' + shadeWords[symbol]);
    }
    return words.join(', ');
  }

  // A strip as wide as its column: a track that is not intact is drawn at
  // least three pixels wide, so that a single damaged track shows in any window.
  let stripWidth = 140;
  function strip(grid) {
    const [firstCylinder, firstHead, cylinderCount, headCount, states] = grid;
    const canvas = element('canvas', 'strip');
    const width = Math.max(16, Math.round(stripWidth));
    const rows = Math.min(headCount, 3);
    canvas.width = width;
    canvas.height = rows;
    canvas.style.width = width + 'px';
    canvas.style.height = 7 * rows + 'px';
    const context = canvas.getContext('2d');
    for (const pass of [true, false]) {
      for (let head = 0; head < rows; ++head) {
        for (let cylinder = 0; cylinder < cylinderCount; ++cylinder) {
          const symbol = states[head * cylinderCount + cylinder];
          if (symbol === ' ' || (symbol === intact) !== pass) continue;
          const from = Math.floor(cylinder * width / cylinderCount);
          const to = Math.max(Math.floor((cylinder + 1) * width / cylinderCount), from + (pass ? 1 : 3));
          context.fillStyle = shades[symbol];
          context.fillRect(Math.min(from, width - (to - from)), head, to - from, 1);
        }
      }
    }
    const label = 'cylinders ' + firstCylinder + '-' + (firstCylinder + cylinderCount - 1) + ', heads ' + firstHead +
      '-' + (firstHead + headCount - 1) + ': ' + stateCounts(grid);
    canvas.title = label;
    canvas.setAttribute('aria-label', label);
    canvas.setAttribute('role', 'img');
    return canvas;
  }

  // The folder every path begins with is said once, above the table, and left out of the rows.
  let common = '';
  let lowerPaths = null; // made when first filtered or sorted by path
  const lowered = () => lowerPaths || (lowerPaths = paths.map((path) => path.toLowerCase()));

  // A path as a folder, which gives way, and a name, which shows.
  function fillPath(cell, path) {
    const shown = path.slice(common.length);
    const slash = Math.max(shown.lastIndexOf('/'), shown.lastIndexOf('\\')) + 1;
    const box = element('div', 'path');
    if (slash > 0) box.append(element('span', 'folder', shown.slice(0, slash)));
    box.append(element('span', 'name', shown.slice(slash)));
    cell.append(box);
    cell.title = path;
  }

  // Sort keys a column, made when it is first sorted by: numbers, with the texts' ranks for text.
  function ranksOf(strings) {
    const order = strings.map((text, index) => index);
    order.sort((first, second) => (strings[first] < strings[second] ? -1 : strings[first] > strings[second] ? 1 : 0));
    const ranks = new Float64Array(strings.length);
    order.forEach((index, rank) => { ranks[index] = rank; });
    return ranks;
  }
  function perImage(key) {
    const keys = new Float64Array(count);
    for (let index = 0; index < count; ++index) keys[index] = key(index);
    return keys;
  }
  function notIntact(grid) {
    let found = 0;
    for (const symbol of grid[4]) if (symbol !== intact && symbol !== ' ') ++found;
    return found;
  }

  // The columns in their order; a new column is one more entry.
  const columns = [
    { key: 'path', title: 'Path', keys: () => ranksOf(lowered()), fill: (cell, index) => fillPath(cell, paths[index]) },
    { key: 'verdict', title: 'Verdict', keys: () => verdicts,
      fill(cell, index) {
        cell.append(element('span', 'verdict ' + verdictNames[verdicts[index]], verdictWords[verdicts[index]]));
      } },
    { key: 'change', title: 'Change', keys: () => perImage((index) => {
      const change = changeOf(index);
      return change ? change[0] * 5 + change[1] + 1 : -1; // a verdict that differs sorts after its change
    }),
    fill(cell, index) { const words = changeWords(index); cell.textContent = words; cell.title = words; } },
    { key: 'profile', title: 'Profile', keys: () => {
      const lengths = data.ruleSets.map((set) => set.length);
      return perImage((index) => outcomes[index] * 64 + (ruleSetOf[index] < 0 ? 0 : lengths[ruleSetOf[index]]));
    },
    fill(cell, index) { cell.append(element('span', 'profile ' + outcomeNames[outcomes[index]], profileWords(index))); } },
    { key: 'detail', title: 'Detail', keys: () => {
      const ranks = ranksOf(data.texts.map((text) => text.toLowerCase()));
      return perImage((index) => ranks[textOf[index]]);
    },
    fill(cell, index) { cell.textContent = data.texts[textOf[index]]; cell.title = cell.textContent; } },
    { key: 'size', title: 'Size', numeric: true, keys: () => sizes,
      fill(cell, index) { cell.textContent = sizes[index] < 0 ? '' : grouped(sizes[index]); } },
    { key: 'geometry', title: 'Cyl\u00d7heads', numeric: true,
      keys: () => perImage((index) => cylinders[index] * 4 + Math.min(heads[index], 3)),
      fill(cell, index) { cell.textContent = cylinders[index] + '\u00d7' + heads[index]; } },
    { key: 'tracks', title: 'Tracks', keys: () => {
      const found = data.grids.map(notIntact);
      return perImage((index) => (gridOf[index] < 0 ? -1 : found[gridOf[index]]));
    },
    fill(cell, index) { if (gridOf[index] >= 0) cell.append(strip(data.grids[gridOf[index]])); } },
  ];
  if (!data.changes || !changeFilter) columns.splice(columns.findIndex((column) => column.key === 'change'), 1);
  if (!data.profile || !profileFilter) columns.splice(columns.findIndex((column) => column.key === 'profile'), 1);
  const sortKeys = new Map();

  // The filters; an image is shown when each of them passes it.
  const filters = [
    () => {
      const needle = filterBox.value.toLowerCase();
      if (needle === '') return null;
      const lower = lowered();
      return (index) => lower[index].includes(needle);
    },
    () => {
      const wanted = verdictFilter.value;
      if (wanted === '') return null;
      if (wanted === 'problems') return (index) => problemVerdicts.includes(verdicts[index]);
      const verdict = verdictNames.indexOf(wanted);
      return (index) => verdicts[index] === verdict;
    },
    () => {
      const wanted = changeFilter ? changeFilter.value : '';
      if (wanted === '') return null;
      if (wanted === 'changed') {
        return (index) => { const change = changeOf(index); return change !== null && (change[0] !== unchanged || change[1] >= 0); };
      }
      const kind = data.changes.findIndex((change) => change.name === wanted);
      return (index) => { const change = changeOf(index); return change !== null && change[0] === kind; };
    },
    () => {
      const wanted = profileFilter ? profileFilter.value : '';
      if (wanted === '') return null;
      const outcome = outcomeNames.indexOf(wanted);
      return (index) => outcomes[index] === outcome;
    },
    () => {
      const wanted = ruleFilter ? ruleFilter.value : '';
      if (wanted === '') return null;
      const rule = data.rules.findIndex((named) => named.name === wanted);
      const holds = data.ruleSets.map((set) => set.some((broken) => data.brokenRules[broken][0] === rule));
      return (index) => ruleSetOf[index] >= 0 && holds[ruleSetOf[index]];
    },
  ];

  let order = new Uint32Array(0); // every image, in the order of the sort
  let shown = order; // those the filters pass
  let sortedBy = null;
  let descending = false;
  let selected = -1; // the image whose details show
  let focusAt = -1; // the place among those shown of the row that has the focus
  const rowHeight = 26; // as report.css sets it (--row)
  let drawn = '';

  function applyFilters() {
    const passes = filters.map((make) => make()).filter((test) => test !== null);
    shown = passes.length === 0 ? order : order.filter((index) => passes.every((test) => test(index)));
    shownCount.textContent = grouped(shown.length) + ' of ' + counted(count, 'image', 'images') + ' shown';
    if (selected >= 0 && !shown.includes(selected)) closeDetails();
    focusAt = -1;
    drawn = '';
    scroller.scrollTop = 0;
    draw();
  }

  // Sorted by the column's keys, then in the reports' order.
  function sortBy(column, down) {
    descending = down === undefined ? (sortedBy === column ? !descending : false) : down;
    sortedBy = column;
    if (!sortKeys.has(column.key)) sortKeys.set(column.key, column.keys());
    const keys = sortKeys.get(column.key);
    const direction = descending ? -1 : 1;
    order = new Uint32Array(count);
    for (let index = 0; index < count; ++index) order[index] = index;
    order.sort((first, second) => (keys[first] - keys[second]) * direction || first - second);
    for (const header of headRow.cells) header.removeAttribute('aria-sort');
    column.header.setAttribute('aria-sort', descending ? 'descending' : 'ascending');
    applyFilters();
  }

  function spacer(height) {
    const row = element('tr', 'spacer');
    const cell = element('td'); // one cell: a span over the columns would count those a narrow window hides
    cell.style.height = height + 'px';
    row.append(cell);
    return row;
  }

  function rowOf(at) {
    const index = shown[at];
    const row = element('tr', index === selected ? 'selected' : '');
    row.dataset.verdict = verdictNames[verdicts[index]];
    row.dataset.path = paths[index];
    row.dataset.index = index;
    row.dataset.at = at;
    row.tabIndex = 0;
    for (const column of columns) {
      const cell = element('td', 'col-' + column.key + (column.numeric ? ' number' : ''));
      column.fill(cell, index);
      row.append(cell);
    }
    return row;
  }

  // Where the rows lie: beyond the tallest a browser lays out, the scroll bar is scaled.
  const viewHeight = () => Math.max(rowHeight, scroller.clientHeight - table.tHead.offsetHeight);
  const fullHeight = () => shown.length * rowHeight;
  const scrollHeight = () => Math.min(fullHeight(), tallest);
  function rowAtScroll(top) {
    const full = fullHeight(), height = scrollHeight(), view = viewHeight();
    if (full <= height || height <= view) return top / rowHeight;
    return top * (full - view) / (height - view) / rowHeight;
  }
  function scrollForRow(place) {
    const full = fullHeight(), height = scrollHeight(), view = viewHeight();
    if (full <= height || height <= view) return place * rowHeight;
    return place * rowHeight * (height - view) / (full - view);
  }

  // The rows in view and a margin, between spacers that hold the others' place.
  function draw() {
    const top = scroller.scrollTop;
    const place = rowAtScroll(top);
    const first = Math.max(0, Math.floor(place) - margin);
    const last = Math.min(shown.length, Math.ceil(place + viewHeight() / rowHeight) + margin);
    const range = first + ':' + last;
    if (range === drawn) return;
    drawn = range;
    const focused = body.contains(document.activeElement) || document.activeElement === scroller;
    const header = headRow.cells[columns.findIndex((column) => column.key === 'tracks')];
    stripWidth = header ? header.clientWidth - 12 : stripWidth;
    const rows = document.createDocumentFragment();
    const above = Math.max(0, Math.round(top + (first - place) * rowHeight));
    rows.append(spacer(above));
    for (let at = first; at < last; ++at) rows.append(rowOf(at));
    rows.append(spacer(Math.max(0, scrollHeight() - above - (last - first) * rowHeight)));
    body.replaceChildren(rows);
    // The focus stays on its row, or on the table while its row is out of view.
    if (focused) {
      const row = focusAt >= first && focusAt < last ? body.rows[focusAt - first + 1] : null;
      (row || scroller).focus({ preventScroll: true });
    }
  }

  // The row at a place among those shown, in view and focused.
  function focusRow(at) {
    if (shown.length === 0) return;
    focusAt = Math.max(0, Math.min(shown.length - 1, at));
    const view = Math.floor(viewHeight() / rowHeight);
    const place = rowAtScroll(scroller.scrollTop);
    if (focusAt < place) scroller.scrollTop = scrollForRow(focusAt);
    else if (focusAt + 1 > place + view) scroller.scrollTop = scrollForRow(focusAt + 1 - view);
    drawn = '';
    draw();
    const row = body.querySelector('tr[data-at="' + focusAt + '"]');
    if (row) row.focus({ preventScroll: true });
  }

  function definition(list, term, value) {
    list.append(element('dt', '', term));
    const described = element('dd');
    if (value instanceof Node) described.append(value); else described.textContent = value;
    list.append(described);
  }

  function closeDetails() {
    selected = -1;
    details.hidden = true;
    details.replaceChildren();
    document.body.style.paddingBottom = '';
    for (const row of body.rows) row.classList.remove('selected');
  }

  function listFindings(findings) {
    for (const [heading, damage] of [['Rules broken', 1], ['Notes', 0]]) {
      const listed = findings.filter((finding) => finding[1] === damage);
      if (listed.length === 0) continue;
      details.append(element('h3', '', heading));
      const list = element('ul', damage ? 'damage' : 'notes');
      for (const [name, , message, number, tracks] of listed) {
        const item = element('li');
        item.append(element('span', 'kind', name), ': ' + message);
        if (tracks) item.append(element('div', 'tracks', 'tracks ' + tracks));
        else if (number) item.append(element('div', 'tracks', grouped(number) + ' in all'));
        list.append(item);
      }
      details.append(list);
    }
  }

  function listProblems(problems, unlisted) {
    if (problems.length === 0) return;
    details.append(element('h3', '', 'Problems'));
    const list = element('ul', 'problems');
    for (const [name, position, message, track] of problems) {
      const item = element('li');
      item.append(element('span', 'kind', name), ' at ' + grouped(position) + ': ' + message);
      if (track) item.append(element('div', 'tracks', 'track ' + track));
      list.append(item);
    }
    if (unlisted) list.append(element('li', '', 'and ' + grouped(unlisted) + ' more, not listed'));
    details.append(list);
  }

  function listBrokenRules(index) {
    const broken = brokenRules(index);
    if (broken.length === 0) return;
    details.append(element('h3', '', 'Profile rules broken'));
    const list = element('ul', 'profile-rules');
    for (const [rule, words, expected, found, tracks] of broken) {
      const item = element('li');
      item.dataset.rule = data.rules[rule].name;
      item.append(element('span', 'kind', data.rules[rule].word), ': ' + words);
      item.append(element('div', 'tracks', 'expected ' + expected + '; found ' + found));
      if (tracks) item.append(element('div', 'tracks', 'tracks ' + tracks));
      list.append(item);
    }
    details.append(list);
  }

  function showDetails(index) {
    selected = index;
    for (const row of body.rows) row.classList.toggle('selected', row.dataset.index === String(index));
    const [hex, findings, problems, unlisted] = pieceOf(index).details[inPiece(index)] || ['', [], [], 0];
    details.replaceChildren();
    const close = element('button', 'close', 'Close');
    close.type = 'button';
    close.addEventListener('click', closeDetails);
    details.append(close, element('h2', '', paths[index]));
    const facts = element('dl');
    definition(facts, 'Verdict', verdictWords[verdicts[index]]);
    definition(facts, 'Detail', data.texts[textOf[index]]);
    if (changeOf(index)) definition(facts, 'Since the earlier check', changeWords(index) || data.changes[unchanged].words);
    if (outcomes[index] !== 0) definition(facts, 'Profile', profileWords(index));
    if (hex) definition(facts, 'Path bytes', element('code', '', hex));
    definition(facts, 'Size', sizes[index] < 0 ? 'not a regular file' : grouped(sizes[index]) + ' bytes');
    definition(facts, 'Cylinders \u00d7 heads', cylinders[index] + ' \u00d7 ' + heads[index]);
    if (gridOf[index] >= 0) definition(facts, 'Tracks', stateCounts(data.grids[gridOf[index]]));
    const digests = digestsOf(index);
    if (digests) {
      definition(facts, 'Content digest', element('code', '', digests[0]));
      definition(facts, 'SHA-256', element('code', '', digests[1]));
    }
    if (groupOf[index] >= 0) {
      definition(facts, 'Same content', counted(data.groups[groupOf[index]].length - 1, 'other image', 'other images') +
        ' (see Images of the same content)');
    }
    details.append(facts);
    listFindings(findings);
    listProblems(problems, unlisted);
    listBrokenRules(index);
    details.hidden = false;
    // The end of the page stays in reach above the details.
    document.body.style.paddingBottom = details.offsetHeight + 'px';
  }

  // The groups of one content, drawn when opened, a few hundred at a time.
  function groupList() {
    const list = document.querySelector('#group-list ol');
    if (!list) return;
    let next = 0;
    const more = element('button', '', 'Show more groups');
    more.type = 'button';
    const drawGroups = () => {
      for (const end = Math.min(next + 200, data.groups.length); next < end; ++next) {
        const members = data.groups[next];
        const group = element('li');
        const opened = element('details');
        const digests = digestsOf(members[0]);
        opened.append(element('summary', '', counted(members.length, 'image', 'images') + ', content ' +
          (digests ? digests[0] : '')));
        opened.addEventListener('toggle', () => {
          if (!opened.open || opened.querySelector('ul')) return;
          const names = element('ul');
          for (const member of members) names.append(element('li', '', paths[member]));
          opened.append(names);
        });
        group.append(opened);
        list.append(group);
      }
      more.hidden = next >= data.groups.length;
    };
    more.addEventListener('click', drawGroups);
    list.after(more);
    document.getElementById('group-list').addEventListener('toggle', () => { if (next === 0) drawGroups(); });
  }

  for (const column of columns) {
    const header = element('th', 'col-' + column.key, column.title);
    header.scope = 'col';
    header.tabIndex = 0;
    column.header = header;
    header.addEventListener('click', () => sortBy(column));
    header.addEventListener('keydown', (event) => { if (event.key === 'Enter') sortBy(column); });
    headRow.append(header);
  }
  body.addEventListener('click', (event) => {
    const row = event.target.closest('tr');
    if (row && row.dataset.index !== undefined) {
      focusAt = Number(row.dataset.at);
      showDetails(Number(row.dataset.index));
    }
  });
  body.addEventListener('focusin', (event) => {
    const row = event.target.closest('tr');
    if (row && row.dataset.at !== undefined) focusAt = Number(row.dataset.at);
  });
  // The keys move the focus among every row shown, however many there are.
  const moves = {
    ArrowDown: (at) => at + 1, ArrowUp: (at) => at - 1, Home: () => 0, End: () => shown.length - 1,
    PageDown: (at) => at + Math.max(1, Math.floor(viewHeight() / rowHeight) - 1),
    PageUp: (at) => at - Math.max(1, Math.floor(viewHeight() / rowHeight) - 1),
  };
  function onKey(event) {
    const onRow = event.target !== scroller;
    const at = onRow && focusAt >= 0 ? focusAt : Math.floor(rowAtScroll(scroller.scrollTop)) - (onRow ? 0 : 1);
    if (event.key === 'Enter' && onRow && focusAt >= 0) {
      showDetails(shown[focusAt]);
    } else if (event.key === 'Tab' && onRow && !event.altKey && !event.ctrlKey) {
      // Tab passes from row to row, in view; past the last or the first it leaves the table.
      const next = at + (event.shiftKey ? -1 : 1);
      if (next < 0 || next >= shown.length) return;
      focusRow(next);
    } else if (moves[event.key]) {
      focusRow(moves[event.key](at));
    } else {
      return;
    }
    event.preventDefault();
  }
  body.addEventListener('keydown', onKey);
  scroller.addEventListener('keydown', (event) => { if (event.target === scroller) onKey(event); });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && selected >= 0) {
      closeDetails();
      focusRow(focusAt);
    }
  });
  let pending = false;
  const redraw = () => {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => { pending = false; draw(); });
  };
  scroller.addEventListener('scroll', redraw, { passive: true });
  window.addEventListener('resize', () => { drawn = ''; redraw(); });

  // The pieces read one a task; then the table, problems first.
  const pieceElements = [...document.querySelectorAll('script.report-images')];
  function readNext(next) {
    if (next < pieceElements.length) {
      readPiece(pieceElements[next], next * data.piece);
      shownCount.textContent = 'reading ' + grouped(Math.min(count, (next + 1) * data.piece)) + ' of ' +
        counted(count, 'image', 'images');
      setTimeout(() => readNext(next + 1), 0);
      return;
    }
    common = count > 0 ? paths[0] : '';
    for (const path of paths) {
      while (!path.startsWith(common)) common = common.slice(0, -1);
    }
    common = common.slice(0, Math.max(common.lastIndexOf('/'), common.lastIndexOf('\\')) + 1);
    filterBox.addEventListener('input', applyFilters);
    verdictFilter.addEventListener('change', applyFilters);
    for (const filter of [changeFilter, profileFilter, ruleFilter]) {
      if (filter) filter.addEventListener('change', applyFilters);
    }
    groupList();
    sortBy(columns.find((column) => column.key === 'verdict'), true);
    document.body.dataset.ready = 'true';
  }
  readNext(0);
})();
