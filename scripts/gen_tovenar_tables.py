#!/usr/bin/env python3
"""Generates the level runtime's class and parameter-block tables from their
table files (one table per file, written as data):

  runtime/tables/*.tbl            the tool's default classes
  game/tovenar/tables/*.tbl       the game's exported classes
  game/tovenar/tables/parameter_blocks.tbl
                                  the condition and action parameter blocks

Outputs (committed; rerun this script after editing a table; --check only
reports whether they are current):
  runtime/ct_default_classes.h, runtime/ct_default_classes_table.cpp
  game/tovenar/texp_classes.h, game/tovenar/texp_classes_table.cpp
  game/tovenar/texp_parms.h, game/tovenar/texp_parms_table.cpp
  tools/assetkit/level_schema.inc  (the level writer's view of the same tables)

Class table lines:
  class <type> <ident> "<class name>" <parent type|-> <contents crc> [flags=N] [name=0x..] [tokens=N] [kit]
  <property> <kind> <default> <lerp> [code=N]
  default <property> <value>          a default that differs from the parent's
  repeat <property> [<value>]         a parent's property read again
  repeat-noread <property> [<value>]  a parent's property defaulted and copied again
Kinds: int32 int16 uint16 int8 uint8 bit<word> u32 float radius string<size>
colour vector resource node box cylinder. Lerp: yes no red x.
code=N: the tool's type code of a property where it is not the one its kind
and interpolation give (see tool_type_code); the contents CRC of a class is
the CRC of its properties' type codes.
"""
import os
import re
import shlex
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

KIND_ENUM = {
    'int32': 'CTPROP_INT32', 'int16': 'CTPROP_INT16', 'uint16': 'CTPROP_UINT16', 'int8': 'CTPROP_INT8',
    'uint8': 'CTPROP_UINT8', 'bit': 'CTPROP_BIT', 'u32': 'CTPROP_U32', 'float': 'CTPROP_FLOAT',
    'radius': 'CTPROP_RADIUS', 'string': 'CTPROP_STRING', 'colour': 'CTPROP_COLOUR', 'vector': 'CTPROP_VECTOR',
    'resource': 'CTPROP_RESOURCE', 'node': 'CTPROP_NODE', 'box': 'CTPROP_BOX', 'cylinder': 'CTPROP_CYLINDER',
}
CTYPE = {
    'int32': 'int32_t', 'int16': 'int16_t', 'uint16': 'uint16_t', 'int8': 'int8_t', 'uint8': 'uint8_t',
    'u32': 'uint32_t', 'float': 'float', 'radius': 'float', 'colour': 'CTColour', 'vector': 'CTVector3',
    'resource': 'CTResourceRef', 'node': 'CTNodeRef', 'box': 'CTBoxValue', 'cylinder': 'CTCylinderValue',
}
# Token kinds the level writer emits per property: i integer, u u32, f float, s string.
TOKENS = {
    'int32': 'i', 'int16': 'i', 'uint16': 'i', 'int8': 'i', 'uint8': 'i', 'bit': 'i', 'u32': 'u', 'float': 'f',
    'radius': 'f', 'string': 's', 'colour': 'iiii', 'vector': 'fff', 'resource': 'ui', 'node': 'u',
    'box': 'fffii', 'cylinder': 'ffii',
}
LERP = {'yes': 'CTLERP_YES', 'no': 'CTLERP_NO', 'red': 'CTLERP_RED', 'x': 'CTLERP_X'}
ROLE = {'own': 'CTPROPROLE_OWN', 'default': 'CTPROPROLE_DEFAULT', 'repeat': 'CTPROPROLE_REPEAT',
        'repeat-noread': 'CTPROPROLE_REPEATNOREAD'}


def crc32(data, crc=0):
    for b in data:
        crc ^= b << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if crc & 0x80000000 else (crc << 1) & 0xFFFFFFFF
    return crc


def crc_nocase(text):
    return crc32(bytes(ord(c) + 32 if 'A' <= c <= 'Z' else ord(c) for c in text))


