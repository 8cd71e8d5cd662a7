#!/usr/bin/env python3
"""bas_check.py PELKO_BAS PELKO_H PELKO_OLE_H: pelko.bas agrees with the C
headers, where no Visual Basic can check it here.

- the VBA 7 and the VB6 branch declare the same functions alike, the first
  all PtrSafe and the second none;
- each Declare names a function of the DLL's header, with as many
  parameters, each of the Visual Basic type its C type needs;
- every operation of pelko.h has its Ini... wrapper;
- the error constants are pelko.h's codes and texts, to the letter.
"""
import re
import sys

# C parameter and result types, as a Declare passes and takes them.
VB_OF_C = {
    "const char*": "ByVal String",
    "int16_t": "ByVal Integer",
    "HostWindow": "ByVal Integer",
    "HostString": "ByVal Long",
    "int": "ByVal Long",
    "SAFEARRAY**": "String()",
}
VB_RESULT_OF_C = {"int16_t": "Integer", "HostString": "Long", "int32_t": "Long", "BSTR": "String", "void": None}


def prototypes(header):
    """name -> (result type, [parameter types]) of the PELKO_CALL functions."""
    text = open(header).read()
    found = {}
    for m in re.finditer(r"PELKO(?:_OLE)?_API\s+([\w ]+?\**)\s*PELKO_CALL\s+(\w+)\(([^)]*)\);", text):
        params = [] if m.group(3).strip() in ("", "void") else [p.strip() for p in m.group(3).split(",")]
        # A parameter's type is everything but its name.
        types = [re.sub(r"\s*\b\w+$", "", p).replace(" *", "*").strip() for p in params]
        found[m.group(2)] = (m.group(1).strip(), types)
    return found


def declares(block):
    """name -> (ptrsafe, lib, [parameter kinds], result) of a block of Declares."""
    found = {}
    block = re.sub(r" _\r?\n\s*", " ", block)
    for m in re.finditer(r'^Private Declare (PtrSafe )?(Function|Sub) (\w+) Lib "([\w.-]+)" \(((?:[^()]|\(\))*)\)(?: As (\w+))?',
                         block, re.M):
        kinds = []
        for p in filter(None, (x.strip() for x in m.group(5).split(","))):
            pm = re.fullmatch(r"(ByVal )?(\w+)(\(\))? As (\w+)", p)
            kinds.append(f"{pm.group(4)}()" if pm.group(3) else f"{(pm.group(1) or 'ByRef ').strip()} {pm.group(4)}")
        found[m.group(3)] = (bool(m.group(1)), m.group(4), kinds, m.group(6))
    return found


def main(bas_path, pelko_h, ole_h):
    bas = open(bas_path, newline="").read()
    errors = []
    if "\n" in bas.replace("\r\n", ""):
        errors.append("pelko.bas must have CR LF line ends, as Visual Basic writes them")
    m = re.search(r"^#If VBA7 Then\r?\n(.*?)^#Else\r?\n(.*?)^#End If", bas, re.M | re.S)
    vba7, vb6 = declares(m.group(1)), declares(m.group(2))
    if {k: v[1:] for k, v in vba7.items()} != {k: v[1:] for k, v in vb6.items()}:
        errors.append("the VBA 7 and VB6 branches declare different functions")
    errors += [f"{n}: VBA 7 Declare without PtrSafe" for n, d in vba7.items() if not d[0]]
    errors += [f"{n}: VB6 Declare with PtrSafe" for n, d in vb6.items() if d[0]]

    headers = {"pelko.dll": prototypes(pelko_h), "pelko-ole.dll": prototypes(ole_h)}
    for name, (_, lib, kinds, result) in vba7.items():
        proto = headers.get(lib, {}).get(name)
        if proto is None:
            errors.append(f"{name}: {lib} has no such export")
            continue
        wanted = [VB_OF_C.get(t, f"? {t}") for t in proto[1]]
        if kinds != wanted:
            errors.append(f"{name}: parameters {kinds}, the header needs {wanted}")
        if result != VB_RESULT_OF_C.get(proto[0], f"? {proto[0]}"):
            errors.append(f"{name}: result {result}, the header returns {proto[0]}")

    wrappers = {w.lower() for w in re.findall(r"^Public Function (Ini\w+)\(", bas, re.M)}
    for name in headers["pelko.dll"]:
        if name.startswith("INI") and name.lower() not in wrappers:
            errors.append(f"{name}: no wrapper Ini... in pelko.bas")

    header_text = open(pelko_h).read()
    defines = dict(re.findall(r"#define (INIERR_\w+) (.+)", header_text))
    constants = dict(re.findall(r"^Public Const (INIERR_\w+) As \w+ = (.+?)\r?$", bas, re.M))
    for name, value in defines.items():
        if constants.get(name) != value.strip():
            errors.append(f"{name}: pelko.bas has {constants.get(name)}, pelko.h {value.strip()}")

    for e in errors:
        print(e, file=sys.stderr)
    if not errors:
        print(f"{len(vba7)} Declares and {len(wrappers)} wrappers agree with the headers")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
