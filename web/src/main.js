// The page script of the editor window. Runs deferred, after the markup has
// been parsed (and normally painted).
import './stamp.js';
import { lookUpElements } from './state.js';
import { setupTooltips } from './tooltip.js';
import { setupWindowButtons, setupDragRegions, setupTheme, revealWindow } from './chrome.js';
import { apply, autoOpen, SAFETY_REVEAL_MS } from './start.js';
import { replaceAlert } from './dialogs/boxes.js';
import { installSaveFlow } from './file/save.js';
import { installCloseGuard } from './file/close.js';
import './engine/host.js';

lookUpElements();
// The start's first questions to native go out before the rest of the
// set-up; nothing of the start runs before it, since the answers are taken
// only after this script has finished.
autoOpen();
setupTooltips();
setupWindowButtons();
setupDragRegions();
setupTheme();
replaceAlert();
installSaveFlow();
installCloseGuard();

apply();
setTimeout(revealWindow, SAFETY_REVEAL_MS);
