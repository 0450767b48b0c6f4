// Builds app/assets/timezone/timezone_boundaries.bin, the offline coordinate-to-zone raster the application
// reads, from the time-zone boundaries that the npm package geo-tz ships (its comprehensive data set, which
// keeps one zone per country and so stays right for dates before 1970).
//
//   cd tools/timezone && npm install && npm run build
//
// The raster has CELLS_PER_DEGREE cells per degree (1/80 degree, about 1.4 km); every cell holds the zone that
// covers its centre, 0 standing for the open sea (the reader picks the nautical Etc/GMT zone by longitude, as
// geo-tz does). Rows run from north to south, each stored as runs of equal cells.
//
// File layout: a text preamble naming source and licence, ended by a NUL byte; then the payload compressed
// in Qt's qCompress form (4-byte big-endian length, then a zlib stream). Payload, little-endian:
//   "MTZB", u8 version (1), u16 cells per degree, u16 zone count, per zone u8 length + ASCII id;
//   per row (180 * cells per degree rows): varint run count, then per run varint length and varint zone (0 = sea).

import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const geobuf = require('geobuf');
const Pbf = require('pbf');

const here = path.dirname(fileURLToPath(import.meta.url));
const geoTzDir = path.join(here, 'node_modules', 'geo-tz');
const geoTzVersion = JSON.parse(fs.readFileSync(path.join(geoTzDir, 'package.json'), 'utf8')).version;
const indexFile = path.join(geoTzDir, 'data', 'timezones.geojson.index.json');
const dataFile = path.join(geoTzDir, 'data', 'timezones.geojson.geo.dat');
const outFile = path.resolve(here, '..', '..', 'app', 'assets', 'timezone', 'timezone_boundaries.bin');

const CELLS_PER_DEGREE = 80;
const W = 360 * CELLS_PER_DEGREE;
const H = 180 * CELLS_PER_DEGREE;

const index = JSON.parse(fs.readFileSync(indexFile, 'utf8'));
const data = fs.readFileSync(dataFile);
const grid = new Uint16Array(W * H); // geo-tz zone index + 1; 0 = sea
const tzIndex = new Map(index.timezones.map((tz, i) => [tz, i]));

const rowLat = (r) => 90 - (r + 0.5) / CELLS_PER_DEGREE;
const colLon = (c) => -180 + (c + 0.5) / CELLS_PER_DEGREE;
// Rows whose centre latitude lies in [bottom, top), columns whose centre longitude lies in [left, right).
const firstRow = (top) => Math.max(0, Math.floor((90 - top) * CELLS_PER_DEGREE - 0.5) + 1);
const lastRow = (bottom) => Math.min(H - 1, Math.floor((90 - bottom) * CELLS_PER_DEGREE - 0.5));
const firstCol = (left) => Math.max(0, Math.ceil((left + 180) * CELLS_PER_DEGREE - 0.5));
const lastCol = (right) => Math.min(W - 1, Math.ceil((right + 180) * CELLS_PER_DEGREE - 0.5) - 1);

function fillRect(bounds, value) {
  const r0 = firstRow(bounds.top), r1 = lastRow(bounds.bottom);
  const c0 = firstCol(bounds.left), c1 = lastCol(bounds.right);
  for (let r = r0; r <= r1; r++) grid.fill(value, r * W + c0, r * W + c1 + 1);
}

// Even-odd scanline fill of one polygon (outer ring and holes) at the cell centres inside the leaf.
function fillPolygon(rings, bounds, value) {
  const r0 = firstRow(bounds.top), r1 = lastRow(bounds.bottom);
  const c0 = firstCol(bounds.left), c1 = lastCol(bounds.right);
  if (r0 > r1 || c0 > c1) return;
  const crossings = new Map();
  for (const ring of rings) {
    for (let i = 0; i + 1 < ring.length; i++) {
      const [x1, y1] = ring[i];
      const [x2, y2] = ring[i + 1];
      if (y1 === y2) continue;
      const ylo = Math.min(y1, y2), yhi = Math.max(y1, y2);
      const ra = Math.max(r0, firstRow(yhi)), rb = Math.min(r1, lastRow(ylo));
      for (let r = ra; r <= rb; r++) {
        const y = rowLat(r);
        const x = x1 + ((y - y1) * (x2 - x1)) / (y2 - y1);
        let list = crossings.get(r);
        if (!list) crossings.set(r, (list = []));
        list.push(x);
      }
    }
  }
  for (const [r, xs] of crossings) {
    xs.sort((a, b) => a - b);
    for (let k = 0; k + 1 < xs.length; k += 2) {
      const ca = Math.max(c0, firstCol(xs[k])), cb = Math.min(c1, lastCol(xs[k + 1]));
      if (ca <= cb) grid.fill(value, r * W + ca, r * W + cb + 1);
    }
  }
}

