"""Where the stand-in keeps its state: WISPS_DATA_DIR when set (tests always set it), else the
user's XDG data folder. The folder is private to the user (0700)."""
import os


def data_dir():
    path = os.environ.get("WISPS_DATA_DIR")
    if not path:
        base = os.environ.get("XDG_DATA_HOME") or os.path.join(os.path.expanduser("~"), ".local", "share")
        path = os.path.join(base, "wisps")
    os.makedirs(path, mode=0o700, exist_ok=True)
    return path
