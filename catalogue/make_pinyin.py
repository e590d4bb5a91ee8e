#!/usr/bin/env python3
"""Makes pinyin_table.inc: the pinyin initials of every GBK character, from
the Unihan readings (Debian's unicode-data package).

    make_pinyin.py [--readings FILE] [--out FILE]   write the table
    make_pinyin.py --check                          exit 1 when the kept table differs

The table has one byte per double-byte GBK code (lead 0x81-0xFE, trail
0x40-0xFE): an index into a list of letter sets, bit 0 for "a" to bit 25
for "z". Set 0 is empty: no Han character there, or no reading known.
"""
import argparse
import bz2
import os
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
READINGS = '/usr/share/unicode/Unihan_Readings.txt.bz2'
TABLE = os.path.join(HERE, 'pinyin_table.inc')

# The fields of today's Mandarin readings: a character matches by any of them.
# kHanyuPinyin is left out: its historical readings would make common
# characters match letters nobody types for them.
FIELDS = ('kMandarin', 'kXHC1983', 'kTGHZ2013', 'kHanyuPinlu')
LEAD_FIRST, LEAD_LAST = 0x81, 0xFE
TRAIL_FIRST, TRAIL_LAST = 0x40, 0xFE
TRAILS = TRAIL_LAST - TRAIL_FIRST + 1


def syllables(field, value):
    """The pinyin syllables of one Unihan field value."""
    for word in value.split():
        if field in ('kXHC1983', 'kTGHZ2013'):
            word = word.split(':', 1)[-1]      # location:reading,reading
        elif field == 'kHanyuPinlu':
            word = word.split('(', 1)[0]       # reading(frequency)
        for reading in word.split(','):
            if reading:
                yield reading


def initial(reading):
    """The first letter of a reading without its tone marks, or None."""
    bare = ''.join(c for c in unicodedata.normalize('NFD', reading) if not unicodedata.combining(c))
    first = bare[:1].lower()
    return first if 'a' <= first <= 'z' else None


def read_initials(path):
    sets = {}
    with bz2.open(path, 'rt', encoding='utf-8') as lines:
        for line in lines:
            if not line.startswith('U+'):
                continue
            code, field, value = line.rstrip('\n').split('\t', 2)
            if field not in FIELDS:
                continue
            mask = sets.get(int(code[2:], 16), 0)
            for reading in syllables(field, value):
                letter = initial(reading)
                if letter:
                    mask |= 1 << (ord(letter) - ord('a'))
            sets[int(code[2:], 16)] = mask
    return sets


def gbk_masks(initials):
    masks = []
    for lead in range(LEAD_FIRST, LEAD_LAST + 1):
        for trail in range(TRAIL_FIRST, TRAIL_LAST + 1):
            try:
                ch = bytes((lead, trail)).decode('gbk')
            except UnicodeDecodeError:
                masks.append(0)
                continue
            masks.append(initials.get(ord(ch), 0) if len(ch) == 1 else 0)
    return masks


def render(masks):
    sets = [0] + sorted(set(m for m in masks if m))
    if len(sets) > 256:
        sys.exit('make_pinyin: more letter sets than one byte indexes')
    index = {m: i for i, m in enumerate(sets)}
    out = ['// Made by make_pinyin.py from the Unihan readings; do not edit.',
           '// Letter sets (bit 0 = a) and one set index per GBK code.',
           'static const unsigned long PINYIN_SETS[%d] = {' % len(sets)]
    for i in range(0, len(sets), 8):
        out.append('    ' + ' '.join('0x%07x,' % m for m in sets[i:i + 8]))
    out.append('};')
    out.append('static const unsigned char PINYIN_INDEX[%d] = {' % len(masks))
    for lead in range(LEAD_LAST - LEAD_FIRST + 1):
        row = masks[lead * TRAILS:(lead + 1) * TRAILS]
        out.append('    // 0x%02X' % (LEAD_FIRST + lead))
        for i in range(0, TRAILS, 24):
            out.append('    ' + ''.join('%d,' % index[m] for m in row[i:i + 24]))
    out.append('};')
    return '\n'.join(out) + '\n'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--readings', default=READINGS)
    parser.add_argument('--out', default=TABLE)
    parser.add_argument('--check', action='store_true')
    args = parser.parse_args()
    text = render(gbk_masks(read_initials(args.readings)))
    if args.check:
        with open(TABLE, encoding='utf-8') as kept:
            if kept.read() != text:
                sys.exit('make_pinyin: %s is not what the readings give; run make_pinyin.py' % TABLE)
        return
    with open(args.out, 'w', encoding='utf-8', newline='\n') as out:
        out.write(text)


if __name__ == '__main__':
    main()
