"""Chess games of the user against a wisp, or of two wisps against each other: real rules, a
simple mover for the wisps, the game chat, draw offers, and each wisp's rating and record.

A wisp has at most one active game, found by its own id or, in a game of two wisps, by the
opponent's. A finished game is recorded once: the end reported by the page after a move that
ended the game finds it already recorded and changes nothing."""
import json
import random
import time
import uuid

from wisps_backend import account, chess_rules, ids, options, storage
from wisps_backend.errors import BackendError
from wisps_backend.registry import operation

from . import skills as skill_ops

GAME_TYPES = ("chess",)
COLOURS = ("white", "black")
HUMAN_ELO = 1200
K_FACTOR = 32
MAX_CHAT = 500
XP = {"win": 50, "checkmate_bonus": 25, "draw": 20, "loss": 10}
NO_ACTIVE_GAME = "No active game"


def _signed_in(ctx, spec, required=()):
    acct = account.sign_in(ctx)
    found = options.parse(ctx.args, 1, dict(spec, **{"wisp-id": options.VALUE}), ("wisp-id",) + tuple(required))
    conn = ctx.db()
    wisp = account.require_wisp(conn, acct.user_id, ids.wisp_id(found["wisp-id"]))
    return acct, conn, wisp, found


def _colour(value, field):
    if value not in COLOURS:
        raise BackendError("%s must be 'white' or 'black'" % field)
    return value


def _active(conn, user_id, wisp_id):
    row = storage.games.newest_game(conn, user_id, wisp_id, active_only=True)
    return (row, json.loads(row["game"])) if row else (None, None)


def _require_active(conn, user_id, wisp_id):
    row, game = _active(conn, user_id, wisp_id)
    if row is None:
        raise BackendError(NO_ACTIVE_GAME)
    return row, game


def _save(conn, game, recorded=None):
    storage.games.save_game(conn, game["game_id"], game["status"], json.dumps(game), recorded)


def _position(game):
    return chess_rules.Position(game["fen"])


def _side(colour):
    return "white" if colour == "w" else "black"


def _public(game):
    """The game as the page reads it (the repetition history stays inside)."""
    return {k: v for k, v in game.items() if k != "history"}


def _outcome(game, position):
    """The end by the rules, if any. The game's history ends with the current position, which
    `outcome` must not count among the earlier ones."""
    return chess_rules.outcome(position, game.get("history", [])[:-1])


def _state(game, position=None):
    position = position or _position(game)
    over = _outcome(game, position)
    termination = game.get("termination")
    return {
        "game_id": game["game_id"], "fen": game["fen"], "moves": game["moves"], "total_moves": len(game["moves"]),
        "status": game["status"], "current_turn": game["current_turn"], "chat_messages": game["chat_messages"],
        "pending_draw_offer": game.get("pending_draw_offer"), "white_player": game["white_player"],
        "black_player": game["black_player"], "your_color": game.get("your_color"),
        "is_game_over": game["status"] == "completed" or over is not None,
        "is_checkmate": termination == "checkmate" or (over is not None and over[0] == "checkmate"),
        "is_stalemate": termination == "stalemate" or (over is not None and over[0] == "stalemate"),
        "is_draw": game.get("result") == "1/2-1/2" and termination not in ("stalemate",),
        "result": game.get("result"), "termination": termination,
    }


# ---- ratings and records ----

def _stats_row(conn, wisp_id, game_type):
    return storage.games.ensure_stats(conn, wisp_id, game_type)


def _expected(a, b):
    return 1 / (1 + 10 ** ((b - a) / 400))


