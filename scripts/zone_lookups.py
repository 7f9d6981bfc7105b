#!/usr/bin/env python3
"""Lists each call of the C library's zone lookup that runs outside the zone-lookup lock.

A call passes only when a block of code around it (the function, or a block inside it) has taken
zoneLookupLock() before the call. A mention in a comment or a string, in another function of the
same file, or in a block that has already closed does not count. Reads the file names from
standard input, one a line, and prints FILE:LINE: TEXT for each call that fails; exits 0 when every
file was read, whatever it found.
"""
import re
import sys

LOOKUP = re.compile(
    r'\b(?:(?:localtime|gmtime|ctime|asctime)(?:_r)?|mktime|timegm|strftime|tzset)\s*\(')
LOCK = re.compile(r'\bzoneLookupLock\s*\(\s*\)')
# What opens a block that is not code: a lock "taken" there is no lock held by a function.
NOT_CODE = re.compile(r'\b(?:namespace|class|struct|union|enum|extern)\b[^;{}]*$')


def blank_comments_and_literals(text):
    """The text with comments, strings and character literals turned into spaces, lines kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
        elif c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            j = min(j + 1, n)
            # The quote marks stay: "extern "C" {" must still read as the start of a non-code block.
            out.append(c + re.sub(r'[^\n]', ' ', text[i + 1:j - 1]) + (c if j - 1 > i else ''))
            i = j
            continue
        else:
            out.append(c)
            i += 1
            continue
        out.append(re.sub(r'[^\n]', ' ', text[i:j]))
        i = j
    return ''.join(out)


def unlocked_calls(text):
    """Line numbers (from 1) of the lookups in text that no enclosing code block has locked."""
    code = blank_comments_and_literals(text)
    events = [(m.start(), 'lock') for m in LOCK.finditer(code)]
    events += [(m.start(), 'call') for m in LOOKUP.finditer(code)]
    events += [(i, c) for i, c in enumerate(code) if c in '{}']
    events.sort()
    # One entry per open block: [is code, has taken the lock].
    blocks = []
    last_boundary = 0
    bad = []
    for pos, what in events:
        if what == '{':
            head = code[last_boundary:pos]
            blocks.append([not NOT_CODE.search(head), False])
            last_boundary = pos + 1
        elif what == '}':
            if blocks:
                blocks.pop()
            last_boundary = pos + 1
        elif what == 'lock':
            if blocks and blocks[-1][0]:
                blocks[-1][1] = True
        elif not any(is_code and locked for is_code, locked in blocks):
            bad.append(code.count('\n', 0, pos) + 1)
    return bad


def main():
    for path in filter(None, (line.rstrip('\n') for line in sys.stdin)):
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
        lines = text.split('\n')
        for line in unlocked_calls(text):
            print(f'{path}:{line}: {lines[line - 1].strip()}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
