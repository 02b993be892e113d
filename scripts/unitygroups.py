#!/usr/bin/env python3
"""Groups a target's units for a grouped (unity) build so that no unit can see another's names.

Usage: unitygroups.py <units per group> <source>...
Prints one line per source that joins a group: "<source>|<group number>". A source left out of
every line compiles alone.

Compiled in one run, the units of a group share their file level: a helper in one unit's
anonymous namespace, a static function, a macro, a using-declaration or a using-directive becomes
visible to the units after it. Most clashes are loud ("redefinition of"), but some are not: a
file-level helper can hide a same-named function of a header that another unit calls, so the
grouped build would test other code than the program users build. So two units share a group only
when neither declares at its file level a name that the other so much as mentions, and both use the
same using-directives. The names come from universal-ctags; a unit ctags cannot read compiles
alone.
"""
import json
import re
import subprocess
import sys

# GoogleTest's test macros read as function definitions to ctags.
NOT_NAMES = {"main", "TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P", "INSTANTIATE_TEST_SUITE_P",
             "TYPED_TEST_SUITE", "REGISTER_TYPED_TEST_SUITE_P", "BENCHMARK", "BENCHMARK_MAIN"}
ANON = re.compile(r"__anon[0-9a-f]+")
TOKEN = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
# Comments and literals hold words that are not names; dropping them keeps a unit's word list to
# what the compiler looks up.
STRIP = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def is_file_level(scope, scope_kind):
    """A scope whose names every later unit of a group sees unqualified."""
    if not scope:
        return True
    last = scope.split("::")[-1]
    if scope_kind == "namespace" and last.startswith("__anon"):
        return True
    # The values of an unscoped enumeration of the file level.
    if scope_kind == "enum" and any(p.startswith("__anon") for p in scope.split("::")):
        return True
    return False


def unit_facts(sources):
    """Each source's file-level names, the using-directives at its file level, and its words."""
    facts = {s: {"names": set(), "aliases": {}, "directives": set(), "words": set(), "ok": True}
             for s in sources}
    try:
        out = subprocess.run(
            ["ctags", "--output-format=json", "--fields=+sKzZfE", "--kinds-C++=+UNA",
             "--language-force=C++", "-f", "-", *sources],
            check=True, capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError):
        for f in facts.values():
            f["ok"] = False
        return facts
    for line in out.splitlines():
        try:
            tag = json.loads(line)
        except json.JSONDecodeError:
            continue
        if tag.get("_type") != "tag" or tag.get("path") not in facts:
            continue
        f = facts[tag["path"]]
        kind, name = tag.get("kind"), tag.get("name", "")
        scope, scope_kind = tag.get("scope", ""), tag.get("scopeKind", "")
        if kind == "macro":
            f["names"].add(name)
        elif kind == "using":
            # A using-directive reaches every later unit, wherever in a named namespace it stands.
            if scope_kind in ("", "namespace"):
                f["directives"].add(ANON.sub("__anon", scope) + "|" + name)
        elif kind in ("name", "alias"):
            if scope_kind in ("", "namespace"):
                f["names"].add(name.split("::")[-1])
        elif kind in ("function", "variable", "class", "struct", "union", "enum", "enumerator",
                      "typedef", "prototype", "externvar"):
            if is_file_level(scope, scope_kind) or (tag.get("file") and scope_kind in ("", "namespace")):
                if kind == "typedef":
                    # The same alias declared alike in two units is one declaration twice.
                    f["aliases"][name] = ANON.sub("__anon", scope) + "|" + tag.get("pattern", "")
                else:
                    f["names"].add(name)
    for s in sources:
        try:
            with open(s, encoding="utf-8", errors="replace") as fh:
                facts[s]["words"] = set(TOKEN.findall(STRIP.sub(" ", fh.read())))
        except OSError:
            facts[s]["ok"] = False
    for f in facts.values():
        f["names"] -= NOT_NAMES
    return facts


def clash(a, b):
    if a["directives"] != b["directives"]:
        return True
    if a["names"] & b["words"] or b["names"] & a["words"]:
        return True
    for x, y in ((a, b), (b, a)):
        for name, declared in x["aliases"].items():
            if name in y["words"] and y["aliases"].get(name) != declared:
                return True
    return False


def main(argv):
    size = int(argv[1])
    sources = argv[2:]
    cxx = [s for s in sources if s.endswith(".cpp")]
    facts = unit_facts(cxx)
    groups = []  # lists of sources
    for s in cxx:
        if not facts[s]["ok"]:
            continue
        for g in groups:
            if len(g) < size and not any(clash(facts[s], facts[o]) for o in g):
                g.append(s)
                break
        else:
            groups.append([s])
    for number, g in enumerate(groups):
        if len(g) < 2:
            continue  # alone anyway: compile it as itself
        for s in g:
            print(f"{s}|{number}")


if __name__ == "__main__":
    main(sys.argv)
