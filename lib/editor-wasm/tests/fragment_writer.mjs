// The page's paste fragment writer, test side: a block list into the
// little-endian fragment bytes (strings as a u32 byte length and UTF-8).
//   block: { p: para } | { t: { rows: [[[para…]…]…], cw: [weights], border } }
//   para:  { style?: { align, left, right, first, sa, sb, ls, hanging, bul, num, lcode, lvl }, runs: [run…] }
//   run:   { t, fam, size, b, i, u, st, sup, sub, fg, bg }
export function fragWrite(blocks) {
  let buf = new Uint8Array(4096);
  let view = new DataView(buf.buffer);
  let n = 0;
  const room = (k) => {
    if (n + k <= buf.length) return;
    const grown = new Uint8Array(Math.max(buf.length * 2, n + k));
    grown.set(buf.subarray(0, n));
    buf = grown;
    view = new DataView(buf.buffer);
  };
  const u8 = (v) => { room(1); buf[n++] = v & 0xff; };
  const u32 = (v) => { room(4); view.setUint32(n, v >>> 0, true); n += 4; };
  const f32 = (v) => { room(4); view.setFloat32(n, v ?? 0, true); n += 4; };
  const str = (s) => {
    const bytes = new TextEncoder().encode(s ?? '');
    u32(bytes.length);
    room(bytes.length);
    buf.set(bytes, n);
    n += bytes.length;
  };
  const para = (p) => {
    const s = p.style;
    u8(s ? 1 : 0);
    if (s) {
      u8(s.align ?? 0);
      for (const k of ['left', 'right', 'first', 'sa', 'sb', 'ls', 'hanging']) f32(s[k]);
      u8(s.bul ? 1 : 0);
      u8(s.num ? 1 : 0);
      str(s.lcode);
      u8(s.lvl ?? 0);
    }
    u32(p.runs.length);
    for (const r of p.runs) {
      str(r.t);
      str(r.fam);
      f32(r.size);
      u8((r.b ? 1 : 0) | (r.i ? 2 : 0) | (r.u ? 4 : 0) | (r.st ? 8 : 0) | (r.sup ? 16 : 0) | (r.sub ? 32 : 0));
      u32(r.fg ?? 0);
      u32(r.bg ?? 0xffffff);
    }
  };
  u32(blocks.length);
  for (const b of blocks) {
    if (b.t) {
      u8(1);
      const columns = Math.max(0, ...b.t.rows.map((r) => r.length));
      u32(b.t.rows.length);
      u32(columns);
      const cw = b.t.cw && b.t.cw.length === columns ? b.t.cw : [];
      u32(cw.length);
      cw.forEach(f32);
      str(b.t.border);
      for (const row of b.t.rows) {
        for (let c = 0; c < columns; c++) {
          const cell = row[c] ?? [];
          u32(cell.length);
          cell.forEach(para);
        }
      }
    } else {
      u8(0);
      para(b.p);
    }
  }
  return buf.slice(0, n);
}
