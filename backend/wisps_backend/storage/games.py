"""Skills and games: each wisp's skills document, its chess games (the whole game as JSON) and its
ratings and counts."""


def skills(conn, wisp_id):
    """The row (document, last_updated) of the wisp's skills, or None."""
    return conn.execute("SELECT document, last_updated FROM wisp_skills WHERE wisp_id = ?", (wisp_id,)).fetchone()


def put_skills(conn, wisp_id, document, last_updated):
    conn.execute("INSERT OR REPLACE INTO wisp_skills (wisp_id, document, last_updated) VALUES (?, ?, ?)",
                 (wisp_id, document, last_updated))


# ---- games ----

def newest_game(conn, user_id, wisp_id, active_only=False):
    """The newest game of the user that the wisp plays in (only an active one when asked), or None."""
    if active_only:
        return conn.execute("SELECT * FROM games WHERE user_id = ? AND status = 'active' AND "
                            "(wisp_id = ? OR opponent_id = ?) ORDER BY started_at DESC LIMIT 1",
                            (user_id, wisp_id, wisp_id)).fetchone()
    return conn.execute("SELECT * FROM games WHERE user_id = ? AND (wisp_id = ? OR opponent_id = ?)"
                        " ORDER BY started_at DESC LIMIT 1", (user_id, wisp_id, wisp_id)).fetchone()


def active_games_of(conn, user_id, wisp_ids):
    """The (game_id, game) rows of the user's active games that either of the two wisps plays in."""
    first, second = wisp_ids
    return conn.execute("SELECT game_id, game FROM games WHERE user_id = ? AND status = 'active' AND"
                        " (wisp_id IN (?, ?) OR opponent_id IN (?, ?))",
                        (user_id, first, second, first, second)).fetchall()


def insert_game(conn, game_id, user_id, wisp_id, opponent_id, started_at, game):
    """A new active game; `game` as JSON text."""
    conn.execute("INSERT INTO games (game_id, user_id, wisp_id, opponent_id, status, started_at, game)"
                 " VALUES (?, ?, ?, ?, 'active', ?, ?)", (game_id, user_id, wisp_id, opponent_id, started_at, game))


def save_game(conn, game_id, status, game, recorded=None):
    """Stores the game (JSON text) and its status; `recorded` None keeps the flag as it is."""
    conn.execute("UPDATE games SET status = ?, game = ?, recorded = COALESCE(?, recorded) WHERE game_id = ?",
                 (status, game, recorded, game_id))


# ---- ratings ----

def stats(conn, wisp_id, game_type):
    """The wisp's ratings row for the game type, or None."""
    return conn.execute("SELECT * FROM game_stats WHERE wisp_id = ? AND game_type = ?", (wisp_id, game_type)).fetchone()


def ensure_stats(conn, wisp_id, game_type):
    """The wisp's ratings row for the game type, made with the defaults when there is none."""
    conn.execute("INSERT OR IGNORE INTO game_stats (wisp_id, game_type) VALUES (?, ?)", (wisp_id, game_type))
    return stats(conn, wisp_id, game_type)


def count_game(conn, wisp_id, game_type, elo, win, loss, draw, checkmate_win, xp):
    """Adds one game to the wisp's counts (each of win, loss, draw, checkmate_win 0 or 1) and sets
    its new rating."""
    conn.execute("UPDATE game_stats SET elo = ?, wins = wins + ?, losses = losses + ?, draws = draws + ?,"
                 " checkmate_wins = checkmate_wins + ?, total_games = total_games + 1,"
                 " total_xp_earned = total_xp_earned + ? WHERE wisp_id = ? AND game_type = ?",
                 (elo, win, loss, draw, checkmate_win, xp, wisp_id, game_type))