def _record(conn, game, result, termination):
    """Closes the game and counts it for each wisp that played; returns the experience events."""
    game.update(status="completed", result=result, termination=termination, pending_draw_offer=None,
                end_time=account.iso_time())
    game["pgn"] = chess_rules.pgn(
        [("Event", "Wisps chess"), ("White", game["white_player"]["name"]), ("Black", game["black_player"]["name"]),
         ("Result", result if result in ("1-0", "0-1", "1/2-1/2") else "*")],
        [m["san"] for m in game["moves"]], result if result in ("1-0", "0-1", "1/2-1/2") else "*")
    _save(conn, game, recorded=1)
    score = {"1-0": 1.0, "0-1": 0.0, "1/2-1/2": 0.5, "draw": 0.5}.get(result)
    events = []
    if score is None:  # an end the rules cannot score (unknown): kept, not rated
        return events
    players = [(game["white_player"], score), (game["black_player"], 1 - score)]
    ratings = {}
    for player, _ in players:
        ratings[player["type"] + (player.get("id") or "")] = (
            _stats_row(conn, player["id"], game["game_type"])["elo"] if player["type"] == "wisp" else HUMAN_ELO)
    for (player, points), (other, _) in zip(players, reversed(players)):
        if player["type"] != "wisp":
            continue
        mine = ratings[player["type"] + player["id"]]
        theirs = ratings[other["type"] + (other.get("id") or "")]
        new_elo = round(mine + K_FACTOR * (points - _expected(mine, theirs)))
        mated = points == 1.0 and termination == "checkmate"
        xp = XP["win"] + (XP["checkmate_bonus"] if mated else 0) if points == 1.0 else XP["draw"] if points == 0.5 \
            else XP["loss"]
        storage.games.count_game(conn, player["id"], game["game_type"], new_elo, int(points == 1.0),
                                 int(points == 0.0), int(points == 0.5), int(mated), xp)
        event = _skill_xp(conn, player["id"], xp)
        if event:
            events.append((player["id"], event))
    return events


def _skill_xp(conn, wisp_id, xp):
    """A played game teaches chess: the chess planet once it is open, else the board-games sun.
    A wisp without a stored skill list (never shown on the Skills tab) learns nothing yet."""
    try:
        stored, _ = skill_ops.load(conn, wisp_id)
    except BackendError:
        return None
    if not stored:
        return None
    for skill_id in ("chess", "board_games"):
        skill = next((s for s in stored if s.get("id") == skill_id), None)
        if skill and skill.get("unlocked"):
            return skill_ops.gain(conn, wisp_id, skill_id, xp)
    return None


def _announce(ctx, events):
    for wisp_id, event in events:
        ctx.state.chain_watches.notify(wisp_id, "xp_gained", event)


def _finish_if_over(conn, game, position):
    over = _outcome(game, position)
    if over is None:
        return None, []
    termination, winner = over
    result = "1-0" if winner == "w" else "0-1" if winner == "b" else "1/2-1/2"
    return (result, termination), _record(conn, game, result, termination)


def _apply(game, position, move, player):
    san = position.san(move)
    after = position.push(move)
    game["moves"].append({"move_number": len(game["moves"]) + 1, "player": player, "san": san, "uci": move.uci(),
                          "fen_after": after.fen()})
    game["fen"] = after.fen()
    game["current_turn"] = _side(after.turn)
    game["history"].append(after.repetition_key())
    return after, san


# ---- the wisp's play ----

def choose_move(position, rng=random):
    """A simple mover: mate when it can, else the move that wins the most material without
    leaving the piece to be taken cheaply, else any quiet move."""
    moves = position.legal_moves()
    best, best_score = [], None
    for move in moves:
        after = position.push(move)
        if not after.legal_moves() and after.in_check():
            return move
        gained = chess_rules.VALUES[position.board[move.dst].lower()] if position.board[move.dst] else 0
        if move.promotion:
            gained += chess_rules.VALUES[move.promotion] - 1
        mover = chess_rules.VALUES[(move.promotion or position.board[move.src]).lower()]
        risk = mover if after.attacked(move.dst, after.turn) else 0
        score = gained - risk + (0.3 if after.in_check() else 0)
        if best_score is None or score > best_score:
            best, best_score = [move], score
        elif score == best_score:
            best.append(move)
    return rng.choice(best)