// Walks geo-tz's quadtree with its own bounds arithmetic, so each leaf covers exactly the cells it answers for.
function walk(node, bounds) {
  if (Array.isArray(node)) {
    if (node.length > 0) fillRect(bounds, node[0] + 1); // where two zones claim a cell, geo-tz lists its first
    return;
  }
  if (typeof node.pos === 'number' && node.len) {
    const collection = geobuf.decode(new Pbf(data.subarray(node.pos, node.pos + node.len)));
    // The first matching feature wins in geo-tz; filling in reverse order lets it overwrite the later ones.
    for (const feature of [...collection.features].reverse()) {
      const value = tzIndex.get(feature.properties.tzid) + 1;
      const geometry = feature.geometry;
      const polygons = geometry.type === 'Polygon' ? [geometry.coordinates] : geometry.coordinates;
      for (const polygon of polygons) fillPolygon(polygon, bounds, value);
    }
    return;
  }
  const midLat = bounds.midLat, midLon = bounds.midLon;
  const child = (key) => {
    const b = { ...bounds };
    if (key === 'a') { b.bottom = midLat; b.left = midLon; }
    else if (key === 'b') { b.bottom = midLat; b.right = midLon; }
    else if (key === 'c') { b.top = midLat; b.right = midLon; }
    else { b.top = midLat; b.left = midLon; }
    b.midLat = (b.top + b.bottom) / 2;
    b.midLon = (b.left + b.right) / 2;
    return b;
  };
  for (const key of ['a', 'b', 'c', 'd']) if (node[key] !== undefined) walk(node[key], child(key));
}

walk(index.lookup, { top: 89.9999, bottom: -89.9999, left: -179.9999, right: 179.9999, midLat: 0, midLon: 0 });

// Zone table: only the zones that occur, sorted by id; 0 stays the sea.
const used = new Set();
for (let i = 0; i < grid.length; i++) if (grid[i]) used.add(grid[i]);
const zones = [...used].map((v) => index.timezones[v - 1]).sort();
const remap = new Map([[0, 0]]);
for (const v of used) remap.set(v, zones.indexOf(index.timezones[v - 1]) + 1);

const bytes = [];
const u8 = (v) => bytes.push(v & 0xff);
const u16 = (v) => { u8(v); u8(v >> 8); };
const varint = (v) => { while (v >= 0x80) { u8((v & 0x7f) | 0x80); v >>>= 7; } u8(v); };
for (const ch of 'MTZB') u8(ch.charCodeAt(0));
u8(1);
u16(CELLS_PER_DEGREE);
u16(zones.length);
for (const zone of zones) { u8(zone.length); for (const ch of zone) u8(ch.charCodeAt(0)); }
let totalRuns = 0;
for (let r = 0; r < H; r++) {
  const runs = [];
  let start = 0;
  for (let c = 1; c <= W; c++) {
    if (c === W || grid[r * W + c] !== grid[r * W + start]) {
      runs.push([c - start, remap.get(grid[r * W + start])]);
      start = c;
    }
  }
  varint(runs.length);
  for (const [length, zone] of runs) { varint(length); varint(zone); }
  totalRuns += runs.length;
}

const payload = Buffer.from(bytes);
const sizeHeader = Buffer.alloc(4);
sizeHeader.writeUInt32BE(payload.length);
const preamble = Buffer.from(
  'Meridova time-zone boundaries\n' +
    `Source: timezone-boundary-builder data as shipped by the npm package geo-tz ${geoTzVersion} ` +
    '(comprehensive data set), rasterised by tools/timezone/build_boundaries.mjs\n' +
    'Licence: Open Database License (ODbL) 1.0, data (c) OpenStreetMap contributors and timezone-boundary-builder\n' +
    '\0',
  'latin1');
fs.mkdirSync(path.dirname(outFile), { recursive: true });
fs.writeFileSync(outFile, Buffer.concat([preamble, sizeHeader, zlib.deflateSync(payload, { level: 9 })]));
// Spot check against geo-tz's own exact lookup; mismatches lie within a cell of a border.
const { find } = require(path.join(geoTzDir, 'dist', 'find-all.js'));
const seaZone = (lon) => {
  const band = Math.round(-lon / 15);
  return band === 0 ? 'Etc/GMT' : `Etc/GMT${band > 0 ? '+' : ''}${band}`;
};
let mismatches = 0;
const samples = 20000;
for (let i = 0; i < samples; i++) {
  const lat = Math.random() * 170 - 85, lon = Math.random() * 359.9 - 179.95;
  const r = Math.min(H - 1, Math.floor((90 - lat) * CELLS_PER_DEGREE));
  const c = Math.min(W - 1, Math.floor((lon + 180) * CELLS_PER_DEGREE));
  const v = grid[r * W + c];
  if ((v ? index.timezones[v - 1] : seaZone(lon)) !== find(lat, lon)[0]) mismatches++;
}
console.log(`spot check: ${mismatches} of ${samples} random points differ from geo-tz`);
console.log(`${zones.length} zones, ${totalRuns} runs, payload ${payload.length} bytes, ` +
  `file ${fs.statSync(outFile).size} bytes -> ${path.relative(process.cwd(), outFile)}`);