def base_kind(kind):
    if kind is None:
        return None
    if kind.startswith('bit'):
        return 'bit'
    if kind.startswith('string'):
        return 'string'
    return kind


class Prop:
    def __init__(self, name, kind, default, lerp, role='own'):
        self.name, self.kind, self.default, self.lerp, self.role = name, kind, default, lerp, role
        self.base = base_kind(kind)
        self.word = int(kind[3:]) if self.base == 'bit' else 0
        self.size = int(kind[6:]) if self.base == 'string' else 0
        if kind is not None and self.base not in KIND_ENUM:
            sys.exit('unknown property kind %s of %s' % (kind, name))
        self.bit = 0
        self.owner = None  # the class that declares the field
        self.owner_default = None  # repeats and defaults: the declaring property's default
        self.code = None  # the tool's type code when the table gives one


class Cls:
    def __init__(self, type_id, ident, name, parent, contents, opts):
        self.type, self.ident, self.name, self.parent, self.contents = type_id, ident, name, parent, contents
        self.flags = int(opts.get('flags', '0'), 0)
        self.listed_name = int(opts['name'], 16) if 'name' in opts else 0
        self.listed_tokens = int(opts['tokens']) if 'tokens' in opts else -1
        self.kit = 'kit' in opts
        self.props = []


def parse_classes(path):
    classes = []
    cur = None
    for lineno, raw in enumerate(open(path), 1):
        line = raw.split('#', 1)[0].strip()
        if not line:
            continue
        f = shlex.split(line)
        if f[0] == 'class':
            opts = {}
            for o in f[6:]:
                k, _, v = o.partition('=')
                opts[k] = v
            cur = Cls(int(f[1]), f[2], f[3], None if f[4] == '-' else int(f[4]), int(f[5], 16), opts)
            classes.append(cur)
        elif f[0] in ('default', 'repeat', 'repeat-noread'):
            cur.props.append(Prop(f[1], None, f[2] if len(f) > 2 else None, 'no', f[0]))
        else:
            if len(f) not in (4, 5):
                sys.exit('%s:%d: property needs name kind default lerp [code=N]' % (path, lineno))
            prop = Prop(f[0], f[1], f[2], f[3])
            if len(f) == 5:
                prop.code = int(f[4].split('=')[1])
            cur.props.append(prop)
    return classes


def resolve(classes):
    by_type = {c.type: c for c in classes}
    for c in classes:
        words = {}
        for p in c.props:
            if p.role == 'own':
                p.owner = c
                if p.base == 'bit':
                    p.bit = words.get(p.word, 0)
                    words[p.word] = p.bit + 1
    for c in classes:
        for p in c.props:
            if p.role == 'own':
                continue
            # A default or repeat names the nearest ancestor's property.
            a = by_type.get(c.parent)
            found = None
            while a and not found:
                for q in a.props:
                    if q.role == 'own' and q.name == p.name:
                        found = q
                a = by_type.get(a.parent)
            if not found:
                sys.exit('%s: %s names no inherited property' % (c.ident, p.name))
            p.kind, p.base, p.word, p.size, p.bit, p.owner = found.kind, found.base, found.word, found.size, found.bit, found.owner
            p.owner_default = found.default
            p.lerp = found.lerp if p.role == 'repeat' else 'no'
            if p.default is None:
                p.default = found.default
    return by_type


# The tool's type code of a property: interpolated integers are numbers
# (int32 7, int8 3, uint8 4), the others enumerations (0) and flags (2).
SHAPE_CODES = {'m_cylinder': 19, 'm_capsule': 20, 'm_cone': 21}


def tool_type_code(p):
    if p.code is not None:
        return p.code
    lerp = p.lerp != 'no'
    return {'int32': 7 if lerp else 0, 'int16': 5, 'uint16': 6, 'int8': 3 if lerp else 2, 'uint8': 4 if lerp else 2,
            'bit': 2, 'u32': 8, 'float': 1, 'string': 8, 'colour': 16, 'vector': 17, 'resource': 15, 'node': 13,
            'box': 22, 'radius': 18}.get(p.base, SHAPE_CODES.get(p.name, 0))


