"""How the stand-in's modules may use each other: the library (wisps_backend) never reaches up into
the operations (ops), no two modules import each other however indirectly, and no module uses
another's private (underscore) names. Read from the source, so a function-level import counts.
And neither keeps state of its own beside the State the backend hands out (state.py): no module
makes a lock when it loads."""
import ast
import os
import unittest

BACKEND = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PACKAGES = ("wisps_backend", "ops", "audio", "chain_peers", "hub_stand_in", "ipfs_node", "update_server")


def _private(name):
    return name.startswith("_") and not (name.startswith("__") and name.endswith("__"))


def module_names(root, packages):
    """Dotted module name -> file, for every module of `packages` under `root`."""
    found = {}
    for package in packages:
        for folder, _, files in os.walk(os.path.join(root, package)):
            for name in files:
                if not name.endswith(".py"):
                    continue
                parts = os.path.relpath(os.path.join(folder, name), root)[:-3].split(os.sep)
                if parts[-1] == "__init__":
                    parts.pop()
                found[".".join(parts)] = os.path.join(folder, name)
    return found


def _base(module, is_package, node):
    """The absolute module a `from ... import` names."""
    if not node.level:
        return node.module
    parts = module.split(".") if is_package else module.split(".")[:-1]
    parts = parts[:len(parts) - (node.level - 1)]
    return ".".join(parts + ([node.module] if node.module else []))


def read_imports(root, packages):
    """(edges, faults): the modules each module imports, and its uses of others' private names."""
    modules = module_names(root, packages)
    edges, faults = {name: set() for name in modules}, []
    for module, path in modules.items():
        with open(path, encoding="utf-8") as f:
            tree = ast.parse(f.read(), path)
        is_package = path.endswith("__init__.py")
        bound = {}  # a name in this module -> the module it stands for
        for node in ast.walk(tree):
            if isinstance(node, ast.Import):
                for alias in node.names:
                    if alias.name in modules:
                        edges[module].add(alias.name)
                        bound[alias.asname or alias.name] = alias.name
            elif isinstance(node, ast.ImportFrom):
                base = _base(module, is_package, node)
                for alias in node.names:
                    inner = base + "." + alias.name
                    if inner in modules:
                        edges[module].add(inner)
                        bound[alias.asname or alias.name] = inner
                    elif base in modules:
                        edges[module].add(base)
                        if _private(alias.name) and base != module:
                            faults.append("%s imports %s from %s" % (module, alias.name, base))
        for node in ast.walk(tree):
            if isinstance(node, ast.Attribute) and isinstance(node.value, ast.Name) and _private(node.attr):
                target = bound.get(node.value.id)
                if target is not None and target != module:
                    faults.append("%s uses %s.%s" % (module, target, node.attr))
    for module in edges:
        edges[module].discard(module)
    return edges, faults


def module_locks(root, packages):
    """"module: line" of each lock made at a module's top level, where state of its own would sit."""
    found = []
    for module, path in sorted(module_names(root, packages).items()):
        with open(path, encoding="utf-8") as f:
            tree = ast.parse(f.read(), path)
        for statement in tree.body:
            if not isinstance(statement, (ast.Assign, ast.AnnAssign)):
                continue
            for node in ast.walk(statement):
                if isinstance(node, ast.Call) and getattr(node.func, "attr", getattr(node.func, "id", None)) in (
                        "Lock", "RLock", "Condition"):
                    found.append("%s: %d" % (module, node.lineno))
    return found


def circles(edges):
    """The groups of modules that import each other, however indirectly (Tarjan)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for after in sorted(edges.get(node, ())):
            if after not in index:
                visit(after)
                low[node] = min(low[node], low[after])
            elif after in on_stack:
                low[node] = min(low[node], index[after])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return groups


class Imports(unittest.TestCase):
    def setUp(self):
        self.edges, self.faults = read_imports(BACKEND, PACKAGES)

    def test_the_library_never_imports_the_operations(self):
        self.assertIn("wisps_backend.registry", self.edges)
        upward = sorted("%s -> %s" % (m, t) for m, targets in self.edges.items() if m.startswith("wisps_backend")
                        for t in targets if t == "ops" or t.startswith("ops."))
        self.assertEqual(upward, [])

    def test_no_modules_import_each_other(self):
        self.assertEqual(circles(self.edges), [])

    def test_no_module_uses_another_modules_private_names(self):
        self.assertEqual(self.faults, [])

    def test_the_library_and_the_operations_keep_no_state_of_their_own(self):
        self.assertEqual(module_locks(BACKEND, ("wisps_backend", "ops")), [])


class StartUp(unittest.TestCase):
    """The backend at rest holds only what its start needs: the cipher and TLS libraries (~15 MB
    together) load when a key, a backup or an outside server is first used."""

    def test_the_server_starts_without_cipher_or_tls_libraries(self):
        import subprocess
        import sys
        heavy = ("cryptography", "ssl", "http.client", "urllib.request")
        probe = ("import sys; sys.path.insert(0, %r); import ops, wisps_backend.cli, wisps_backend.server; "
                 "print(' '.join(m for m in %r if m in sys.modules))" % (BACKEND, heavy))
        loaded = subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True, check=True)
        self.assertEqual(loaded.stdout.split(), [])


class Reader(unittest.TestCase):
    """The reader itself, on a small tree: it must see what the tests above look for."""

    def test_it_finds_circles_upward_imports_and_private_uses(self):
        import tempfile
        sources = {
            "lib/__init__.py": "",
            "lib/registry.py": "def load():\n    import app\n",
            "lib/util.py": "from .registry import load\n_hidden = 1\n",
            "app/__init__.py": "from . import one, two\n",
            "app/one.py": "from lib import registry, util\nfrom .two import _helper\nx = util._hidden\n",
            "app/two.py": "import lib.util as u\nfrom . import one\ndef _helper():\n    return u._hidden\n",
            "app/held.py": "import threading\nfrom threading import RLock\n_guard = threading.Lock()\n"
                           "_locks = {'a': RLock()}\ndef make():\n    return threading.Lock()\n",
        }
        with tempfile.TemporaryDirectory() as root:
            for name, text in sources.items():
                os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
                with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                    f.write(text)
            edges, faults = read_imports(root, ("lib", "app"))
            locks = module_locks(root, ("lib", "app"))
        self.assertEqual(edges["lib.registry"], {"app"})
        self.assertEqual(edges["app"], {"app.one", "app.two"})
        self.assertEqual(edges["app.one"], {"lib.registry", "lib.util", "app.two"})
        self.assertEqual(circles(edges), [["app", "app.one", "app.two", "lib.registry", "lib.util"]])
        self.assertEqual(sorted(faults), ["app.one imports _helper from app.two", "app.one uses lib.util._hidden",
                                          "app.two uses lib.util._hidden"])
        self.assertEqual(locks, ["app.held: 3", "app.held: 4"])


if __name__ == "__main__":
    unittest.main()
