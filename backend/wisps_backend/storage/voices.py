"""Voices: each user's library of designed and cloned voices, the library voice each wisp speaks
with, and each wisp's visualizer settings."""


def ensure_settings_table(conn):
    """The table of the library voice each wisp speaks with, made on first use."""
    conn.execute("CREATE TABLE IF NOT EXISTS voice_settings (wisp_id TEXT PRIMARY KEY REFERENCES wisps(wisp_id) "
                 "ON DELETE CASCADE, voice_library_ref TEXT)")


def library_ref(conn, wisp_id):
    """The id of the library voice the wisp speaks with, or None."""
    row = conn.execute("SELECT voice_library_ref FROM voice_settings WHERE wisp_id = ?", (wisp_id,)).fetchone()
    return row["voice_library_ref"] if row else None


def set_library_ref(conn, wisp_id, voice_id):
    conn.execute("INSERT OR REPLACE INTO voice_settings (wisp_id, voice_library_ref) VALUES (?, ?)",
                 (wisp_id, voice_id))


def forget_library_ref(conn, voice_id):
    """No wisp speaks with the voice any more."""
    conn.execute("UPDATE voice_settings SET voice_library_ref = NULL WHERE voice_library_ref = ?", (voice_id,))


def library_entry(conn, user_id, voice_id):
    """The user's library voice, or None."""
    return conn.execute("SELECT * FROM voice_library WHERE voice_id = ? AND user_id = ?",
                        (voice_id, user_id)).fetchone()


def library(conn, user_id):
    """The user's library, oldest first."""
    return conn.execute("SELECT * FROM voice_library WHERE user_id = ? ORDER BY created_at, rowid",
                        (user_id,)).fetchall()


def add_library_entry(conn, voice_id, user_id, name, voice_type, language, design_prompt, clone_audio_path,
                      clone_audio_text, created_at):
    conn.execute("INSERT INTO voice_library (voice_id, user_id, name, voice_type, language, design_prompt, "
                 "clone_audio_path, clone_audio_text, preset_voice, created_at) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL, ?)",
                 (voice_id, user_id, name, voice_type, language, design_prompt, clone_audio_path, clone_audio_text,
                  created_at))


def delete_library_entry(conn, voice_id):
    conn.execute("DELETE FROM voice_library WHERE voice_id = ?", (voice_id,))


def visualizer_settings(conn, wisp_id):
    """The wisp's visualizer settings as JSON text, or None."""
    row = conn.execute("SELECT settings FROM visualizer_settings WHERE wisp_id = ?", (wisp_id,)).fetchone()
    return row["settings"] if row else None


def put_visualizer_settings(conn, wisp_id, settings):
    conn.execute("INSERT OR REPLACE INTO visualizer_settings (wisp_id, settings) VALUES (?, ?)", (wisp_id, settings))
