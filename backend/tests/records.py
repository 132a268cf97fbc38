"""Checks an answer against the record the app reads it into, from the record's own field table
in records/*.hpp: every required key present and not null, every present key of the right JSON
type, and no key the record does not know (the app would drop it silently)."""
import glob
import os
import re

from .support import REPO

_DEFINE = re.compile(r"#define WISPS_FIELDS_(\w+)\(F\)(.*?)(?:\n(?!.*\\\s*$)|$)", re.S)
_ROW = re.compile(r"F\(\s*(\w+)\s*,\s*([^,]+?)\s*,\s*(\w+)\s*\)")
_ALIAS = re.compile(r"#define WISPS_FIELDS_(\w+)\(F\)\s+WISPS_FIELDS_(\w+)\(F\)")

_INTEGERS = {"std::int32_t": (-2 ** 31, 2 ** 31 - 1), "std::uint32_t": (0, 2 ** 32 - 1),
             "std::int64_t": (-2 ** 63, 2 ** 63 - 1), "std::uint64_t": (0, 2 ** 64 - 1)}


def _load():
    tables = {}
    for path in glob.glob(os.path.join(REPO, "records", "*.hpp")):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for name, target in _ALIAS.findall(text):
            tables[name] = target
        for block in re.finditer(r"#define WISPS_FIELDS_(\w+)\(F\)((?:[^\n]*\\\n)*[^\n]*)", text):
            rows = _ROW.findall(block.group(2))
            if rows:
                tables[block.group(1)] = [(key.rstrip("_"), kind, presence) for key, kind, presence in rows]
    return {name: (tables[value] if isinstance(value, str) else value) for name, value in tables.items()}


TABLES = _load()


def _type_error(value, kind):
    if kind == "nlohmann::json":
        return None
    if kind == "std::string":
        return None if isinstance(value, str) else "a string"
    if kind == "bool":
        return None if isinstance(value, bool) else "a boolean"
    if kind in _INTEGERS:
        low, high = _INTEGERS[kind]
        ok = isinstance(value, int) and not isinstance(value, bool) and low <= value <= high
        return None if ok else kind
    if kind in ("float", "double"):
        return None if isinstance(value, (int, float)) and not isinstance(value, bool) else kind
    match = re.fullmatch(r"std::vector<(.+)>", kind)
    if match:
        if not isinstance(value, list):
            return "a list"
        for item in value:
            error = _type_error(item, match.group(1))
            if error:
                return "a list of " + error
        return None
    match = re.fullmatch(r"TextMap<(.+)>", kind)
    if match:
        if not isinstance(value, dict):
            return "a map"
        for item in value.values():
            error = _type_error(item, match.group(1))
            if error:
                return "a map of " + error
        return None
    if kind in TABLES:
        problems = problems_of(kind, value)
        return "; ".join(problems) or None
    raise AssertionError("no checker for field type %s" % kind)


def problems_of(record, value):
    """What keeps `value` from being read as `record` (empty when it fits)."""
    if not isinstance(value, dict):
        return ["%s is not an object" % record]
    fields = TABLES[record]
    problems = []
    known = {key for key, _, _ in fields}
    for key in value:
        if key not in known:
            problems.append("unknown key %s" % key)
    for key, kind, presence in fields:
        if key not in value:
            if presence == "required":
                problems.append("missing %s" % key)
            continue
        item = value[key]
        if item is None:
            if presence == "required" and kind != "nlohmann::json" or presence == "defaulted":
                problems.append("%s is null" % key)
            continue
        error = _type_error(item, kind)
        if error:
            problems.append("%s: expected %s, got %r" % (key, error, item))
    return problems
