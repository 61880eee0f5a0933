// The engine host's only ways to native: the shell's page interface for
// commands, and the address of the shell's routes (module, faces,
// background modules). Both live here so that a host of another kind (the
// page tests' loopback host) serves the same page unchanged.
import { invoke } from '../shell.js';

export function call(name, args) {
  return invoke(name, args);
}

// The address of a route of the page's own origin: `tavrin://app/wasm` in
// the program, `http://127.0.0.1:<port>/wasm` under the loopback host.
export function routeUrl(path) {
  return new URL(path, document.baseURI).href;
}

// A route's bytes; a status other than 200 is an error with its number.
export async function fetchBytes(path) {
  const res = await fetch(routeUrl(path));
  if (!res.ok) throw new Error(path + ': HTTP ' + res.status);
  return new Uint8Array(await res.arrayBuffer());
}
