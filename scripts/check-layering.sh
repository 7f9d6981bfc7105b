#!/usr/bin/env bash
# The libraries layer one way. Fails when
#  - a library source includes a header of a library it does not depend on (one above it, or a
#    leaf's neighbour), or another library's private header;
#  - inside a library split into area folders a lower area includes a higher one (FLOORS below:
#    pkicore's ossl areas, objects, keys; algprov's, baselib's and pkiapi's areas under src/; each
#    library's start-up, where it has one, sees them all);
#  - a test, benchmark or fuzz program includes another library's private files (its src/ or area
#    folders, or its tests/);
#  - a shipped source includes test code (a tests/ or harness/ file);
#  - the viewer's components (keyshell/components) include the viewer's own code (keyshell/app).
# Known exceptions still being taken apart are listed in scripts/layering-exceptions.txt (rule, file
# and included header, one a line): a listed hit is reported but does not fail; a listed exception
# that no longer occurs is reported so that it is struck off.
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 - scripts/layering-exceptions.txt <<'EOF'
import os, re, subprocess, sys

# Include prefixes of the system's own headers, by the library that owns them.
OWNER = {
    "baselib": "baselib", "codepages": "baselib", "platform": "baselib",
    "algprov": "algprov", "algbridge": "algbridge", "pfxlib": "pfxlib", "pkicore": "pkicore",
    "pkiapi": "pkiapi", "medkit": "medkit", "components": "keyshell", "app": "keyshell",
    "testsupport": "testsupport",
}
# What each library's sources may include: its own headers and those of the libraries it depends
# on, directly or through them. baselib's platform stand-ins and code-page tables are static
# libraries any deliverable may link; the leaves name them alone ("baselib:platform").
ALLOWED = {
    "baselib": {"baselib"},
    "algprov": {"algprov", "baselib:platform"},
    "medkit": {"medkit", "baselib:platform", "baselib:codepages"},
    "algbridge": {"algbridge", "algprov", "baselib"},
    "pfxlib": {"pfxlib", "algprov", "baselib:platform", "baselib:codepages"},
    "pkicore": {"pkicore", "pkiapi", "algbridge", "algprov", "pfxlib", "baselib"},
    "pkiapi": {"pkiapi", "pkicore", "algbridge", "algprov", "pfxlib", "baselib"},
    "kvo509db": {"pkiapi", "pkicore", "algbridge", "algprov", "pfxlib", "baselib"},
    "tokstore": {"tokstore", "pkiapi", "pkicore", "algbridge", "algprov", "pfxlib", "baselib", "medkit"},
    "keyshell": {"keyshell", "pkiapi", "pkicore", "algbridge", "algprov", "pfxlib", "baselib"},
}
# The areas of the libraries split into area folders, lowest first. pkicore's areas are folders of
# the library (their public headers mirror them); the others' are folders of src/ (their public
# headers are one flat folder, so only the private headers tell the areas apart).
FLOORS = {
    # The OpenSSL bindings, in folders of ossl/: the library's file and random services and its
    # pointer deleters; the object numbers and table; the extension methods and printers; DSTU 4145
    # in the library (key method, engine, digest); the PKCS#7 and PKCS#12 pieces. Then the object
    # model (its groups are folders inside objects/) and the key layer.
    "pkicore": ["ossl/base", "ossl/nids", "ossl/ext", "ossl/dstu", "ossl/pkcs", "objects", "keys", "start"],
    # handles, context output and CPU features; field and curve arithmetic; GOST 28147 and 34.311
    # engines; the random generator (built on both); the cipher contexts (each owns a generator);
    # DSTU 4145; start-up and self-tests.
    "algprov": ["csp", "field", "g28147", "g3411", "rng", "cipher", "dstu", "start"],
    # texts; time; streams and files; collections; the process services, the journal and start-up.
    "baselib": ["strings", "time", "streams", "collections", "process"],
    # C-entry guards, argument checks, system names, configuration files; algorithm wrappers and
    # status texts; devices; the database; the container context; request parameters and client
    # set-up; the library's start-up.
    "pkiapi": ["common", "wrappers", "devices", "database", "context", "params", "start"],
}
FLOOR = {lib: {a: i for i, a in enumerate(areas)} for lib, areas in FLOORS.items()}
PROGRAM = re.compile(r"/(tests|fuzz|bench|harness|testenv|examples)/")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

