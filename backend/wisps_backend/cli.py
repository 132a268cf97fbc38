"""Command line of the stand-in backend (started by gui_bridge.py, which loads the operations)."""
import sys

from . import account, datadir, oneshot, server, storage, version

USAGE = "usage: gui_bridge.py server | gui_bridge.py <operation> [args...] | gui_bridge.py --version\n"


def main(argv):
    if not argv:
        sys.stderr.write(USAGE)
        return 2
    if argv[0] == "--version":
        print(version())
        return 0
    data_dir = datadir.data_dir()
    storage.connection(data_dir)  # create or migrate the database before taking requests
    if argv[0] == "server":
        account.remove_leftovers(data_dir)  # one-shot runs may overlap a server's work: not there
        return server.serve(data_dir)
    return oneshot.run(argv, data_dir)
