"""Imports a library that the stand-in takes from Debian's packages (python3-websockets,
python3-mnemonic), also when the interpreter running it is not the system's own and so does
not look in the system's package folder."""
import importlib
import sys

DEBIAN_PACKAGES = "/usr/lib/python3/dist-packages"


def load(name):
    try:
        return importlib.import_module(name)
    except ImportError:
        if DEBIAN_PACKAGES not in sys.path:
            sys.path.append(DEBIAN_PACKAGES)
        return importlib.import_module(name)
