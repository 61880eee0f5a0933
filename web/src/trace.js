import { invoke } from './shell.js';

// One diagnostic line to native (written only when tracing is on). Never
// waits and never throws.
export function trc(msg) {
  try {
    Promise.resolve(invoke('js_log', { msg: String(msg) })).catch(() => {});
  } catch (_) {
    // tracing must never disturb the caller
  }
}