def _wisp_line(game, player, text):
    game["chat_messages"].append({"sender_type": "wisp", "sender_id": player.get("id"), "message": text,
                                  "move_number": len(game["moves"]), "timestamp": time.time()})


def _answer_draw_offer(game, position, colour):
    """The wisp to move answers a pending offer of the other side: it takes a draw when it is not
    ahead in material."""
    offer = game.get("pending_draw_offer")
    if not offer or offer.get("offered_by") == colour:
        return False
    mine = position.material("w" if colour == "white" else "b")
    theirs = position.material("b" if colour == "white" else "w")
    player = game[colour + "_player"]
    game["pending_draw_offer"] = None
    if mine <= theirs:
        _wisp_line(game, player, "A draw it is. Good game!")
        return True
    _wisp_line(game, player, "No draw, thank you. Let's play on.")
    return False


# ---- operations ----

def _player(conn, user_id, wisp_id):
    row = account.require_wisp(conn, user_id, wisp_id)
    return {"id": row["wisp_id"], "name": row["name"], "type": "wisp"}


@operation("start-game")
def start_game(ctx):
    acct, conn, wisp, found = _signed_in(
        ctx, {"game-type": options.VALUE, "opponent-type": options.VALUE, "wisp-color": options.VALUE,
              "opponent-id": options.VALUE}, ("game-type", "opponent-type", "wisp-color"))
    if found["game-type"] not in GAME_TYPES:
        raise BackendError("Unsupported game type: %s" % found["game-type"])
    wisp_colour = found["wisp-color"]
    if wisp_colour == "random":
        wisp_colour = random.choice(COLOURS)
    _colour(wisp_colour, "wisp_color")
    me = {"id": wisp["wisp_id"], "name": wisp["name"], "type": "wisp"}
    opponent_type = found["opponent-type"]
    if opponent_type == "human":
        other = {"id": acct.user_id, "name": "You", "type": "human"}
    elif opponent_type == "wisp":
        opponent_id = found.get("opponent-id")
        if not opponent_id:
            raise BackendError("A game of two wisps needs --opponent-id")
        if opponent_id == wisp["wisp_id"]:
            raise BackendError("A wisp cannot play itself")
        other = _player(conn, acct.user_id, ids.wisp_id(opponent_id))
    else:
        raise BackendError("Unsupported opponent type: %s" % opponent_type)
    white, black = (me, other) if wisp_colour == "white" else (other, me)
    now = time.time()
    game = {
        "game_id": "game_" + uuid.uuid4().hex[:16], "game_type": found["game-type"], "fen": chess_rules.START_FEN,
        "status": "active", "current_turn": "white", "start_time": account.iso_time(now), "white_player": white,
        "black_player": black, "moves": [], "chat_messages": [], "pending_draw_offer": None,
        "opponent_type": opponent_type,
        "history": [chess_rules.Position().repetition_key()],
    }
    if opponent_type == "human":
        game["your_color"] = "white" if white["type"] == "human" else "black"
    with storage.writing(conn):
        # A new game replaces the wisp's unfinished one; abandoned games are not rated.
        for row in storage.games.active_games_of(conn, acct.user_id, (me["id"], other["id"])):
            old = json.loads(row["game"])
            old["status"] = "abandoned"
            _save(conn, old)
        storage.games.insert_game(conn, game["game_id"], acct.user_id, wisp["wisp_id"],
                                  other["id"] if opponent_type == "wisp" else None, now, json.dumps(game))
    return {"success": True, "game_id": game["game_id"], "fen": game["fen"], "white_player": white,
            "black_player": black, "your_color": game.get("your_color"), "game": _public(game)}


@operation("get-game-state")
def get_game_state(ctx):
    acct, conn, wisp, _ = _signed_in(ctx, {})
    _, game = _active(conn, acct.user_id, wisp["wisp_id"])
    if game is None:
        return {"success": True, "has_active_game": False, "game": None}
    return {"success": True, "has_active_game": True, "game": _public(game), "game_state": _state(game)}


