// The time the page script began, for the start-up figures.
export const SCRIPT_T = performance.now();
