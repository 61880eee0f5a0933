// Opening a document in this window: native is told the new current file and
// the page reloads, so that the start sequence builds everything anew.
import { invoke } from './shell.js';
import { W, view } from './state.js';
import { setStatus } from './status.js';

export async function openInThisWindow(path, keepDraft) {
  // Unsaved changes are asked about before another document replaces them.
  if (typeof W.confirmClose === 'function' && !(await W.confirmClose())) return;
  if (!keepDraft) {
    try {
      sessionStorage.removeItem('tn_draft');
    } catch (_) {
      // a draft key that cannot be removed is left alone
    }
  }
  await invoke('set_current_file', { path: path == null ? '' : String(path) });
  location.reload();
}

// The open command: the native dialog, then this window on the welcome
// screen.
export async function openFile() {
  try {
    const path = await invoke('pick_file', {});
    if (!path) return;
    if (view.welcomeShown) await openInThisWindow(path);
  } catch (e) {
    setStatus(String(e && e.message ? e.message : e), 8000);
  }
}