@operation("get-game-stats")
def get_game_stats(ctx):
    _, conn, wisp, found = _signed_in(ctx, {"game-type": options.VALUE})
    game_type = found.get("game-type") or "chess"
    row = storage.games.stats(conn, wisp["wisp_id"], game_type)
    keys = ("elo", "wins", "losses", "draws", "checkmate_wins", "total_games", "total_xp_earned")
    stats = {k: row[k] for k in keys} if row else {"elo": 1200, "wins": 0, "losses": 0, "draws": 0,
                                                   "checkmate_wins": 0, "total_games": 0, "total_xp_earned": 0}
    return {"success": True, "wisp_id": wisp["wisp_id"], "game_type": game_type, "stats": stats}


@operation("make-move")
def make_move(ctx):
    acct, conn, wisp, found = _signed_in(ctx, {"move": options.VALUE, "player-type": options.VALUE},
                                         ("move", "player-type"))
    if found["player-type"] != "human":
        raise BackendError("Only the user moves through make-move; a wisp's move is requested")
    with storage.writing(conn):
        _, game = _require_active(conn, acct.user_id, wisp["wisp_id"])
        if game.get("opponent_type") != "human":
            raise BackendError("This game is played by two wisps")
        if game["current_turn"] != game["your_color"]:
            return {"success": False, "error": "Not your turn"}
        position = _position(game)
        move = position.parse_uci(found["move"])
        if move is None:
            return {"success": False, "error": "Illegal move: %s" % found["move"], "fen": game["fen"]}
        after, san = _apply(game, position, move, game["your_color"])
        ended, events = _finish_if_over(conn, game, after)
        if not ended:
            _save(conn, game)
    _announce(ctx, events)
    return {"success": True, "fen": game["fen"], "san": san, "uci": move.uci(), "move_number": len(game["moves"]),
            "game_over": ended is not None, "result": ended[0] if ended else None,
            "termination": ended[1] if ended else None, "game_state": _state(game, after)}


@operation("request-wisp-move")
def request_wisp_move(ctx):
    acct, conn, wisp, _ = _signed_in(ctx, {})
    with storage.writing(conn):
        _, game = _require_active(conn, acct.user_id, wisp["wisp_id"])
        colour = game["current_turn"]
        player = game[colour + "_player"]
        if player["type"] != "wisp":
            return {"success": False, "error": "It is not a wisp's turn"}
        position = _position(game)
        events, ended = [], None
        if _answer_draw_offer(game, position, colour):
            events = _record(conn, game, "1/2-1/2", "agreement")
            ended = ("1/2-1/2", "agreement")
        else:
            move = choose_move(position)
            was_capture = position.is_capture(move)
            position, san = _apply(game, position, move, colour)
            if position.in_check() and position.legal_moves():
                _wisp_line(game, player, "Check! Your king looks nervous.")
            elif was_capture and len(game["moves"]) % 3 == 0:
                _wisp_line(game, player, "I'll take that, thank you.")
            ended, events = _finish_if_over(conn, game, position)
            if ended and ended[1] == "checkmate":
                _wisp_line(game, player, "Checkmate. Good game!")
                _save(conn, game)
            if not ended:
                _save(conn, game)
    _announce(ctx, events)
    state = _state(game, position)
    if ended and ended[1] == "agreement":
        state["is_draw"] = True
    return {"success": True, "move": game["moves"][-1] if game["moves"] else None, "game_state": state}


@operation("add-game-chat")
def add_game_chat(ctx):
    acct, conn, wisp, found = _signed_in(ctx, {"message": options.VALUE, "sender-type": options.VALUE},
                                         ("message", "sender-type"))
    message = found["message"].strip()
    if not message:
        raise BackendError("A chat message cannot be empty")
    if len(message) > MAX_CHAT:
        raise BackendError("A chat message is limited to %d characters" % MAX_CHAT)
    if found["sender-type"] not in ("human", "wisp"):
        raise BackendError("Unsupported sender type: %s" % found["sender-type"])
    with storage.writing(conn):
        _, game = _require_active(conn, acct.user_id, wisp["wisp_id"])
        entry = {"sender_type": found["sender-type"], "message": message, "move_number": len(game["moves"]) or None,
                 "timestamp": time.time()}
        if found["sender-type"] == "wisp":
            entry["sender_id"] = wisp["wisp_id"]
        game["chat_messages"].append(entry)
        _save(conn, game)
    return {"success": True, "game_state": {"chat_messages": game["chat_messages"]}}


