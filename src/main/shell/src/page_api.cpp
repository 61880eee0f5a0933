/*
 * Builds the script that gives a page its bridge to native code, the short scripts that deliver
 * events, and the content policy for the page's inline scripts. page_api_script fills one template
 * from the command table and the shared names. event_script calls the emit function which that
 * template installs, so events sent before it has run are dropped. content_security_policy works
 * apart from these and reads only the html it is given.
 */
#include "shell/page_api.h"

#include <glib.h>

#include "bridge/command_table.h"
#include "bridge/json_writer.h"

namespace tavrin_app {
namespace {

// Placeholders: @RAW_REPLY@ (a JSON array of the commands whose reply is
// bytes), @HTTP@ (true or false), @COMMAND@, @WINDOW@, @RESIZE@, @CLOSE@
// (JSON strings). Message handlers and fetch are taken when the script runs,
// before any script of the page, so a page script that replaces them later
// does not reach the shell's calls.
constexpr std::string_view kScript = R"js((() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__TAVRIN__')) return;
  const RAW_REPLY = new Set(@RAW_REPLY@);
  const HTTP = @HTTP@;
  const RESIZE = @RESIZE@;
  const CLOSE = @CLOSE@;
  const fetchNow = window.fetch.bind(window);
  const handler = (name) => {
    const all = window.webkit && window.webkit.messageHandlers;
    const h = all && all[name];
    return h ? h.postMessage.bind(h) : null;
  };
  const postCommand = HTTP ? null : handler(@COMMAND@);
  const postWindow = HTTP ? null : handler(@WINDOW@);
  const text = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));

  async function viaHttp(name, body, isJson) {
    const url = '/ipc/' + encodeURIComponent(name) + (isJson ? '?json' : '');
    let res;
    try {
      res = await fetchNow(url, { method: 'POST', body, cache: 'no-store' });
    } catch (e) {
      throw 'ipc isteği başarısız: ' + text(e);
    }
    if (res.status === 200) {
      const type = res.headers.get('Content-Type') || '';
      if (type.startsWith('application/json')) return JSON.parse(await res.text());
      return await res.arrayBuffer();
    }
    if (res.status === 422) throw await res.text();
    throw 'ipc isteği reddedildi (' + res.status + ')';
  }

  function invoke(name, args) {
    try {
      if (typeof name !== 'string') throw 'komut adı metin olmalı';
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) return viaHttp(name, args, false);
      const json = JSON.stringify(args === undefined ? {} : args);
      if (HTTP || RAW_REPLY.has(name)) return viaHttp(name, json, true);
      if (!postCommand) throw 'köprü yok';
      return postCommand({ name, args: json }).then(JSON.parse, (e) => { throw text(e); });
    } catch (e) {
      return Promise.reject(text(e));
    }
  }

  const listeners = new Map();
  let nextId = 1;
  function listen(event, fn) {
    if (typeof fn !== 'function') return Promise.reject('dinleyici bir işlev olmalı');
    const id = nextId++;
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Map()));
    set.set(id, fn);
    return Promise.resolve(() => { set.delete(id); });
  }
  function emit(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const fn of [...set.values()]) {
      try { fn({ event, payload }); } catch (e) { console.error(e); }
    }
  }

  const op = (name, arg) => {
    if (!postWindow) return Promise.reject('pencere yok');
    return postWindow({ op: name, arg: arg === undefined ? null : arg }).then(JSON.parse, (e) => { throw text(e); });
  };
  // The close request: native holds it until every handler has run; one
  // that called preventDefault keeps the window, else native destroys it.
  const closeHandlers = new Map();
  let nextCloseId = 1;
  function onCloseRequested(fn) {
    if (typeof fn !== 'function') return Promise.reject('dinleyici bir işlev olmalı');
    const id = nextCloseId++;
    closeHandlers.set(id, fn);
    const watched = closeHandlers.size === 1 ? op('watchClose', true) : Promise.resolve(null);
    return watched.then(() => () => {
      if (closeHandlers.delete(id) && closeHandlers.size === 0) op('watchClose', false).catch(() => {});
    });
  }
  listen(CLOSE, async () => {
    let prevented = false;
    const event = Object.freeze({ preventDefault() { prevented = true; } });
    for (const fn of [...closeHandlers.values()]) {
      try { await fn(event); } catch (e) { console.error(e); }
    }
    op(prevented ? 'closeKept' : 'destroy').catch(() => {});
  });

  const win = Object.freeze({
    minimize: () => op('minimize'),
    maximize: () => op('maximize'),
    unmaximize: () => op('unmaximize'),
    toggleMaximize: () => op('toggleMaximize'),
    close: () => op('close'),
    destroy: () => op('destroy'),
    startDragging: () => op('startDragging'),
    setFullscreen: (on) => op('setFullscreen', !!on),
    isMaximized: () => op('isMaximized'),
    isFullscreen: () => op('isFullscreen'),
    isMinimized: () => op('isMinimized'),
    isVisible: () => op('isVisible'),
    isFocused: () => op('isFocused'),
    innerSize: () => op('innerSize'),
    outerSize: () => op('outerSize'),
    scaleFactor: () => op('scaleFactor'),
    onResized: (fn) => listen(RESIZE, fn),
    onCloseRequested,
  });
  const fixed = (value) => ({ value, writable: false, configurable: false, enumerable: false });
  Object.defineProperty(window, '__TAVRIN__', fixed(Object.freeze({ invoke, listen, window: win })));
  Object.defineProperty(window, '__TAVRIN_EMIT__', fixed(emit));
})();
)js";

