#!/usr/bin/env python3
"""Writes the GResource description of the built interface (ui/dist) for glib-compile-resources.

Text files are stored compressed; already-compressed formats are stored as they are. Also writes
.asset-manifest.json with the SHA-256 hashes of inline scripts found in the pages, which the shell
adds to the content security policy of every page it serves.
"""
import base64
import hashlib
import json
import re
import sys
from pathlib import Path
from xml.sax.saxutils import escape, quoteattr

STORED_AS_IS = {".png", ".jpg", ".jpeg", ".gif", ".webp", ".woff", ".woff2", ".mp3", ".ogg", ".ico"}
INLINE_SCRIPT = re.compile(r"<script(?![^>]*\bsrc=)[^>]*>(.*?)</script>", re.S | re.I)


def main() -> int:
    dist, out_xml, out_manifest = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    if not (dist / "index.html").is_file():
        print(f"embed_ui: {dist}/index.html is missing; build the interface first (make ui)", file=sys.stderr)
        return 1
    files = sorted(p for p in dist.rglob("*") if p.is_file() and not p.name.startswith("."))
    hashes = []
    for page in (p for p in files if p.suffix == ".html"):
        for body in INLINE_SCRIPT.findall(page.read_text(encoding="utf-8")):
            if body.strip():
                digest = base64.b64encode(hashlib.sha256(body.encode()).digest()).decode()
                hashes.append(f"sha256-{digest}")
    out_manifest.write_text(json.dumps({"script_hashes": sorted(set(hashes))}))

    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<gresources>", '  <gresource prefix="/org/wisps/ui">']
    for p in files:
        rel = p.relative_to(dist).as_posix()
        compressed = "" if p.suffix.lower() in STORED_AS_IS else ' compressed="true"'
        lines.append(f"    <file{compressed}>{escape(rel)}</file>")
    lines.append(f"    <file alias=\".asset-manifest.json\">{escape(out_manifest.name)}</file>")
    lines += ["  </gresource>", "</gresources>", ""]
    out_xml.write_text("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
