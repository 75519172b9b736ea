// The report page's script: the table of images from the data the page
// holds (the element #report-data), drawn only where it is in view so that
// tens of thousands of images load, sort and filter at once; the filter
// and the sort work on all of them. Everything from the data is set as
// text, never parsed as markup.
(function () {
  'use strict';

  const data = JSON.parse(document.getElementById('report-data').textContent);
  // Each image: [path, verdict, detail, size, cylinders, heads, track states, content group, details,
  // change]; a change since an earlier check is [its name, its words, the verdict before or -1 where it is the same].
  const images = data.images;
  const PATH = 0, VERDICT = 1, DETAIL = 2, SIZE = 3, CYLINDERS = 4, HEADS = 5, GRID = 6, GROUP = 7, MORE = 8,
    CHANGE = 9;
  // In the order of the change filter's options, which are their names.
  const changeNames = ['unchanged', 'new', 'moved', 'content_changed', 'container_changed'];
  const verdictNames = ['ok', 'notes', 'damaged', 'unreadable'];
  const verdictWords = ['OK', 'NOTES', 'DAMAGED', 'UNREADABLE'];
  const margin = 12; // rows drawn beyond each edge of the view

  const scroller = document.getElementById('scroller');
  const table = document.getElementById('images');
  const body = table.tBodies[0];
  const headRow = table.tHead.rows[0];
  const filterBox = document.getElementById('filter');
  const verdictFilter = document.getElementById('verdict-filter');
  const changeFilter = document.getElementById('change-filter'); // only with an earlier check
  const shownCount = document.getElementById('shown');
  const details = document.getElementById('details');

  // The track shades, as the legend shows them.
  const shades = {};
  const shadeWords = {};
  for (const swatch of document.querySelectorAll('#legend .swatch')) {
    shades[swatch.dataset.symbol] = getComputedStyle(swatch).backgroundColor;
    shadeWords[swatch.dataset.symbol] = swatch.parentNode.textContent.trim();
  }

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

  function strip(grid) {
    const [firstCylinder, firstHead, cylinders, heads, states] = grid;
    const canvas = element('canvas', 'strip');
    canvas.width = cylinders;
    canvas.height = heads;
    canvas.style.width = Math.max(cylinders, 16) + 'px'; // a pixel a cylinder
    canvas.style.height = 7 * heads + 'px';
    const context = canvas.getContext('2d');
    for (let head = 0; head < heads; ++head) {
      for (let cylinder = 0; cylinder < cylinders; ++cylinder) {
        const symbol = states[head * cylinders + cylinder];
        if (symbol === ' ') continue;
        context.fillStyle = shades[symbol];
        context.fillRect(cylinder, head, 1, 1);
      }
    }
    const label = 'cylinders ' + firstCylinder + '-' + (firstCylinder + cylinders - 1) + ', heads ' + firstHead +
      '-' + (firstHead + heads - 1) + ': ' + stateCounts(grid);
    canvas.title = label;
    canvas.setAttribute('aria-label', label);
    canvas.setAttribute('role', 'img');
    return canvas;
  }

  // The folder every path begins with is said once, above the table, and left out of the rows.
  let common = images.length > 0 ? images[0][PATH] : '';
  for (const image of images) {
    while (!image[PATH].startsWith(common)) common = common.slice(0, -1);
  }
  common = common.slice(0, Math.max(common.lastIndexOf('/'), common.lastIndexOf('\\')) + 1);
  if (common) {
    const folder = element('span', '', 'paths in ');
    folder.id = 'folder';
    folder.append(element('code', '', common));
    shownCount.after(folder);
  }
  const shortPath = (image) => image[PATH].slice(common.length);

  // Sort keys are made once a column is first sorted by.
  const lowerPaths = images.map((image) => image[PATH].toLowerCase());
  function notIntact(image) {
    const grid = image[GRID];
    if (!grid) return -1;
    let count = 0;
    for (const symbol of grid[4]) if (symbol !== '#' && symbol !== ' ') ++count;
    return count;
  }

  // The change's place among changeNames, -1 for none; a verdict that differs sorts after its change.
  function changeOf(image) {
    if (!image[CHANGE]) return -1;
    return changeNames.indexOf(image[CHANGE][0]) * 5 + image[CHANGE][2] + 1;
  }

  // The columns in their order; a new column is one more entry.
  const columns = [
    { key: 'path', title: 'Path', keys: () => lowerPaths,
      fill(cell, image) { cell.textContent = shortPath(image); cell.title = image[PATH]; } },
    { key: 'verdict', title: 'Verdict', keys: () => images.map((image) => image[VERDICT]),
      fill(cell, image) { cell.append(element('span', 'verdict ' + verdictNames[image[VERDICT]], verdictWords[image[VERDICT]])); } },
    { key: 'change', title: 'Change', keys: () => images.map((image) => changeOf(image)),
      fill(cell, image) { if (image[CHANGE]) { cell.textContent = image[CHANGE][1]; cell.title = image[CHANGE][1]; } } },
    { key: 'detail', title: 'Detail', keys: () => images.map((image) => image[DETAIL].toLowerCase()),
      fill(cell, image) { cell.textContent = image[DETAIL]; cell.title = image[DETAIL]; } },
    { key: 'size', title: 'Size', numeric: true, keys: () => images.map((image) => image[SIZE] === null ? -1 : image[SIZE]),
      fill(cell, image) { cell.textContent = image[SIZE] === null ? '' : grouped(image[SIZE]); } },
    { key: 'geometry', title: 'Cyl\u00d7heads', numeric: true,
      keys: () => images.map((image) => image[CYLINDERS] * 4 + Math.min(image[HEADS], 3)),
      fill(cell, image) { cell.textContent = image[CYLINDERS] + '\u00d7' + image[HEADS]; } },
    { key: 'tracks', title: 'Tracks', keys: () => images.map(notIntact),
      fill(cell, image) { if (image[GRID]) cell.append(strip(image[GRID])); } },
  ];
  if (!data.changes) columns.splice(columns.findIndex((column) => column.key === 'change'), 1);
  const sortKeys = new Map();

  // The filters; an image is shown when each of them passes it.
  const filters = [
    () => {
      const needle = filterBox.value.toLowerCase();
      return needle === '' ? null : (index) => lowerPaths[index].includes(needle);
    },
    () => {
      const wanted = verdictFilter.value;
      if (wanted === '') return null;
      if (wanted === 'problems') return (index) => images[index][VERDICT] >= 2;
      const verdict = verdictNames.indexOf(wanted);
      return (index) => images[index][VERDICT] === verdict;
    },
    () => {
      const wanted = changeFilter ? changeFilter.value : '';
      if (wanted === '') return null;
      if (wanted === 'changed') {
        return (index) => images[index][CHANGE] !== 0 &&
          (images[index][CHANGE][0] !== 'unchanged' || images[index][CHANGE][2] >= 0);
      }
      return (index) => images[index][CHANGE] !== 0 && images[index][CHANGE][0] === wanted;
    },
  ];

  let order = images.map((image, index) => index); // every image, in the order of the sort
  let shown = order; // those the filters pass
  let sortedBy = null;
  let descending = false;
  let selected = -1;
  let rowHeight = 0;
  let drawn = '';

  function applyFilters() {
    const passes = filters.map((make) => make()).filter((test) => test !== null);
    shown = passes.length === 0 ? order : order.filter((index) => passes.every((test) => test(index)));
    shownCount.textContent = grouped(shown.length) + ' of ' + grouped(images.length) + ' images shown';
    drawn = '';
    scroller.scrollTop = 0;
    draw();
  }

  function sortBy(column) {
    descending = sortedBy === column ? !descending : false;
    sortedBy = column;
    if (!sortKeys.has(column.key)) sortKeys.set(column.key, column.keys());
    const keys = sortKeys.get(column.key);
    const direction = descending ? -1 : 1;
    order = images.map((image, index) => index);
    order.sort((first, second) => {
      const a = keys[first], b = keys[second];
      if (a < b) return -direction;
      if (a > b) return direction;
      return first - second;
    });
    for (const header of headRow.cells) header.removeAttribute('aria-sort');
    column.header.setAttribute('aria-sort', descending ? 'descending' : 'ascending');
    applyFilters();
  }

  function spacer(height) {
    const row = element('tr', 'spacer');
    const cell = element('td');
    cell.colSpan = columns.length;
    cell.style.height = height + 'px';
    row.append(cell);
    return row;
  }

  function rowOf(index) {
    const image = images[index];
    const row = element('tr', index === selected ? 'selected' : '');
    row.dataset.verdict = verdictNames[image[VERDICT]];
    row.dataset.path = image[PATH];
    row.dataset.index = index;
    row.tabIndex = 0;
    for (const column of columns) {
      const cell = element('td', 'col-' + column.key + (column.numeric ? ' number' : ''));
      column.fill(cell, image);
      row.append(cell);
    }
    return row;
  }

  // The rows in view and a margin, between spacers that hold the others' place.
  function draw() {
    const height = rowHeight || 26;
    const first = Math.max(0, Math.floor(scroller.scrollTop / height) - margin);
    const last = Math.min(shown.length, Math.ceil((scroller.scrollTop + scroller.clientHeight) / height) + margin);
    const range = first + ':' + last;
    if (range === drawn) return;
    drawn = range;
    const rows = document.createDocumentFragment();
    rows.append(spacer(first * height));
    for (let at = first; at < last; ++at) rows.append(rowOf(shown[at]));
    rows.append(spacer((shown.length - last) * height));
    body.replaceChildren(rows);
    if (!rowHeight && last > first) {
      rowHeight = body.rows[1].getBoundingClientRect().height || 26;
      if (rowHeight !== height) {
        drawn = '';
        draw();
      }
    }
  }

  function definition(list, term, value) {
    list.append(element('dt', '', term));
    const described = element('dd');
    if (value instanceof Node) described.append(value); else described.textContent = value;
    list.append(described);
  }

  function showDetails(index) {
    selected = index;
    for (const row of body.rows) row.classList.toggle('selected', row.dataset.index === String(index));
    const image = images[index];
    const more = image[MORE] || {};
    details.replaceChildren();
    details.append(element('h2', '', image[PATH]));
    const facts = element('dl');
    definition(facts, 'Verdict', verdictWords[image[VERDICT]]);
    definition(facts, 'Detail', image[DETAIL]);
    if (image[CHANGE]) definition(facts, 'Since the earlier check', image[CHANGE][1] || 'unchanged');
    if (more.hex) definition(facts, 'Path bytes', element('code', '', more.hex));
    definition(facts, 'Size', image[SIZE] === null ? 'not a regular file' : grouped(image[SIZE]) + ' bytes');
    definition(facts, 'Cylinders \u00d7 heads', image[CYLINDERS] + ' \u00d7 ' + image[HEADS]);
    if (image[GRID]) definition(facts, 'Tracks', stateCounts(image[GRID]));
    if (more.digest) {
      definition(facts, 'Content digest', element('code', '', more.digest));
      definition(facts, 'SHA-256', element('code', '', more.sha256));
    }
    if (image[GROUP] >= 0) {
      const others = data.groups[image[GROUP]] - 1;
      definition(facts, 'Same content', others + ' other image' + (others === 1 ? '' : 's') +
        ' (see Images of the same content)');
    }
    details.append(facts);
    const findings = more.findings || [];
    for (const [heading, damage] of [['Rules broken', 1], ['Notes', 0]]) {
      const listed = findings.filter((finding) => finding[1] === damage);
      if (listed.length === 0) continue;
      details.append(element('h3', '', heading));
      const list = element('ul', damage ? 'damage' : 'notes');
      for (const [name, , message, count, tracks] of listed) {
        const item = element('li');
        item.append(element('span', 'kind', name), ': ' + message);
        if (tracks) item.append(element('div', 'tracks', 'tracks ' + tracks));
        else if (count) item.append(element('div', 'tracks', grouped(count) + ' in all'));
        list.append(item);
      }
      details.append(list);
    }
    if (more.problems) {
      details.append(element('h3', '', 'Problems'));
      const list = element('ul', 'problems');
      for (const [name, position, message, track] of more.problems) {
        const item = element('li');
        item.append(element('span', 'kind', name), ' at ' + grouped(position) + ': ' + message);
        if (track) item.append(element('div', 'tracks', 'track ' + track));
        list.append(item);
      }
      if (more.unlisted) list.append(element('li', '', 'and ' + grouped(more.unlisted) + ' more, not listed'));
      details.append(list);
    }
    details.hidden = false;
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
    if (row && row.dataset.index !== undefined) showDetails(Number(row.dataset.index));
  });
  body.addEventListener('keydown', (event) => {
    const row = event.target.closest('tr');
    if (event.key === 'Enter' && row && row.dataset.index !== undefined) showDetails(Number(row.dataset.index));
  });
  let pending = false;
  const redraw = () => {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => { pending = false; draw(); });
  };
  scroller.addEventListener('scroll', redraw, { passive: true });
  window.addEventListener('resize', () => { drawn = ''; redraw(); });
  filterBox.addEventListener('input', applyFilters);
  verdictFilter.addEventListener('change', applyFilters);
  if (changeFilter) changeFilter.addEventListener('change', applyFilters);
  applyFilters();
})();
