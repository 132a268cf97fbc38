"""The backend's operations, one module per area of the app. Importing this package registers
them all; add each new area module to the import below."""
from . import accounts, chat, examples, models, sessions, voice, watch, wisp_changes, wisps  # noqa: F401
