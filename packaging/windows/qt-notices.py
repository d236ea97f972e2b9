#!/usr/bin/python3
"""The notices of the third-party libraries that a Qt build carries in its own copy.

    qt-notices.py CONFIG_SUMMARY QTBASE_SOURCE OUT_DIR

Reads Qt's config.summary (what this build found and chose), and for each library below that
the build took from Qt's source rather than from the system, writes OUT_DIR/<folder>.txt from
the library's qt_attribution.json in QTBASE_SOURCE/src/3rdparty/<folder>: name, version,
licence, copyright and the licence texts. Prints one line per notice written, tab-separated:
file name, library, version, licence id (scripts/windows makes the zip's licence list of them).
"""
import json
import os
import re
import sys

# The summary line of each library's system copy ("no": Qt's own copy is built in), the feature
# it belongs to (None where it is part of Qt Core itself), and its folder under src/3rdparty.
LIBRARIES = [
    ("Using system zlib", None, "zlib"),
    ("Using system PCRE2", "PCRE2", "pcre2"),
    ("Using system DoubleConversion", "DoubleConversion", "double-conversion"),
    ("Using system libb2", None, "blake2"),
    ("Using system FreeType", "FreeType", "freetype"),
    ("Using system HarfBuzz", "HarfBuzz", "harfbuzz-ng"),
    ("Using system libpng", "PNG", "libpng"),
    ("Using system libjpeg", "JPEG", "libjpeg"),
    ("Using system libmd4c", "MarkdownReader", "md4c"),
]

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


def bundled(rows, system_label, feature):
    """True when the build uses Qt's own copy: the system copy's line says no, under a feature
    that is on (or under a section header where the library has no feature of its own)."""
    for i, (indent, label, value) in enumerate(rows):
        if label != system_label:
            continue
        if value != "no":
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


def notice(folder, out_dir):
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
    name = os.path.basename(folder) + ".txt"
    with open(os.path.join(out_dir, name), "w", encoding="utf-8", newline="\r\n") as f:
        f.write("\n".join(text for _, text in parts))
    first = parts[0][0]
    ids = []
    for e, _ in parts:
        one = e["LicenseId"].strip()
        for part in [f"({one})"] if " OR " in one else one.split(" AND "):
            if part not in ids:
                ids.append(part)
    ids = " AND ".join(ids)
    return f"{name}\t{first['Name']}\t{first.get('Version', '')}\t{ids}"


def main():
    summary, source, out_dir = sys.argv[1:4]
    rows = summary_lines(summary)
    os.makedirs(out_dir, exist_ok=True)
    for system_label, feature, folder in LIBRARIES:
        if not any(label == system_label for _, label, _ in rows):
            sys.exit(f"qt-notices: no '{system_label}' in {summary}")
        if bundled(rows, system_label, feature):
            print(notice(os.path.join(source, "src", "3rdparty", folder), out_dir))


if __name__ == "__main__":
    main()
