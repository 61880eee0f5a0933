// The status bar's message slot and the page's small text helpers.

let stickyUntil = 0;

// Writes the status message. `sticky` (ms) keeps it from being cleared by
// empty messages for that long; a new non-empty message always replaces it.
export function setStatus(m, sticky) {
  const el = document.getElementById('st-msg');
  if (!el) return;
  const text = m == null ? '' : String(m);
  if (!text && Date.now() < stickyUntil) return;
  el.textContent = text;
  el.title = text;
  stickyUntil = text && sticky ? Date.now() + sticky : 0;
}

// Escapes text for markup built by hand, quotes included, so that it is safe
// in attribute values too.
export function escapeHtml(s) {
  return String(s == null ? '' : s).replace(/[&<>"']/g, (c) =>
    ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
}

// The text of s cut to n − 1 code units and "…" when it is longer than n.
export function clip(s, n) {
  const t = s == null ? '' : String(s);
  return t.length > n ? t.slice(0, n - 1) + '…' : t;
}

export function cssEsc(s) {
  if (typeof CSS !== 'undefined' && CSS.escape) return CSS.escape(s);
  return String(s).replace(/["\\]/g, '\\$&');
}

// "0 KB", whole KB (at least 1) below 1 MiB, MB with one decimal above.
export function fmtSize(n) {
  if (!n) return '0 KB';
  if (n < 1048576) return Math.max(1, Math.round(n / 1024)) + ' KB';
  return (n / 1048576).toFixed(1) + ' MB';
}
