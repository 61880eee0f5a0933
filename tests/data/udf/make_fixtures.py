#!/usr/bin/python3
"""Builds the UDF fixtures of this folder: small archives whose content.xml
is written out by hand, each named for the part of the format it covers.

Run with the Debian python (/usr/bin/python3 make_fixtures.py) from any
folder; the files are rewritten in place, byte for byte the same each time.
"""
import io
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
EPOCH = (1980, 1, 1, 0, 0, 0)

HEAD = '<?xml version="1.0" encoding="UTF-8" ?>\n'
STYLES = ('<styles><style name="default" />'
          '<style name="hvl-default" family="Times New Roman" size="12" /></styles>\n')
PAGE = ('<properties><pageFormat mediaSizeName="1" leftMargin="42.52" rightMargin="42.52" '
        'topMargin="42.52" bottomMargin="42.52" paperOrientation="1" headerFOffset="20" '
        'footerFOffset="20" /></properties>\n')


def content_xml(text, elements, properties=PAGE, styles=STYLES, extras='', format_id='1.8'):
    return (HEAD + '<template format_id="%s">\n' % format_id +
            '<content><![CDATA[' + text + ']]></content>\n' + properties +
            '<elements resolver="hvl-default">\n' + elements + '</elements>\n' +
            styles + extras + '</template>\n').encode('utf-8')


def entry(name, compress=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, EPOCH)
    info.compress_type = compress
    info.external_attr = 0o100644 << 16
    return info


def write(name, entries, stream=False):
    """entries: (name, bytes) or (name, bytes, compression). A streamed
    archive goes through a pipe-like sink, so every entry gets a data
    descriptor after its data instead of sizes in its header."""
    sink = io.BytesIO()
    target = Unseekable(sink) if stream else sink
    with zipfile.ZipFile(target, 'w') as archive:
        for item in entries:
            info = entry(item[0], item[2] if len(item) > 2 else zipfile.ZIP_DEFLATED)
            if stream:
                with archive.open(info, 'w') as out:
                    out.write(item[1])
            else:
                archive.writestr(info, item[1])
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(sink.getvalue())


class Unseekable(io.RawIOBase):
    def __init__(self, sink):
        self.sink = sink

    def writable(self):
        return True

    def write(self, data):
        return self.sink.write(data)

    def seekable(self):
        return False

    def tell(self):
        raise OSError('not seekable')

    def flush(self):
        pass


def page_format_background():
    text = 'Sayfa düzeni\n'
    properties = (
        '<properties><pageFormat mediaSizeName="3" leftMargin="70.87" rightMargin="56.69" '
        'topMargin="28.35" bottomMargin="1.5e1" paperOrientation="0" headerFOffset="+12" '
        'footerFOffset="14.17" gutter="2" />'
        '<bgImage bgImageSource="resources/modules/3/1.png" bgImageLeftMargin="28" '
        'bgImageRigtMargin="28" bgImageUpMargin="42" bgImageBottomMargin="42" />'
        '<watermark opacity="0.2"><layer /></watermark></properties>\n')
    elements = '<paragraph><content startOffset="0" length="13" /></paragraph>\n'
    write('page_format_background.udf', [('content.xml', content_xml(text, elements, properties))])


def paragraph_attributes():
    lines = ['Sola', 'Ortaya', 'Sağa', 'İki yana', 'Yedi', 'Harf', 'Madde', 'Sıra', 'Sayfa']
    text = ''.join(line + '\n' for line in lines)
    attrs = [
        'Alignment="0" LeftIndent="36" RightIndent="18.5" FirstLineIndent="-12" SpaceAbove="6" '
        'SpaceBelow="3.25" LineSpacing="0.5" Hanging="9" TabSet="36:1:2,72.5:4:0,100:3:9,x:1,144"',
        'Alignment="1" resolver="Başlık 1"',
        'Alignment="2" LeftIndent="sol"',
        'Alignment="3" FirstLineIndent="35.4"',
        'Alignment="7"',
        'Alignment="x"',
        'Bulleted="true" ListLevel="1" LeftIndent="18"',
        'Numbered="true" ListLevel="2" NumberType="NUMBER_TYPE_ROMAN_BIG_DOT" Bulleted="TRUE"',
        'PageBreakBefore="true"',
    ]
    elements = ''
    start = 0
    for line, a in zip(lines, attrs):
        length = len(line) + 1
        elements += '<paragraph %s><content startOffset="%d" length="%d" /></paragraph>\n' % (a, start, length)
        start += length
    write('paragraph_attributes.udf', [('content.xml', content_xml(text, elements))])