def word_field(cls, word):
    return 'm_bits%s%d' % (cls.ident[5:], word)


def field_name(p):
    return word_field(p.owner, p.word) if p.base == 'bit' else p.name


def default_values(p):
    """(defInt, [three floats]) of a property."""
    d = p.default
    b = p.base
    if b in ('float', 'radius'):
        return 0, [float(d), 0.0, 0.0]
    if b in ('vector', 'box', 'cylinder'):
        vals = [float(x) for x in d.split(',')]
        return 0, (vals + [0.0, 0.0, 0.0])[:3]
    if b == 'colour':
        return int(d.split('=')[1]), [0.0] * 3
    if b == 'resource':
        return int(d.split('=')[1]), [0.0] * 3
    if b == 'string':
        return 0, [0.0] * 3
    v = int(d, 0)
    if v >= 0x80000000:
        v -= 1 << 32
    return v, [0.0] * 3


def ffmt(v):
    s = repr(float(v))
    return s + 'f'


def chain_of(c, by_type):
    """The class and its ancestors, the root first."""
    chain = []
    while c:
        chain.append(c)
        c = by_type.get(c.parent)
    return list(reversed(chain))


def tokens_of(c, by_type):
    n = 0
    for k in chain_of(c, by_type):
        for p in k.props:
            if p.role in ('own', 'repeat'):
                n += len(TOKENS[p.base])
    return n


def emit_struct(c, by_type, out):
    parent = by_type[c.parent].ident if c.parent is not None else 'CTEntityClass'
    out.append('class %s : public %s {' % (c.ident, parent))
    out.append(' public:')
    done_words = set()
    for p in c.props:
        if p.role != 'own':
            continue
        if p.base == 'bit':
            if p.word in done_words:
                continue
            done_words.add(p.word)
            bits = [q.name for q in c.props if q.role == 'own' and q.base == 'bit' and q.word == p.word]
            out.append('  union {')
            out.append('    uint32_t %s;' % word_field(c, p.word))
            out.append('    struct {')
            for b in bits:
                out.append('      uint32_t %s : 1;' % b)
            out.append('    };')
            out.append('  };')
        elif p.base == 'string':
            out.append('  char %s[%d];' % (p.name, p.size))
        else:
            out.append('  %s %s;' % (CTYPE[p.base], p.name))
    out.append('  %s();' % c.ident)
    out.append('  static const CTClassInfo kInfo;')
    out.append(' protected:')
    if c.parent is not None:
        out.append('  explicit %s(const CTClassInfo* info) : %s(info) {}' % (c.ident, parent))
    else:
        out.append('  explicit %s(const CTClassInfo* info) : CTEntityClass(info) {}' % c.ident)
    out.append('};')
    out.append('')


def emit_table(c, by_type, out):
    rows = []
    for p in c.props:
        di, df = default_values(p)
        rows.append('    {"%s", %s, %s, %d, %s, %d, static_cast<uint16_t>(offsetof(%s, %s)), %d, %d, {%s}},' % (
            p.name, KIND_ENUM[p.base], LERP[p.lerp], p.bit, ROLE[p.role], tool_type_code(p) if p.role == 'own' else 0,
            p.owner.ident, field_name(p), p.size, di, ', '.join(ffmt(x) for x in df)))
    name = 'k%sProps' % c.ident[5:]
    if rows:
        out.append('const CTPropertyDesc %s[] = {' % name)
        out += rows
        out.append('};')
    out.append('CTEntityClass* Construct%s() { return ConstructClass<%s>(); }' % (c.ident[5:], c.ident))
    out.append('}  // namespace')
    out.append('%s::%s() : %s(&kInfo) {}' % (c.ident, c.ident, c.ident))
    out.append('const CTClassInfo %s::kInfo = {"%s", %d, %d, 0x%08xu, %du, 0x%08xu, %d, %du, %s, %d, Construct%s};' % (
        c.ident, c.name, c.type, -1 if c.parent is None else c.parent, c.contents, c.flags, c.listed_name,
        c.listed_tokens, 1 if c.kit else 0, name if rows else 'nullptr', len(rows), c.ident[5:]))
    out.append('namespace {')
    out.append('')


