#!/usr/bin/env python3
"""Makes pinyin_table.inc: the Mandarin readings of every GBK character, from
the Unihan readings (Debian's unicode-data package).

    make_pinyin.py [--readings FILE] [--out FILE]   write the table
    make_pinyin.py --check                          exit 1 when the kept table differs

A reading is kept as it is typed: lower-case letters without tone marks,
"v" for "ü" (lǜ is "lv"). The table has a list of those syllables, a list of
reading sets (up to PINYIN_MAX_READINGS syllables each, as 1-based syllable
numbers, 0 after the last) and one set number per double-byte GBK code (lead
0x81-0xFE, trail 0x40-0xFE). Set 0 is empty: no Han character there, or no
reading known. A character's pinyin initials are the first letters of its
readings.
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
MAX_READINGS = 4
MAX_LETTERS = 6

# Readings the table must give: every reading of a polyphonic character, and
# "ü" as "v" (what --check also asks of the readings).
SPOT_CHECKS = {'行': ('hang', 'heng', 'xing'), '重': ('chong', 'zhong'), '绿': ('lu', 'lv'),
               '女': ('nv',), '乐': ('le', 'yue'), '微': ('wei',)}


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


def typed(reading):
    """A reading as it is typed: no tone marks, lower case, "v" for "ü";
    None when that leaves anything but the letters a-z."""
    out = ''
    for c in unicodedata.normalize('NFD', reading):
        if c == '\u0308' and out.endswith('u'):
            out = out[:-1] + 'v'
        elif not unicodedata.combining(c):
            out += c.lower()
    return out if out and all('a' <= c <= 'z' for c in out) else None


def read_readings(path):
    readings = {}
    with bz2.open(path, 'rt', encoding='utf-8') as lines:
        for line in lines:
            if not line.startswith('U+'):
                continue
            code, field, value = line.rstrip('\n').split('\t', 2)
            if field not in FIELDS:
                continue
            kept = readings.setdefault(int(code[2:], 16), set())
            for reading in syllables(field, value):
                spelled = typed(reading)
                if spelled:
                    kept.add(spelled)
    return readings


def gbk_sets(readings):
    """The reading set of each GBK code, in code order (an empty tuple for none)."""
    sets = []
    for lead in range(LEAD_FIRST, LEAD_LAST + 1):
        for trail in range(TRAIL_FIRST, TRAIL_LAST + 1):
            try:
                ch = bytes((lead, trail)).decode('gbk')
            except UnicodeDecodeError:
                sets.append(())
                continue
            sets.append(tuple(sorted(readings.get(ord(ch), ()))) if len(ch) == 1 else ())
    return sets


def render(sets):
    syllables_used = sorted(set(s for codes in sets for s in codes))
    if any(len(s) > MAX_LETTERS for s in syllables_used):
        sys.exit('make_pinyin: a reading longer than %d letters' % MAX_LETTERS)
    if any(len(codes) > MAX_READINGS for codes in sets):
        sys.exit('make_pinyin: a character with more than %d readings' % MAX_READINGS)
    number = {s: i + 1 for i, s in enumerate(syllables_used)}
    distinct = [()] + sorted(set(codes for codes in sets if codes))
    if len(distinct) > 0xFFFF:
        sys.exit('make_pinyin: more reading sets than two bytes number')
    index = {codes: i for i, codes in enumerate(distinct)}
    out = ['// Made by make_pinyin.py from the Unihan readings; do not edit.',
           '// Syllables as typed ("v" for "u" with umlaut), reading sets of 1-based',
           '// syllable numbers (0 after the last), and one set number per GBK code.',
           'enum { PINYIN_MAX_READINGS = %d, PINYIN_MAX_LETTERS = %d };' % (MAX_READINGS, MAX_LETTERS),
           'static const char PINYIN_SYLLABLES[%d][PINYIN_MAX_LETTERS + 1] = {' % (len(syllables_used) + 1),
           '    "",']
    for i in range(0, len(syllables_used), 10):
        out.append('    ' + ' '.join('"%s",' % s for s in syllables_used[i:i + 10]))
    out.append('};')
    out.append('static const unsigned short PINYIN_READING_SETS[%d][PINYIN_MAX_READINGS] = {' % len(distinct))
    for i in range(0, len(distinct), 6):
        row = []
        for codes in distinct[i:i + 6]:
            numbers = [number[s] for s in codes] + [0] * (MAX_READINGS - len(codes))
            row.append('{%s},' % ','.join(str(n) for n in numbers))
        out.append('    ' + ' '.join(row))
    out.append('};')
    out.append('static const unsigned short PINYIN_INDEX[%d] = {' % len(sets))
    for lead in range(LEAD_LAST - LEAD_FIRST + 1):
        row = sets[lead * TRAILS:(lead + 1) * TRAILS]
        out.append('    // 0x%02X' % (LEAD_FIRST + lead))
        for i in range(0, TRAILS, 20):
            out.append('    ' + ''.join('%d,' % index[codes] for codes in row[i:i + 20]))
    out.append('};')
    return '\n'.join(out) + '\n'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--readings', default=READINGS)
    parser.add_argument('--out', default=TABLE)
    parser.add_argument('--check', action='store_true')
    args = parser.parse_args()
    sets = gbk_sets(read_readings(args.readings))
    text = render(sets)
    if args.check:
        for ch, want in SPOT_CHECKS.items():
            lead, trail = ch.encode('gbk')
            got = sets[(lead - LEAD_FIRST) * TRAILS + (trail - TRAIL_FIRST)]
            if got != want:
                sys.exit('make_pinyin: %s reads %s, not %s' % (ch, got, want))
        with open(TABLE, encoding='utf-8') as kept:
            if kept.read() != text:
                sys.exit('make_pinyin: %s is not what the readings give; run make_pinyin.py' % TABLE)
        return
    with open(args.out, 'w', encoding='utf-8', newline='\n') as out:
        out.write(text)


if __name__ == '__main__':
    main()