def run_attributes():
    text = 'Kalın eğik\tboşluk bağlantı 12,5\n'
    elements = (
        '<paragraph>'
        '<content startOffset="0" length="5" family="Arial" size="14" bold="true" italic="true" '
        'underline="true" strikethrough="true" superscript="true" subscript="true" '
        'foreground="-16776961" background="-256" />'
        '<space startOffset="5" length="1" bold="true" />'
        '<content startOffset="6" length="4" italic="TRUE" />'
        '<tab startOffset="10" length="1" />'
        '<content startOffset="11" length="7" size="12.5" foreground="0" background="16777215" />'
        '<content startOffset="18" length="9" underline="true" foreground="-16776961" '
        'urlLinkData="https://www.uyap.gov.tr/?a=1&amp;b=2" />'
        '<content startOffset="27" length="5" size="12,5" foreground="mavi" />'
        '</paragraph>\n')
    write('run_attributes.udf', [('content.xml', content_xml(text, elements))])


def inline_objects():
    png = ('iVBORw0KGgoAAAANSUhEUgAAABgAAAAQCAIAAACDRijCAAAAIElEQVR42mNkYGjgYmCgHLEw8DNQBYwaNGrQq'
           'EEj1SAA0KAChZjkBr8AAAAASUVORK5CYII=')
    text = 'Resim \u00b8 formül \u00b8 barkod \u00b8 yer \u00b8\n'
    elements = (
        '<paragraph>'
        '<content startOffset="0" length="6" />'
        '<image startOffset="6" length="1" imageData="%s" width="24" height="16" imageBorder="true" />'
        '<content startOffset="7" length="8" />'
        '<image startOffset="15" length="1" imageData="%s" width="48" height="16" '
        'latexSource="\\frac{a}{b} &lt; 1" formulaDescent="4.5" />'
        '<content startOffset="16" length="8" />'
        '<barcode startOffset="24" length="1" barcodeData="TAVRIN-42" />'
        '<content startOffset="25" length="5" />'
        '<bookmark startOffset="30" length="1" name="b1"><note>içi okunmaz</note></bookmark>'
        '<content startOffset="31" length="1" />'
        '</paragraph>\n') % (png, png)
    write('inline_objects.udf', [('content.xml', content_xml(text, elements))])


def tables():
    cells = ['A1', 'B1', 'A2', 'İç', 'B2', 'Son']
    text = ''.join(c + '\n' for c in cells)
    offsets = []
    start = 0
    for c in cells:
        offsets.append((start, len(c) + 1))
        start += len(c) + 1

    def para(i):
        return '<paragraph><content startOffset="%d" length="%d" /></paragraph>\n' % offsets[i]

    elements = (
        '<table columnCount="2" columnSpans="100,200" border="borderCell" borderWidth="1" '
        'borderColor="-16777216" fillMajorSpace="true">\n'
        '<row rowType="headerRow" rowName="başlık">\n'
        '<cell cellSpan="1" background="-2236929" borderWidth="2" borderColor="-65536">\n' + para(0) + '</cell>\n'
        '<cell>\n' + para(1) + '</cell>\n'
        '<cell/>\n'
        '</row>\n'
        '<group><row>\n'
        '<cell>\n' + para(2) +
        '<table columnCount="1">\n<row>\n<cell>\n' + para(3) + '</cell>\n</row>\n</table>\n'
        '</cell>\n'
        '<cell>\n' + para(4) + '</cell>\n'
        '</row></group>\n'
        '</table>\n'
        '<table columnCount="3" />\n' + para(5))
    write('tables.udf', [('content.xml', content_xml(text, elements))])


def header_footer_page_break():
    text = 'Başlık\nGövde\n\n\nAlt\n'
    elements = (
        '<header startPage="1">\n'
        '<paragraph Alignment="1"><content startOffset="0" length="7" bold="true" /></paragraph>\n'
        '</header>\n'
        '<paragraph><content startOffset="7" length="6" /></paragraph>\n'
        '<page-break startOffset="13" length="1" />\n'
        '<paragraph><content startOffset="14" length="1" /></paragraph>\n'
        '<footer startPage="1" pageNumber-spec="BSP32_2088" pageNumber-fontFace="Arial" '
        'pageNumber-fontSize="10">\n'
        '<paragraph><content startOffset="15" length="4" /></paragraph>\n'
        '</footer>\n')
    write('header_footer_page_break.udf', [('content.xml', content_xml(text, elements))])