HEADER_NOTE = '// Generated by scripts/gen_tovenar_tables.py from %s; do not edit.\n'


CHECK = '--check' in sys.argv
STALE = []


def write(path, text):
    full = os.path.join(ROOT, path)
    old = open(full).read() if os.path.exists(full) else None
    if old == text:
        return
    if CHECK:
        STALE.append(path)
        return
    with open(full, 'w') as f:
        f.write(text)


# ---------------------------------------------------------------------------
# Parameter blocks
# ---------------------------------------------------------------------------

PARM_CODE = {'enum': 0, 'float': 1, 'bool': 2, 'int8': 3, 'uint8': 4, 'int16': 5, 'int32': 7, 'crc': 8, 'name': 9,
             'namecrc': 9, 'node': 13, 'sector': 13, 'colour': 16}
PARM_TYPE = {'enum': 'int32_t', 'float': 'float', 'bool': 'uint8_t', 'int8': 'int8_t', 'uint8': 'uint8_t',
             'int16': 'int16_t', 'int32': 'int32_t', 'crc': 'uint32_t', 'namecrc': 'uint32_t',
             'node': 'CTNodeRef', 'sector': 'CTSectorRef', 'colour': 'CTColour'}
PARM_TOKENS = {'enum': 'i', 'float': 'f', 'bool': 'i', 'int8': 'i', 'uint8': 'i', 'int16': 'i', 'int32': 'i',
               'crc': 'u', 'name': 's', 'namecrc': 'u', 'node': 'u', 'sector': 'u', 'colour': 'iiii'}


def parse_blocks(path):
    blocks = []
    for raw in open(path):
        line = raw.split('#', 1)[0].strip()
        if not line:
            continue
        f = line.split()
        kind, name = f[0], f[1]
        crc = crc_nocase(name) if f[2] == 'rule' else int(f[2], 16)
        proto = int(f[3], 16)
        params = [tuple(x.split(':')) for x in f[4:]]
        blocks.append((kind, name, crc, proto, params))
    return blocks


def gen_blocks():
    table = 'game/tovenar/tables/parameter_blocks.tbl'
    blocks = parse_blocks(os.path.join(ROOT, table))
    h = [HEADER_NOTE % table,
         '// The parameter blocks of the game\'s conditions and actions: one class per',
         '// block, its parameters in file order. Handlers read the fields by name.',
         '#pragma once', '', '#include "runtime/ctcondition.h"', '']
    for kind, name, crc, proto, params in blocks:
        h.append('class texp_%s : public CTGeneratedParms {' % name)
        h.append(' public:')
        h.append('  texp_%s();' % name)
        h.append('  static const CTParmsInfo kInfo;')
        for code, field in params:
            if code == 'name':
                h.append('  char %s[64];' % field)
            else:
                h.append('  %s %s;' % (PARM_TYPE[code], field))
        h.append('};')
    h.append('')
    h.append('// Every block, conditions first, in table order.')
    h.append('extern const CTParmsInfo* const kTexpParmsInfos[%d];' % len(blocks))
    h.append('constexpr int kTexpParmsCount = %d;' % len(blocks))
    write('game/tovenar/texp_parms.h', '\n'.join(h) + '\n')
    s = [HEADER_NOTE % table, '#include <cstddef>', '#include <new>', '',
         '#include "engine/kernel/zkernel.h"', '#include "game/tovenar/texp_parms.h"', '',
         '#pragma GCC diagnostic ignored "-Winvalid-offsetof"', '', 'namespace {', '',
         'template <class T>', 'CTFunctionActionParms* MakeBlock() {',
         '  // From the allocator of the engine\'s new, so that delete matches it in every build.',
         '  void* block = zkNewZeroed(sizeof(T), __FILE__, __LINE__, 0x1001);',
         '  return block ? new (block) T() : nullptr;', '}', '', '}  // namespace', '']
    for kind, name, crc, proto, params in blocks:
        s.append('namespace {')
        if params:
            s.append('const CTParmDesc k%sParams[] = {' % name)
            for code, field in params:
                form = 'CTPARMFORM_SECTOR' if code == 'sector' else ('CTPARMFORM_NAMECRC' if code == 'namecrc' else 'CTPARMFORM_PLAIN')
                s.append('    {"%s", %d, %s, static_cast<uint16_t>(offsetof(texp_%s, %s))},' % (field, PARM_CODE[code], form, name, field))
            s.append('};')
        s.append('}  // namespace')
        s.append('texp_%s::texp_%s() : CTGeneratedParms(&kInfo) {}' % (name, name))
        s.append('const CTParmsInfo texp_%s::kInfo = {"%s", 0x%08xu, 0x%08xu, %d, %s, %d, MakeBlock<texp_%s>};' % (
            name, name, crc, proto, 1 if kind == 'action' else 0, ('k%sParams' % name) if params else 'nullptr',
            len(params), name))
        s.append('')
    s.append('const CTParmsInfo* const kTexpParmsInfos[%d] = {' % len(blocks))
    for kind, name, crc, proto, params in sorted(blocks, key=lambda b: b[0] != 'cond'):
        s.append('    &texp_%s::kInfo,' % name)
    s.append('};')
    write('game/tovenar/texp_parms_table.cpp', '\n'.join(s) + '\n')
    return blocks