@operation("end-game")
def end_game(ctx):
    acct, conn, wisp, found = _signed_in(ctx, {"result": options.VALUE, "termination": options.VALUE},
                                         ("result", "termination"))
    with storage.writing(conn):
        row, game = _active(conn, acct.user_id, wisp["wisp_id"])
        if row is None:
            last = storage.games.newest_game(conn, acct.user_id, wisp["wisp_id"])
            if last is None or last["status"] != "completed":
                raise BackendError(NO_ACTIVE_GAME)
            done = json.loads(last["game"])
            return {"success": True, "game_id": done["game_id"], "result": done.get("result"),
                    "already_recorded": True}
        # The page ends a game only after a move that ended it; an end the position does not
        # show is refused rather than rated.
        if _outcome(game, _position(game)) is None:
            raise BackendError("The game is not over")
        events = _record(conn, game, found["result"], found["termination"])
    _announce(ctx, events)
    return {"success": True, "game_id": game["game_id"], "result": found["result"], "already_recorded": False}


@operation("abandon-game")
def abandon_game(ctx):
    acct, conn, wisp, _ = _signed_in(ctx, {})
    with storage.writing(conn):
        _, game = _require_active(conn, acct.user_id, wisp["wisp_id"])
        game["status"] = "abandoned"
        _save(conn, game)
    return {"success": True, "game_id": game["game_id"]}


@operation("resign-game")
def resign_game(ctx):
    acct, conn, wisp, found = _signed_in(ctx, {"resigning-player": options.VALUE}, ("resigning-player",))
    colour = _colour(found["resigning-player"], "resigning_player")
    with storage.writing(conn):
        _, game = _require_active(conn, acct.user_id, wisp["wisp_id"])
        result = "0-1" if colour == "white" else "1-0"
        events = _record(conn, game, result, "resignation")
    _announce(ctx, events)
    return {"success": True, "game_id": game["game_id"], "result": result, "termination": "resignation"}


@operation("offer-draw")
def offer_draw(ctx):
    acct, conn, wisp, found = _signed_in(ctx, {"offering-player": options.VALUE}, ("offering-player",))
    colour = _colour(found["offering-player"], "offering_player")
    with storage.writing(conn):
        _, game = _require_active(conn, acct.user_id, wisp["wisp_id"])
        if game.get("pending_draw_offer"):
            return {"success": False, "error": "A draw offer is already pending"}
        game["pending_draw_offer"] = {"offered_by": colour, "timestamp": int(time.time())}
        _save(conn, game)
    return {"success": True, "pending_draw_offer": game["pending_draw_offer"]}


@operation("respond-to-draw")
def respond_to_draw(ctx):
    acct, conn, wisp, found = _signed_in(ctx, {"accepting": options.VALUE, "responding-player": options.VALUE},
                                         ("accepting", "responding-player"))
    accepting = options.boolean(found["accepting"], "accepting")
    colour = _colour(found["responding-player"], "responding_player")
    events = []
    with storage.writing(conn):
        _, game = _require_active(conn, acct.user_id, wisp["wisp_id"])
        offer = game.get("pending_draw_offer")
        if not offer:
            return {"success": False, "error": "No draw offer is pending"}
        if offer.get("offered_by") == colour:
            return {"success": False, "error": "A side cannot answer its own draw offer"}
        if accepting:
            events = _record(conn, game, "1/2-1/2", "agreement")
        else:
            game["pending_draw_offer"] = None
            _save(conn, game)
    _announce(ctx, events)
    return {"success": True, "accepted": accepting, "game_id": game["game_id"]}
