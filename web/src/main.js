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
setupTooltips();
setupWindowButtons();
setupDragRegions();
setupTheme();
replaceAlert();
installSaveFlow();
installCloseGuard();

apply();
autoOpen();
setTimeout(revealWindow, SAFETY_REVEAL_MS);