def styles_and_unknown_elements():
    text = 'Gövde\nKesit\n'
    styles = (
        '<styles><style name="default" />'
        '<style name="hvl-default" family="Times New Roman" size="12" />'
        '<style name="Başlık 1" resolver="hvl-default" bold="true" size="14"><note /></style>'
        '<style family="Arial" />'
        '<other name="x" /></styles>\n')
    elements = (
        '<paragraph resolver="Başlık 1"><content startOffset="0" length="6" /></paragraph>\n'
        '<section id="s1" kind="ayraç">\n'
        '<paragraph><content startOffset="6" length="6" /></paragraph>\n'
        '</section>\n'
        '<marker id="m1" />\n')
    extras = ('<!-- yorum -->\n<?tavrin not?>\n<webID id="123456789" />\n'
              '<signatureInfo mode="none">\n  <!-- kept --><who a="1"/>\n</signatureInfo>\n')
    body = content_xml(text, elements, styles=styles, extras=extras, format_id='1.5')
    body = body.replace(b'<template', b'<!DOCTYPE template>\n<template', 1)
    write('styles_and_unknown_elements.udf', [('content.xml', body)])


def archive_entries():
    text = 'İmzalı\n'
    elements = '<paragraph><content startOffset="0" length="7" /></paragraph>\n'
    properties = ('<?xml version="1.0" encoding="UTF-8"?>\n<properties>'
                  '<entry key="uyapsicil">123456</entry>'
                  '<entry key="uyapdogrulamakodu">Xq2 &amp; 7</entry></properties>\n').encode('utf-8')
    write('archive_entries.udf', [
        ('content.xml', content_xml(text, elements, format_id='1.4')),
        ('sign.sgn', bytes(range(256))),
        ('documentproperties.xml', properties),
        ('Pictures/ek.bin', b'\x00\x01\x02sakla\xff', zipfile.ZIP_STORED),
        ('notlar/ör nek.txt', 'Türkçe ad\n'.encode('utf-8')),
    ])


def data_descriptors():
    text = 'Akışla yazılmış\n'
    elements = '<paragraph><content startOffset="0" length="16" /></paragraph>\n'
    write('data_descriptors.udf', [
        ('content.xml', content_xml(text, elements)),
        ('ek.txt', b'ek veri\n'),
    ], stream=True)


def escapes_and_unusual_text():
    # The text: a CDATA section, a text node with references (a carriage
    # return among them), "]]>" split over two sections, a raw control
    # character, astral characters.
    content = ('<content><![CDATA[Bir ]]]]><![CDATA[> iki]]>'
               ' &lt;&amp;&#13;&#x130;\u0131 '
               '<![CDATA[\x01 \U0001D518\U0001F4C4\n]]></content>\n')
    text_length = len('Bir ]]> iki') + len('<&\r\u0130\u0131') + len('\x01 \U0001D518\U0001F4C4\n')
    elements = ('<paragraph attr-tab="a&#9;b" attr-lf="a&#10;b" attr-cr="a&#13;b" '
                "raw-space='a\tb\nc' quoted=\"&quot;&apos;&lt;&gt;&amp;\" "
                'numeric="&#304;&#x15F;&#x1F4C4;">'
                '<content startOffset="0" length="%d" family="A &amp; B &quot;C&quot;" /></paragraph>\n'
                % text_length)
    body = (HEAD + '<template format_id="1.8">\n' + content + PAGE +
            '<elements resolver="hvl-default">\n' + elements + '</elements>\n' + STYLES +
            '</template>\n').encode('utf-8')
    write('escapes_and_unusual_text.udf', [('content.xml', body)])


def absurd_offsets():
    text = 'Uç\n'
    elements = ('<paragraph><content startOffset="9223372036854775808" length="18446744073709551615" />'
                '<image startOffset="+18446744073709551615" length="+1" /></paragraph>\n')
    write('absurd_offsets.udf', [('content.xml', content_xml(text, elements))])


if __name__ == '__main__':
    page_format_background()
    paragraph_attributes()
    run_attributes()
    inline_objects()
    tables()
    header_footer_page_break()
    styles_and_unknown_elements()
    archive_entries()
    data_descriptors()
    escapes_and_unusual_text()
    absurd_offsets()
