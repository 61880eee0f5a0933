// The shell's page interface: commands, events and the window handle. The
// shell installs it before any page script runs; the page cannot work
// without it.
const api = window.__TAVRIN__;
if (!api || typeof api.invoke !== 'function') {
  throw new Error('kabuk arayüzü yok (__TAVRIN__)');
}

export function invoke(name, args) {
  return api.invoke(name, args);
}

export function listen(event, fn) {
  return api.listen(event, fn);
}

// The current window's handle; absent in some hosts, and every use
// tolerates that.
export const appWin = api.window || null;
