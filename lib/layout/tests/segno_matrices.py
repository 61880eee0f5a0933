"""Reference QR matrices from segno for the QR tests.

Reads lines "<text as hex> <version> <mask>" from standard input and writes,
for each, one line with the symbol's modules row by row as 0 (light) and
1 (dark), without quiet zone: level M, one byte segment with ECI UTF-8.
"""
import sys

import segno

for line in sys.stdin:
    hex_text, version, mask = line.split()
    qr = segno.make_qr(bytes.fromhex(hex_text), error='M', boost_error=False,
                       mode='byte', encoding='utf-8', eci=True,
                       version=int(version), mask=int(mask))
    print(''.join('1' if m else '0' for row in qr.matrix for m in row))