# ---------------------------------------------------------------------------
# The level writer's schema
# ---------------------------------------------------------------------------

def c_str(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def default_tokens(p):
    b = p.base
    d = p.default
    if b in ('float', 'radius'):
        return [d]
    if b in ('vector',):
        return d.split(',')
    if b == 'box':
        return d.split(',')[:3] + ['0', '0']
    if b == 'cylinder':
        return d.split(',')[:2] + ['0', '0']
    if b == 'colour':
        return ['0', '0', '0', d.split('=')[1]]
    if b == 'resource':
        return ['0x00000000', d.split('=')[1]]
    if b in ('u32', 'node'):
        return ['0x%08x' % (int(d, 0) & 0xFFFFFFFF)]
    if b == 'string':
        return ['']
    return [str(int(d, 0))]


def gen_schema(classes, by_type, blocks):
    out = [HEADER_NOTE % 'the class and parameter-block tables',
           '// Included by the level writer only: each class as the level file carries',
           '// it (name, parent, contents CRC) with its own property tokens in file',
           '// order and their defaults (p), and the defaults it gives its parents\'',
           '// properties (d); then the parameter blocks (name CRC, prototype CRC, token',
           '// kinds).', '']
    out.append('static const LevelSchemaProp kSchemaProps[] = {')
    index = 0
    entries = []
    for c in sorted(classes, key=lambda c: c.type):
        first = index
        for p in c.props:
            toks = ','.join(default_tokens(p))
            if p.role in ('own', 'repeat'):
                out.append('    {%s, "%s", %s, \'p\'},' % (c_str(p.name), TOKENS[p.base], c_str(toks)))
                index += 1
            if p.role != 'own' and (p.role != 'repeat' or p.default != p.owner_default):
                out.append('    {%s, "%s", %s, \'d\'},' % (c_str(p.name), TOKENS[p.base], c_str(toks)))
                index += 1
        entries.append((c, first, index - first))
    out.append('    {nullptr, nullptr, nullptr, 0},')
    out.append('};')
    out.append('static const LevelSchemaClass kSchemaClasses[] = {')
    for c, first, count in entries:
        out.append('    {%s, %d, %d, 0x%08xu, %d, %d},' % (c_str(c.name), c.type, -1 if c.parent is None else c.parent,
                                                      c.contents, first, count))
    out.append('};')
    out.append('static const LevelSchemaBlock kSchemaBlocks[] = {')
    for kind, name, crc, proto, params in blocks:
        toks = ''.join(PARM_TOKENS[p[0]] for p in params)
        out.append('    {%s, %d, 0x%08xu, 0x%08xu, "%s"},' % (c_str(name), 1 if kind == 'action' else 0, crc, proto, toks))
    out.append('};')
    write('tools/assetkit/level_schema.inc', '\n'.join(out) + '\n')


def main():
    runtime_tables = ['runtime/tables/default_classes.tbl']
    game_dir = 'game/tovenar/tables'
    game_tables = sorted(os.path.join(game_dir, f) for f in os.listdir(os.path.join(ROOT, game_dir))
                         if f.endswith('.tbl') and f != 'parameter_blocks.tbl')
    all_classes = []
    for t in runtime_tables + game_tables:
        all_classes += parse_classes(os.path.join(ROOT, t))
    by_type = resolve(all_classes)
    # Each output holds its own group's classes, resolved against all of them.
    def group(tables):
        types = set()
        for t in tables:
            types |= {x.type for x in parse_classes(os.path.join(ROOT, t))}
        return sorted((c for c in all_classes if c.type in types), key=lambda c: c.type)
    gen_from(group(runtime_tables), by_type, runtime_tables, 'runtime/ct_default_classes.h',
             'runtime/ct_default_classes_table.cpp', '// The tool\'s default classes and the sector class.',
             ['runtime/ctruntime.h'], 'CTInstallDefaultClasses')
    gen_from(group(game_tables), by_type, game_tables, 'game/tovenar/texp_classes.h',
             'game/tovenar/texp_classes_table.cpp', '// The game\'s exported entity classes.',
             ['runtime/ctruntime.h', 'runtime/ct_default_classes.h'], 'TexpInstallGameClasses')
    blocks = gen_blocks()
    for c in all_classes:
        n = tokens_of(c, by_type)
        if c.listed_tokens >= 0 and c.listed_tokens != n:
            print('warning: %s lists %d tokens, its table gives %d' % (c.ident, c.listed_tokens, n))
    gen_schema(all_classes, by_type, blocks)


def gen_from(classes, by_type, tables, header, source, comment, includes, install):
    src_names = ', '.join(tables)
    h = [HEADER_NOTE % src_names, comment, '#pragma once', '', '#include <cstdint>', '']
    h += ['#include "%s"' % x for x in includes]
    h.append('')
    for c in classes:
        emit_struct(c, by_type, h)
    h.append('// Installs these classes into the runtime\'s class table.')
    h.append('void %s();' % install)
    h.append('extern const CTClassInfo* const k%sInfos[%d];' % (install, len(classes)))
    write(header, '\n'.join(h) + '\n')
    s = [HEADER_NOTE % src_names, '#include <cstddef>', '#include <new>', '',
         '#include "engine/kernel/zkernel.h"', '#include "%s"' % header, '',
         '#pragma GCC diagnostic ignored "-Winvalid-offsetof"', '', 'namespace {', '',
         '// New objects start zeroed: fields without a default read as 0.',
         'template <class T>', 'CTEntityClass* ConstructClass() {',
         '  // From the allocator of the engine\'s new, so that delete matches it in every build.',
         '  void* block = zkNewZeroed(sizeof(T), __FILE__, __LINE__, 0x1001);',
         '  return block ? new (block) T() : nullptr;', '}', '']
    for c in classes:
        emit_table(c, by_type, s)
    s.append('}  // namespace')
    s.append('')
    s.append('const CTClassInfo* const k%sInfos[%d] = {' % (install, len(classes)))
    for c in classes:
        s.append('    &%s::kInfo,' % c.ident)
    s.append('};')
    s.append('')
    s.append('void %s() { CTInstallEntityClasses(k%sInfos, %d); }' % (install, install, len(classes)))
    write(source, '\n'.join(s) + '\n')


if __name__ == '__main__':
    main()
    if STALE:
        sys.exit('generated files out of date (run scripts/gen_tovenar_tables.py): ' + ', '.join(STALE))
