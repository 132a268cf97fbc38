"""The backend's operations, one module per area of the app. Importing this package registers
them all; add each new area module to the import below."""
from . import accounts, chat, examples, models, sessions, voice, wallet, watch, wisp_changes, wisps  # noqa: F401
from . import model_policy, user_settings  # noqa: F401
from . import wisp_chain  # noqa: F401
from . import relationships  # noqa: F401
from . import voice_engines  # noqa: F401  (voices: engines, WSL2, visualizer settings)
from . import group  # noqa: F401
from . import games, skills  # noqa: F401
from . import social  # noqa: F401
from . import backups  # noqa: F401
