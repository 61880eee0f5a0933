#!/usr/bin/python3
"""Judges the editor's HTML and RTF copies (rich_export_oracle_test.cpp).

Reads one JSON case per line: the HTML fragment, the RTF document (or
null) and, per exported paragraph, its runs as the model holds them.
HTML goes through html5lib in strict mode and tinycss2; RTF through the
small reader below. Prints "ok", or the problems found.
"""
import json
import math
import sys
import urllib.parse

import html5lib
import tinycss2

# Elements and attributes a fragment may hold, and the declarations of
# each element's style.
ATTRS = {
    'p': {'class', 'align', 'style'}, 'li': {'class', 'align', 'style'},
    'ul': {'style'}, 'ol': {'style'}, 'span': {'style'},
    'b': set(), 'i': set(), 'u': set(), 's': set(), 'sub': set(), 'sup': set(),
    'a': {'href'}, 'img': {'src', 'width', 'height', 'style'},
    'table': {'border', 'width', 'style'}, 'tbody': set(), 'tr': set(), 'td': {'style'},
}
PARA_DECLS = {'text-align', 'margin-top', 'margin-bottom', 'margin-left', 'margin-right',
              'text-indent', 'line-height', 'mso-tab-stops'}
DECLS = {
    'p': PARA_DECLS, 'li': PARA_DECLS, 'ul': {'margin', 'padding-left'}, 'ol': {'margin', 'padding-left'},
    'span': {'font-family', 'font-size', 'color', 'background-color'},
    'img': {'width', 'height'}, 'table': {'width', 'border-collapse', 'border'},
    'td': {'padding', 'vertical-align', 'width', 'border'},
}
FLAG_OF_TAG = {'b': 'b', 'i': 'i', 'u': 'u', 's': 's', 'sup': 'p', 'sub': 'd'}


def html_refused(c):
    o = ord(c)
    if o < 0x20:
        return c not in '\t\n\r'
    if 0x7F <= o <= 0x9F or 0xD800 <= o <= 0xDFFF or o > 0x10FFFF:
        return True
    return 0xFDD0 <= o <= 0xFDEF or (o & 0xFFFE) == 0xFFFE


def chars_of(code_points):
    out = []
    for cp in code_points:
        out.append(chr(cp) if cp <= 0x10FFFF else '\uFFFF\uFFFF')  # past Unicode: refused either way
    return out


def safe_link(url):
    """The address as a browser would read it, when it opens a page or a
    mail (or names no scheme); None otherwise."""
    if url is None:
        return None
    clean = url.strip(''.join(chr(i) for i in range(0x21)))
    clean = clean.replace('\t', '').replace('\n', '').replace('\r', '')
    if not clean:
        return None
    scheme = urllib.parse.urlsplit(clean).scheme.lower()
    return clean if scheme in ('', 'http', 'https', 'mailto') else None


def declarations(style, problems, where):
    out = {}
    for item in tinycss2.parse_declaration_list(style, skip_comments=True, skip_whitespace=True):
        if item.type != 'declaration':
            problems.append(f'{where}: style {style!r} does not parse ({item.type})')
            continue
        if item.name in out:
            problems.append(f'{where}: {item.name} declared twice in {style!r}')
        out[item.name] = [t for t in item.value if t.type != 'whitespace']
    return out


