#!/usr/bin/python3
"""The notices of the third-party libraries that a Qt build carries in its own copy.

    qt-notices.py CONFIG_SUMMARY QTBASE_SOURCE OUT_DIR

Reads Qt's config.summary (what this build found and chose), and for each library below that
the build took from Qt's source rather than from the system, writes OUT_DIR/<Id>.txt from
the library's qt_attribution.json in QTBASE_SOURCE/src: name, version, licence, copyright and
the licence texts. A "Using system ..." line of a library it does not know stops it. Prints one line per notice written, tab-separated:
file name, library, version, licence id (scripts/windows makes the zip's licence list of them).
"""
import json
import os
import re
import sys

# The summary line that tells whether the build carries the library in Qt's own copy, the
# value that then stands there ("no" for "Using system ...": not the system's copy), the feature
# the line belongs to (None where it is part of Qt itself), and where under src/ the library's
# qt_attribution.json is.
LIBRARIES = [
    ("Using system zlib", "no", None, "3rdparty/zlib"),
    ("Using system PCRE2", "no", "PCRE2", "3rdparty/pcre2"),
    ("Using system DoubleConversion", "no", "DoubleConversion", "3rdparty/double-conversion"),
    ("Using system libb2", "no", None, "3rdparty/blake2"),
    ("Using system FreeType", "no", "FreeType", "3rdparty/freetype"),
    ("Using system HarfBuzz", "no", "HarfBuzz", "3rdparty/harfbuzz-ng"),
    ("Using system libpng", "no", "PNG", "3rdparty/libpng"),
    ("Using system libjpeg", "no", "JPEG", "3rdparty/libjpeg"),
    ("Using system libmd4c", "no", "MarkdownReader", "3rdparty/md4c"),
    # Qt Network's copy of the Public Suffix List, and the code it is compressed with.
    ("Built-in publicsuffix database", "yes", "qTopLevelDomain()", "network/kernel"),
    ("Built-in publicsuffix database", "yes", "qTopLevelDomain()", "3rdparty/libpsl"),
]
# "Using system ..." lines of libraries this Windows build cannot carry (X11 only).
NOT_ON_WINDOWS = {"Using system-provided xcb-xinput"}

LINE = re.compile(r"^( *)(.*?) \.+ ?(\S.*)?$")


def summary_lines(path):
    """(indent, label, value) of each "label ...... value" line; headers have value None."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for raw in f:
            raw = raw.rstrip("\n")
            m = LINE.match(raw)
            if m:
                rows.append((len(m.group(1)), m.group(2).strip(), (m.group(3) or "").strip()))
            elif raw.strip():
                rows.append((len(raw) - len(raw.lstrip()), raw.strip(), None))
    return rows


def bundled(rows, line, wanted, feature):
    """True when the build carries Qt's own copy: the line says so, under a feature that is on
    (or anywhere, for a library without a feature of its own)."""
    for i, (indent, label, value) in enumerate(rows):
        if label != line:
            continue
        if value != wanted:
            return False
        if feature is None:
            return True
        for parent_indent, parent_label, parent_value in reversed(rows[:i]):
            if parent_indent < indent:
                return parent_label == feature and parent_value == "yes"
        return False
    return False


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read().rstrip() + "\n"


def notice(source, where, out_dir):
    folder = os.path.join(source, "src", where)
    with open(os.path.join(folder, "qt_attribution.json"), encoding="utf-8") as f:
        entries = json.loads(f.read(), strict=False)  # copyright lines hold raw line breaks
    if isinstance(entries, dict):
        entries = [entries]
    parts = []
    for e in entries:
        head = f"{e['Name']} {e.get('Version', '')}".strip()
        text = f"{head}\n{'=' * len(head)}\n"
        if e.get("Description"):
            text += e["Description"] + "\n"
        text += f"Licence: {e['License']} ({e['LicenseId']})\n\n"
        if e.get("Copyright"):
            text += e["Copyright"].strip() + "\n\n"
        if e.get("CopyrightFile"):
            text += read(os.path.join(folder, e["CopyrightFile"])) + "\n"
        files = e.get("LicenseFiles") or [e["LicenseFile"]]
        for name in files:
            text += f"--- {name} ---\n\n" + read(os.path.join(folder, name)) + "\n"
        parts.append((e, text))
    name = parts[0][0]["Id"] + ".txt"
    with open(os.path.join(out_dir, name), "w", encoding="utf-8", newline="\r\n") as f:
        f.write("\n".join(text for _, text in parts))
    first = parts[0][0]
    ids = []
    for e, _ in parts:
        one = e["LicenseId"].strip()
        for part in [f"({one})"] if " OR " in one else one.split(" AND "):
            if part not in ids:
                ids.append(part)
    ids = ids[0][1:-1] if len(ids) == 1 and ids[0].startswith("(") else " AND ".join(ids)
    return f"{name}\t{first['Name']}\t{first.get('Version', '')}\t{ids}"


def main():
    summary, source, out_dir = sys.argv[1:4]
    rows = summary_lines(summary)
    os.makedirs(out_dir, exist_ok=True)
    known = {line for line, _, _, _ in LIBRARIES} | NOT_ON_WINDOWS
    for _, label, value in rows:
        if label.startswith("Using system") and value == "no" and label not in known:
            sys.exit(f"qt-notices: {summary} names '{label}', a library this script does not know")
    for line, wanted, feature, where in LIBRARIES:
        if not any(label == line for _, label, _ in rows):
            sys.exit(f"qt-notices: no '{line}' in {summary}")
        if bundled(rows, line, wanted, feature):
            print(notice(source, where, out_dir))


if __name__ == "__main__":
    main()