listed = subprocess.run(["git", "ls-files", "*.c", "*.cpp", "*.h"], capture_output=True, text=True, check=True)
files = [f for f in listed.stdout.split() if "/" in f and not f.startswith("testsupport/")]
private = {}  # base name -> paths of private headers (outside include/)
for f in files:
    if f.endswith(".h") and "/include/" not in f:
        private.setdefault(os.path.basename(f), []).append(f)

def area(path):
    parts = path.split("/")
    if parts[0] not in FLOORS or PROGRAM.search(path):
        return None
    if parts[0] != "pkicore":
        return parts[2] if parts[1] == "src" and len(parts) > 3 else None
    if parts[1] == "include" and len(parts) > 4:
        parts = parts[2:]
    return pkicore_area(parts[1:])

def pkicore_area(parts):
    # parts: the path inside pkicore (or inside its public include folder pkicore/), file last.
    if len(parts) < 2:
        return None
    if parts[0] == "ossl":
        return f"ossl/{parts[1]}" if len(parts) > 2 else "ossl"
    return parts[0]

def allowed(lib, prefix):
    o = OWNER[prefix]
    return o in ALLOWED[lib] or f"{o}:{prefix}" in ALLOWED[lib]

hits = []  # (rule, file, line, header, text)
for f in files:
    lib = f.split("/")[0]
    if lib not in ALLOWED:
        continue
    program = bool(PROGRAM.search(f))
    floor = FLOOR.get(lib, {})
    farea = area(f)
    with open(f, encoding="utf-8", errors="replace") as src:
        for n, text in enumerate(src, 1):
            m = INCLUDE.match(text)
            if not m:
                continue
            kind, inc = m.groups()
            if kind == "<":
                prefix = inc.split("/")[0]
                if "/" not in inc or prefix not in OWNER:
                    continue
                if not program and not allowed(lib, prefix):
                    hits.append(("layer", f, n, f"<{inc}>", f"{lib} includes <{inc}>"))
                if f.startswith("keyshell/components/") and prefix == "app":
                    hits.append(("layer", f, n, f"<{inc}>", f"the viewer's components include <{inc}>"))
                parts = inc.split("/")
                if farea in floor and prefix == lib == "pkicore" and floor.get(pkicore_area(parts[1:]), -1) > floor[farea]:
                    hits.append(("floor", f, n, f"<{inc}>", f"pkicore/{farea} includes <{inc}>"))
                continue
            target = None
            if "/" in inc:
                t = os.path.relpath(os.path.normpath(os.path.join(os.path.dirname(f), inc)))
                if os.path.isfile(t):
                    target = t
            if target is None:
                # A bare name: the including library's own header when it has one, else another's.
                cands = private.get(os.path.basename(inc), [])
                own = [c for c in cands if c.split("/")[0] == lib]
                target = (own or cands or [None])[0]
            if target is None:
                continue
            if not program and PROGRAM.search("/" + target):
                hits.append(("tests", f, n, target, f"a shipped source includes {target}, test code"))
            if f.startswith("keyshell/components/") and target.startswith("keyshell/app/"):
                hits.append(("layer", f, n, target, f"the viewer's components include {target}"))
            tlib = target.split("/")[0]
            if tlib not in (lib, "testsupport"):
                rule = "tests" if program else "layer"
                hits.append((rule, f, n, target, f"includes {target}, a private file of {tlib}"))
            elif farea in floor:
                tarea = area(target)
                if floor.get(tarea, -1) > floor[farea]:
                    hits.append(("floor", f, n, target, f"{lib} area {farea} includes {target}"))

excepted = set()
if os.path.isfile(sys.argv[1]):
    for line in open(sys.argv[1], encoding="utf-8"):
        line = line.strip()
        if line and not line.startswith("#"):
            excepted.add(tuple(line.split()))
seen = set()
failed = False
for rule, f, n, header, text in hits:
    key = (rule, f, header)
    if key in excepted:
        seen.add(key)
        print(f"known:  {rule} {f}:{n}: {text}")
    else:
        print(f"FAIL:   {rule} {f}:{n}: {text}")
        failed = True
for key in sorted(excepted - seen):
    print(f"gone:   {' '.join(key)} (strike it off {sys.argv[1]})")
if failed:
    print("includes across the layers (the rules are at the top of scripts/check-layering.sh)")
sys.exit(1 if failed else 0)
EOF