// Replaces the first occurrence only, which suffices as each placeholder stands once in the
// template. A placeholder that is not found leaves the text unchanged without a word.
void replace(std::string& text, std::string_view placeholder, std::string_view value) {
  const std::size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

// The result includes its quotes, so the template has none around its placeholders.
std::string json_text(std::string_view value) {
  std::string out;
  json::append_string(out, value);
  return out;
}

// JSON text made safe to stand inside a script: "<" cannot close a script
// element, and U+2028 and U+2029 cannot end a line, whatever parser reads
// it. They only occur inside strings there, where the escapes mean the same.
std::string script_safe(std::string_view json) {
  std::string out;
  out.reserve(json.size() + 16);
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
               (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      // Both characters are three bytes long in UTF-8 and differ in the last: E2 80 A8 and E2 80
      // A9. Other characters that begin with E2 are copied byte by byte.
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // Skips two bytes; the loop's own step passes the third.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters are folded, whatever the locale, which is enough for tag and attribute
    // names.
    if (g_ascii_tolower(a[i]) != g_ascii_tolower(b[i])) return false;
  }
  return true;
}

std::size_t find_ignoring_case(std::string_view text, std::string_view needle, std::size_t from) {
  // Adding on the left avoids an unsigned underflow when the needle is longer than the text. With
  // 10 characters and a needle of 7 the last start tried is 3.
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    if (equals_ignoring_case(text.substr(i, needle.size()), needle)) return i;
  }
  return std::string_view::npos;
}

// Whether a start tag's attribute text names a source file.
bool has_src_attribute(std::string_view attributes) {
  for (std::size_t at = find_ignoring_case(attributes, "src", 0); at != std::string_view::npos;
       at = find_ignoring_case(attributes, "src", at + 3)) {
    // "data-src" is not taken, as a hyphen stands before the match. The search then moves on, so a
    // later " src =" is still found, spaces before the equals sign included.
    const bool starts_name = at == 0 || g_ascii_isspace(attributes[at - 1]);
    std::size_t after = at + 3;
    while (after < attributes.size() && g_ascii_isspace(attributes[after])) ++after;
    if (starts_name && after < attributes.size() && attributes[after] == '=') return true;
  }
  return false;
}

