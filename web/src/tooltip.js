// The page's own tooltip in place of the browser's: one set of delegated
// listeners for every element with a title, present or added later.

const DELAY = 230;
const M = 6;

export function setupTooltips(doc = document) {
  const tip = doc.getElementById('tn-tip');
  if (!tip) return;
  let current = null;
  let timer = 0;

  const hide = () => {
    tip.classList.remove('on');
    current = null;
    clearTimeout(timer);
    timer = 0;
  };

  const show = (el) => {
    tip.textContent = el.getAttribute('data-tntip');
    tip.style.left = '0px';
    tip.style.top = '0px';
    tip.classList.add('on');
    const r = el.getBoundingClientRect();
    const w = tip.offsetWidth;
    const h = tip.offsetHeight;
    const vw = window.innerWidth;
    const vh = window.innerHeight;
    let x = r.left;
    let y = r.bottom + 6;
    if (y + h > vh - M) y = r.top - h - 6;
    if (y < M) y = M;
    x = Math.max(M, Math.min(x, vw - w - M));
    tip.style.left = Math.round(x) + 'px';
    tip.style.top = Math.round(y) + 'px';
  };

  doc.addEventListener('pointerover', (e) => {
    const el = e.target instanceof Element ? e.target.closest('[title],[data-tntip]') : null;
    if (!el) return;
    const title = el.getAttribute('title');
    if (title) {
      el.setAttribute('data-tntip', title);
      el.removeAttribute('title');
    }
    if (!el.getAttribute('data-tntip') || el === current) return;
    current = el;
    clearTimeout(timer);
    timer = setTimeout(() => {
      timer = 0;
      if (current === el && el.isConnected) show(el);
    }, DELAY);
  }, true);

  doc.addEventListener('pointerout', (e) => {
    if (!current) return;
    const to = e.relatedTarget;
    if (to instanceof Node && current.contains(to)) return;
    hide();
  }, true);
  doc.addEventListener('pointerdown', hide, true);
  doc.addEventListener('scroll', hide, true);
  window.addEventListener('blur', hide);
}
