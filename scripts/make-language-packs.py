#!/usr/bin/env python3
"""Brings the shipped Chinese UI pack (pages/language/zh.json) in line with the sources.

Every text the sources look up by key (LangHelper::getUIString, the files' own wrappers of
it and their text tables) has its Chinese default in the code. This writes those defaults,
adjacent string literals joined as the compiler joins them, into zh.json; keys it does not
find in the sources stay as they are. en.json is translated by hand: the keys it lacks are
listed and the exit status is 1 while there are any.

Usage: scripts/make-language-packs.py [source root]
"""
import re, sys, os, json
root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
lit_re = re.compile(r'(?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)"')
def files():
    for d, _, fs in os.walk(os.path.join(root, 'src')):
        for f in fs:
            if f.endswith(('.cpp', '.h')) and f != 'LanguageTable.cpp':
                yield os.path.join(d, f)
def strip_comments(s):
    out=[];i=0;n=len(s)
    while i<n:
        c=s[i]
        if s.startswith('//',i):
            j=s.find('\n',i); i=n if j<0 else j
        elif s.startswith('/*',i):
            j=s.find('*/',i+2); out.append(' '); i=n if j<0 else j+2
        elif c=='"':
            j=i+1
            while s[j]!='"':
                j+= 2 if s[j]=='\\' else 1
            out.append(s[i:j+1]); i=j+1
        elif c=="'":
            j=i+1
            while s[j]!="'":
                j+= 2 if s[j]=='\\' else 1
            out.append(s[i:j+1]); i=j+1
        else:
            out.append(c); i+=1
    return ''.join(out)
WRAP = r'(?:QStringLiteral|QLatin1String|QString::fromUtf8|QString::fromLatin1|tr)?\s*\(?'
def text_arg(s, i):
    # at i: optional wrapper, then one or more adjacent literals; returns (text, end) or None
    m = re.compile(r'\s*(QStringLiteral|QLatin1String|QString::fromUtf8|QString::fromLatin1)?\s*(\()?\s*').match(s, i)
    j = m.end(); paren = m.group(2)
    parts=[]
    while True:
        lm = lit_re.match(s, j)
        if not lm: break
        parts.append(lm.group(1)); j = lm.end()
        j = re.compile(r'\s*').match(s, j).end()
    if not parts: return None
    if paren:
        if s[j] != ')': return None
        j += 1
    t = ''.join(parts)
    t = t.encode('utf-8').decode('unicode_escape').encode('latin-1').decode('utf-8') if '\\' in t else t
    return t, j
res = {}
def add(k, t, where):
    k = k.strip()  # the lookup trims its key
    if k in res and res[k][0] != t:
        print('CONFLICT', k, repr(res[k]), repr(t), where, file=sys.stderr)
    res.setdefault(k, (t, where))
for f in files():
    s = strip_comments(open(f, encoding='utf-8').read())
    names = ['getUIString']
    # wrappers: functions returning getUIString of their params
    for m in re.finditer(r'(\w+)\s*=?\s*(?:\[\])?\s*\(\s*const\s+(?:char\s*\*|QString\s*&)\s*(\w+)\s*,\s*const\s+(?:char\s*\*|QString\s*&)\s*(\w+)\s*\)[^{;]*\{\s*(?:return\s+)?[^;]*?getUIString\(', s):
        names.append(m.group(1))
    for name in set(names):
        for m in re.finditer(r'\b' + name + r'\s*\(', s):
            a = text_arg(s, m.end())
            if not a: continue
            if not re.match(r'\s*,', s[a[1]:]): continue
            b = text_arg(s, a[1] + s[a[1]:].index(',') + 1)
            if not b: continue
            add(a[0], b[0], f)
    # tables: rows of literals in files with field lookups
    if re.search(r'getUIString\([^;]*\.\w+', s, re.S):
        for m in re.finditer(r'\{([^{}]*)\}', s):
            body = m.group(1)
            items=[]; j=0
            while True:
                a = text_arg(body, j)
                if not a: break
                items.append(a[0]); j=a[1]
                mm = re.compile(r'\s*,\s*').match(body, j)
                if not mm: break
                j = mm.end()
            if len(items) >= 2:
                for idx, it in enumerate(items[:-1]):
                    if re.fullmatch(r'[A-Za-z][A-Za-z0-9_]* ?', it):
                        add(it, items[idx+1], f); break

packs = os.path.join(root, 'pages', 'language')
def load(code):
    with open(os.path.join(packs, code + '.json'), encoding='utf-8') as f:
        return json.load(f)
zh = load('zh')
for key, (text, _) in res.items():
    zh[key] = text
with open(os.path.join(packs, 'zh.json'), 'w', encoding='utf-8') as f:
    json.dump(dict(sorted(zh.items())), f, ensure_ascii=False, indent=4)
en = load('en')
missing = sorted(k for k in zh if not en.get(k))
for key in missing:
    print('en.json has no entry for %r (zh: %s)' % (key, zh[key]))
sys.exit(1 if missing else 0)