def check_html(case, problems):
    html = case['html']
    parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
    try:
        fragment = parser.parseFragment(html)
    except Exception as error:  # html5lib raises ParseError in strict mode
        problems.append(f'html5lib refuses the fragment: {error}: {html[:300]!r}')
        return
    paras = []
    for el in fragment.iter():
        if el is fragment:
            continue
        tag = el.tag
        if tag not in ATTRS:
            problems.append(f'unexpected element <{tag}>')
            continue
        extra = set(el.attrib) - ATTRS[tag]
        if extra:
            problems.append(f'<{tag}> has attributes {sorted(extra)}')
        if 'style' in el.attrib:
            decls = declarations(el.attrib['style'], problems, f'<{tag}>')
            wrong = set(decls) - DECLS.get(tag, set())
            if wrong:
                problems.append(f'<{tag}> style declares {sorted(wrong)}')
            if tag == 'span':
                family = decls.get('font-family', [])
                if len(family) != 1 or family[0].type != 'string':
                    problems.append(f'span font-family is not one string: {el.attrib["style"]!r}')
        if tag == 'a':
            href = el.attrib.get('href', '')
            if safe_link(href) != href:
                problems.append(f'unsafe or unclean href {href!r}')
        if tag == 'img' and not el.attrib.get('src', '').startswith(('data:image/png;base64,', 'data:image/jpeg;base64,')):
            problems.append(f'img src {el.attrib.get("src")!r}')
        if tag in ('p', 'li'):
            paras.append(el)
    expected = case['paras']
    if len(paras) != len(expected):
        problems.append(f'{len(paras)} paragraphs in the HTML, {len(expected)} exported')
        return
    for index, (el, want) in enumerate(zip(paras, expected)):
        if want['objects']:
            continue
        got = []

        def gather(node, flags, family, href):
            tag = node.tag
            if tag in FLAG_OF_TAG:
                flags = flags | {FLAG_OF_TAG[tag]}
            elif tag == 'span':
                value = declarations(node.attrib.get('style', ''), [], '').get('font-family', [])
                family = value[0].value if value else None
            elif tag == 'a':
                href = node.attrib.get('href')
            for c in node.text or '':
                got.append((c, frozenset(flags), family, href))
            for child in node:
                gather(child, flags, family, href)
                for c in child.tail or '':
                    got.append((c, frozenset(flags), family, href))

        gather(el, frozenset(), None, None)
        want_chars = []
        for run in want['runs']:
            family = ''.join(c for c in run['f'] if not (ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F))
            for c in chars_of(run['t']):
                if c in '\n\r':
                    continue
                for one in ('\uFFFD' if html_refused(c[0]) else c)[:1]:
                    want_chars.append((one, frozenset(run['k']), family, safe_link(run['l'])))
        if not want_chars:
            if [c for c, *_ in got] != ['\xa0'] or any(f is not None for _, _, f, _ in got):
                problems.append(f'paragraph {index}: an empty piece is not "&nbsp;": {got!r}')
            continue
        norm = lambda items: [(c.replace('\xa0', ' '), k, f, h) for c, k, f, h in items]
        if norm(got) != norm(want_chars):
            text_got = ''.join(c for c, *_ in got)
            text_want = ''.join(c for c, *_ in want_chars)
            if text_got.replace('\xa0', ' ') != text_want.replace('\xa0', ' '):
                problems.append(f'paragraph {index}: text {text_got!r}, expected {text_want!r}')
            else:
                first = next(i for i, (a, b) in enumerate(zip(norm(got), norm(want_chars))) if a != b)
                problems.append(f'paragraph {index}: character {first} styled {got[first]!r}, '
                                f'expected {want_chars[first]!r}')


# ---------------------------------------------------------------------------
# RTF

RTF_WORDS = {'rtf', 'ansi', 'ansicpg', 'deff', 'fonttbl', 'f', 'froman', 'colortbl', 'red', 'green',
             'blue', 'pard', 'ql', 'qc', 'qr', 'qj', 'li', 'ri', 'fi', 'sb', 'sa', 'sl', 'slmult',
             'tqr', 'tqc', 'tqdec', 'tx', 'fs', 'b', 'i', 'ul', 'strike', 'super', 'sub', 'cf', 'tab',
             'par', 'u'}