std::string sha256_base64(std::string_view data) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(data.data()), static_cast<gssize>(data.size()));
  guint8 digest[32];
  // Passes the buffer size in and receives the digest's length back, 32 bytes for SHA-256; the
  // base64 text is then 44 characters.
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* encoded = g_base64_encode(digest, length);
  std::string out(encoded);
  g_free(encoded);
  return out;
}

}  // namespace

// The transport decides how the page's invoke travels. Over Http everything is posted to /ipc/ and
// window operations are rejected. Otherwise commands go to a message handler, except those with a
// buffer as argument or bytes as reply, which are still posted. A posted call resolves on status
// 200 and rejects with the command's own error text on 422, matching what ipc_answer sends.
std::string page_api_script(PageTransport transport) {
  std::string raw_reply = "[";
  for (const CommandSpec& spec : command_table()) {
    if (!spec.raw_reply) continue;
    // A length above 1 means a name already follows the bracket. With no such command the result
    // is "[]", still a valid argument for Set.
    if (raw_reply.size() > 1) raw_reply += ',';
    json::append_string(raw_reply, spec.name);
  }
  raw_reply += ']';
  std::string script(kScript);
  replace(script, "@RAW_REPLY@", raw_reply);
  replace(script, "@HTTP@", transport == PageTransport::Http ? "true" : "false");
  replace(script, "@RESIZE@", json_text(kResizeEvent));
  // The script listens for this event itself and awaits the close handlers one after another, so a
  // slow one delays the answer. It sends watchClose with true when the first handler is added and
  // with false when the last is removed.
  replace(script, "@CLOSE@", json_text(kCloseEvent));
  // The script looks up this handler and the window one once, when it runs. They must be
  // registered by then, or every call that needs them is rejected.
  replace(script, "@COMMAND@", json_text(kCommandHandler));
  replace(script, "@WINDOW@", json_text(kWindowHandler));
  return script;
}

// The event name is encoded here, but the payload must already be valid JSON, since it is placed
// in the script as an expression.
std::string event_script(std::string_view event, std::string_view payload_json) {
  std::string script = "typeof window.__TAVRIN_EMIT__==='function'&&window.__TAVRIN_EMIT__(";
  script += script_safe(json_text(event));
  script += ',';
  script += script_safe(payload_json);
  script += ");";
  return script;
}

// Allows each inline script by the hash of its text. The html passed in must therefore be exactly
// what is served: one changed space inside a script and the browser refuses to run it.
std::string content_security_policy(std::string_view html) {
  std::string hashes;
  for (std::size_t at = find_ignoring_case(html, "<script", 0); at != std::string_view::npos;) {
    const std::size_t tag_end = html.find('>', at);
    if (tag_end == std::string_view::npos) break;
    const std::size_t close = find_ignoring_case(html, "</script", tag_end + 1);
    // An element without an end tag stops the scan; the hashes gathered so far are kept.
    if (close == std::string_view::npos) break;
    // 7 is the length of "<script", so a tag with type="module" leaves the text from the space
    // after the name up to the closing bracket.
    const std::string_view attributes = html.substr(at + 7, tag_end - at - 7);
    // "<scripts>" is no script element.
    const bool is_script = attributes.empty() || g_ascii_isspace(attributes.front()) || attributes.front() == '/';
    // Scripts loaded from a file need no hash, as 'self' covers those of the page's own origin.
    if (is_script && !has_src_attribute(attributes)) {
      // The text is hashed untrimmed, because the browser also counts the line breaks next to the
      // tags.
      hashes += " 'sha256-" + sha256_base64(html.substr(tag_end + 1, close - tag_end - 1)) + "'";
    }
    // Continues after the 8 characters of "</script", so a "<script" inside a script's own text is
    // not taken for another element.
    at = find_ignoring_case(html, "<script", close + 8);
  }
  // 'wasm-unsafe-eval' lets WebAssembly compile without also allowing eval of JavaScript text.
  return "script-src 'self'" + hashes +
         " 'wasm-unsafe-eval'; frame-src 'none'; object-src 'none'; base-uri 'none'";
}

}  // namespace tavrin_app