def rtf_tokens(text, problems):
    """('{',), ('}',), ('word', name, param), ('text', chars)."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if ord(c) > 0x7F:
            problems.append(f'RTF byte {c!r} outside ASCII')
            return out
        if c in '{}':
            out.append((c,))
            i += 1
        elif c == '\\':
            if i + 1 < n and text[i + 1].isalpha() and text[i + 1].isascii():
                j = i + 1
                while j < n and text[j].isascii() and text[j].isalpha():
                    j += 1
                name = text[i + 1:j]
                k = j
                if k < n and text[k] == '-':
                    k += 1
                while k < n and text[k].isdigit():
                    k += 1
                param = int(text[j:k]) if k > j and text[j:k] != '-' else None
                if k < n and text[k] == ' ':
                    k += 1
                if name not in RTF_WORDS:
                    problems.append(f'unknown RTF control word \\{name}')
                if param is not None and not -2**31 <= param < 2**31:
                    problems.append(f'RTF parameter \\{name}{param} past 32 bits')
                out.append(('word', name, param))
                i = k
                if name == 'u':
                    if param is None or not -2**15 <= param < 2**15:
                        problems.append(f'\\u with parameter {param}')
                    if i >= n or text[i] != '?':
                        problems.append('\\u without its "?" replacement')
                    else:
                        i += 1
            elif i + 1 < n and text[i + 1] in '\\{}':
                out.append(('text', text[i + 1]))
                i += 2
            else:
                problems.append(f'RTF control symbol {text[i:i + 2]!r}')
                return out
        else:
            out.append(('text', c))
            i += 1
    return out


def rtf_read(text, problems):
    """The font names, colours and paragraphs (lists of runs: text, word
    map) of our RTF form."""
    tokens = rtf_tokens(text, problems)
    depth, low = 0, 0
    for t in tokens:
        depth += {'{': 1, '}': -1}.get(t[0], 0)
        low = min(low, depth)
        if depth == 0 and t is not tokens[-1]:
            problems.append('RTF text after the document group closed')
            break
    if depth != 0 or low < 0 or not tokens or tokens[0] != ('{',):
        problems.append('RTF groups do not balance')
        return None
    fonts, colours, paras, pard_words = [], [], [], []
    i = 1
    units = []

    def flush_units(out):
        if units:
            raw = b''.join(u.to_bytes(2, 'little') for u in units)
            out.append(raw.decode('utf-16-le', errors='replace'))
            units.clear()

    current, run = None, None
    while i < len(tokens) - 1:
        t = tokens[i]
        if t == ('{',) and tokens[i + 1][:2] == ('word', 'fonttbl'):
            i += 2
            while tokens[i] != ('}',):
                assert tokens[i] == ('{',)
                i += 1
                name = []
                while tokens[i] != ('}',):
                    if tokens[i][0] == 'text':
                        flush_units(name)
                        name.append(tokens[i][1])
                    elif tokens[i][1] == 'u':
                        units.append(tokens[i][2] & 0xFFFF)
                    i += 1
                flush_units(name)
                joined = ''.join(name)
                if not joined.endswith(';') or joined.count(';') != 1:
                    problems.append(f'font entry {joined!r} is not one name and ";"')
                fonts.append(joined[:-1])
                i += 1
            i += 1
        elif t == ('{',) and tokens[i + 1][:2] == ('word', 'colortbl'):
            i += 2
            entry = {}
            while tokens[i] != ('}',):
                if tokens[i][0] == 'word':
                    entry[tokens[i][1]] = tokens[i][2]
                elif tokens[i] == ('text', ';'):
                    colours.append((entry.get('red', 0) << 16) | (entry.get('green', 0) << 8) | entry.get('blue', 0))
                    entry = {}
                i += 1
            i += 1
        elif t[:2] == ('word', 'pard'):
            current = []
            paras.append(current)
            pard = {}
            pard_words.append(pard)
            i += 1
            while tokens[i][0] == 'word' and tokens[i][1] not in ('par', 'pard'):
                pard[tokens[i][1]] = tokens[i][2]
                i += 1
        elif t == ('{',):
            run = {'words': {}, 'text': []}
            i += 1
            while tokens[i] != ('}',):
                tok = tokens[i]
                if tok[0] == 'text':
                    flush_units(run['text'])
                    run['text'].append(tok[1])
                elif tok[1] == 'u':
                    units.append(tok[2] & 0xFFFF)
                elif tok[1] == 'tab':
                    flush_units(run['text'])
                    run['text'].append('\t')
                else:
                    run['words'][tok[1]] = tok[2]
                i += 1
            flush_units(run['text'])
            run['text'] = ''.join(run['text'])  # the space ending the words went with them
            if current is None:
                problems.append('RTF run outside a paragraph')
            else:
                current.append(run)
            i += 1
        else:
            i += 1
    return fonts, colours, paras, pard_words


def half_away(x):
    if not math.isfinite(x):
        return 0
    r = math.floor(abs(x) + 0.5)
    return int(math.copysign(r, x))


def check_rtf(case, problems):
    rtf = case['rtf']
    objects = any(p['objects'] for p in case['paras'])
    if rtf is None:
        return
    if objects:
        problems.append('an RTF form for a selection holding an object')
        return
    read = rtf_read(rtf, problems)
    if read is None:
        return
    fonts, colours, paras, pard_words = read
    if len(paras) != len(case['paras']):
        problems.append(f'{len(paras)} RTF paragraphs, {len(case["paras"])} exported')
        return
    for index, (words, want) in enumerate(zip(pard_words, case['paras'])):
        if 'a' not in want:
            continue
        align = ('ql', 'qc', 'qr', 'qj')[want['a']] if want['a'] < 4 else 'ql'
        if align not in words:
            problems.append(f'RTF paragraph {index}: alignment {sorted(words)}, expected \\{align}')
        for word in ('li', 'ri', 'fi', 'sb', 'sa'):
            twips = max(-2**31, min(2**31 - 1, half_away(want[word] * 20)))
            if words.get(word) != (twips if twips != 0 else None):
                problems.append(f'RTF paragraph {index}: \\{word}{words.get(word)} for {want[word]} pt')
    for index, (got, want) in enumerate(zip(paras, case['paras'])):
        if len(got) != len(want['runs']):
            problems.append(f'RTF paragraph {index}: {len(got)} runs, expected {len(want["runs"])}')
            continue
        for run, w in zip(got, want['runs']):
            text = ''
            for c in chars_of(w['t']):
                if c in '\n\r':
                    continue
                o = ord(c[0])
                text += '\uFFFD' if (o < 0x20 and c != '\t') or 0xD800 <= o <= 0xDFFF or len(c) > 1 else c
            if run['text'] != text:
                problems.append(f'RTF paragraph {index}: text {run["text"]!r}, expected {text!r}')
            words = run['words']
            flags = ''.join(f for f, word in zip('biuspd', ('b', 'i', 'ul', 'strike', 'super', 'sub')) if word in words)
            if sorted(flags) != sorted(w['k']):
                problems.append(f'RTF paragraph {index}: flags {flags}, expected {w["k"]}')
            if words.get('fs') != max(-2**31, min(2**31 - 1, half_away(w['z'] * 2))):
                problems.append(f'RTF paragraph {index}: \\fs{words.get("fs")} for size {w["z"]}')
            family = ''.join('\uFFFD' if ord(c) < 0x20 else c for c in w['f'] if c not in ';\n\r')
            f = words.get('f')
            if f is None or not 0 <= f < len(fonts) or fonts[f] != family:
                problems.append(f'RTF paragraph {index}: font {f} {fonts[f] if f is not None and 0 <= f < len(fonts) else None!r}, expected {family!r}')
            cf = words.get('cf')
            # Entry 0 is the empty one before the first ";".
            if (cf is None) != (w['c'] == 0) or (cf is not None and (not 1 <= cf < len(colours) or colours[cf] != w['c'])):
                problems.append(f'RTF paragraph {index}: colour {cf}, expected {w["c"]:06X}')


def main():
    problems = []
    with open(sys.argv[1], encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            case = json.loads(line)
            found = []
            check_html(case, found)
            check_rtf(case, found)
            problems += [f'case {number}: {p}' for p in found[:5]]
    print('\n'.join(problems[:40]) if problems else 'ok')


if __name__ == '__main__':
    main()
