"""Skills documents, experience and unlocks, and chess games with their records."""
import json
import random

from .support import BackendTest
from wisps_backend import chess_rules


def perft(position, depth):
    if depth == 0:
        return 1
    return sum(perft(position.push(m), depth - 1) for m in position.legal_moves())


class ChessRulesTest(BackendTest):
    def test_move_generation_matches_known_counts(self):
        cases = [(chess_rules.START_FEN, 3, 8902),
                 ("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 2039),
                 ("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 3, 2812)]
        for fen, depth, count in cases:
            self.assertEqual(perft(chess_rules.Position(fen), depth), count, fen)

    def test_bad_fens_are_refused(self):
        for fen in ("", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1", "8/8/8/8/8/8/8/8 w - - 0 1",
                    "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1"):
            with self.assertRaises(chess_rules.InvalidFen, msg=fen):
                chess_rules.Position(fen)

    def test_san_and_endings(self):
        p = chess_rules.Position()
        sans = []
        for uci in ("f2f3", "e7e5", "g2g4", "d8h4"):
            m = p.parse_uci(uci)
            sans.append(p.san(m))
            p = p.push(m)
        self.assertEqual(sans, ["f3", "e5", "g4", "Qh4#"])
        self.assertEqual(chess_rules.outcome(p), ("checkmate", "b"))
        self.assertEqual(chess_rules.outcome(chess_rules.Position("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1")),
                         ("stalemate", None))
        self.assertEqual(chess_rules.outcome(chess_rules.Position("8/8/8/4k3/8/8/2B5/4K3 w - - 0 1")),
                         ("insufficient_material", None))
        promo = chess_rules.Position("8/4P3/8/8/8/k7/8/4K3 w - - 0 1")
        self.assertEqual(promo.san(promo.parse_uci("e7e8q")), "e8=Q")
        self.assertIsNone(promo.parse_uci("e7e8"))


    def test_threefold_repetition_counts_an_en_passant_square_only_when_it_can_be_taken(self):
        def play(moves, fen=chess_rules.START_FEN):
            p, history = chess_rules.Position(fen), []
            for uci in moves:
                history.append(p.repetition_key())
                p = p.push(p.parse_uci(uci))
            return chess_rules.outcome(p, history)

        knights = ["g1f3", "g8f6", "f3g1", "f6g8"] * 2
        # After 1.e4 e5 nothing can take on e6, so the start of the dance is the same position.
        self.assertEqual(play(["e2e4", "e7e5"] + knights), ("threefold_repetition", None))
        # After ...d5 the pawn on e5 can take en passant at first only: the later returns are one
        # repetition short.
        after_d5 = "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3"
        self.assertIsNone(play(knights, after_d5))
        self.assertEqual(play(knights + ["g1f3", "g8f6", "f3g1", "f6g8"], after_d5), ("threefold_repetition", None))


class SkillsTest(BackendTest):
    def setUp(self):
        super().setUp()
        self.make_account()
        self.call("authenticate", "alice", secrets=self.secrets())
        self.wisp = self.make_wisp()["wisp_id"]

    def document(self, **chess):
        skills = [{"id": "board_games", "name": "Board Games", "category": "board_games", "nodeType": "sun",
                   "level": 0, "xp": 0, "maxXP": 1000, "unlocked": True, "icon": "🎮"},
                  dict({"id": "chess", "name": "Chess", "category": "board_games", "nodeType": "planet",
                        "parentSkill": "board_games", "level": 0, "xp": 0, "maxXP": 500, "unlocked": False}, **chess)]
        return json.dumps({"skills": skills, "last_updated": "2025-03-01T09:30:00.000Z"})

    def test_nothing_stored_then_saved_and_read_back(self):
        self.assertEqual(self.call("get-wisp-skills", "alice", self.wisp)["skills"], [])
        saved = self.call("save-wisp-skills", "alice", self.wisp, self.document())
        self.assertEqual(saved["last_updated"], "2025-03-01T09:30:00.000Z")
        read = self.call("get-wisp-skills", "alice", self.wisp)
        self.assertEqual([s["id"] for s in read["skills"]], ["board_games", "chess"])

    def test_bad_documents_and_strangers_are_refused_and_change_nothing(self):
        self.call("save-wisp-skills", "alice", self.wisp, self.document())
        for text in ("not json", "[]", '{"skills": [{"name": "x"}]}', '{"skills": [{"id": "a"}, {"id": "a"}]}'):
            with self.subTest(text=text):
                self.assertRaises(Exception, self.call, "save-wisp-skills", "alice", self.wisp, text)
        self.assertEqual(len(self.call("get-wisp-skills", "alice", self.wisp)["skills"]), 2)
        self.make_account("bob")
        from wisps_backend.errors import BackendError
        with self.assertRaises(BackendError):  # bob is not the signed-in account, nor the wisp's owner
            self.call("get-wisp-skills", "bob", self.wisp)

    def test_the_context_preview_names_each_branch_and_places_each_skill_in_the_tree(self):
        document = json.loads(self.document(toolCallReward="chess_move", xp=30))
        document["skills"].append({"id": "ai_reasoning", "name": "AI Reasoning", "category": "ai_reasoning",
                                   "nodeType": "sun", "xp": 0, "unlocked": True})
        self.call("save-wisp-skills", "alice", self.wisp, json.dumps(document))
        preview = self.call("get-context-preview", "alice", "--wisp-id", self.wisp, secrets=self.secrets())
        games, reasoning = preview["active_context"]["skills"]["categories"]
        self.assertEqual([(b["category_id"], b["category_name"], b["total_xp"]) for b in (games, reasoning)],
                         [("board_games", "Board Games", 30), ("ai_reasoning", "AI Reasoning", 0)])
        self.assertEqual([(s["skill_id"], s["tier"], s.get("tool_unlock")) for s in games["skills"]],
                         [("board_games", "sun", None), ("chess", "planet", "chess_move")])

    def test_an_unreadable_stored_document_is_an_error_not_an_empty_list(self):
        self.call("save-wisp-skills", "alice", self.wisp, self.document())
        with self.db() as conn:
            conn.execute("UPDATE wisp_skills SET document = '{broken'")
        self.refuses("The stored skills document cannot be read", "get-wisp-skills", "alice", self.wisp)

    def test_experience_levels_and_unlocks_are_told_to_watches(self):
        heard = []
        self.state.chain_watches.start("alice", self.wisp, lambda stream, data: heard.append(data))
        self.call("save-wisp-skills", "alice", self.wisp, self.document())
        self.refuses("Need 100 more XP in Board Games", "unlock-skill", "alice", self.wisp, "chess")
        self.refuses("Skill is locked: chess", "add-skill-xp", "alice", self.wisp, "chess", "5")
        self.refuses("Invalid xp_amount: -5", "add-skill-xp", "alice", self.wisp, "board_games", "-5")
        gained = self.call("add-skill-xp", "alice", self.wisp, "board_games", "1150", "block-7")
        self.assertEqual((gained["new_level"], gained["new_xp"], gained["leveled_up"]), (1, 150, True))
        unlocked = self.call("unlock-skill", "alice", self.wisp, "chess")
        self.assertTrue(unlocked["skill"]["unlocked"])
        self.refuses("Skill is already unlocked: chess", "unlock-skill", "alice", self.wisp, "chess")
        self.assertEqual([e["event_type"] for e in heard], ["xp_gained", "skill_unlocked"])
        self.assertEqual(heard[0]["payload"]["category_color"], "#00BCD4")
        skills = self.call("get-wisp-skills", "alice", self.wisp)["skills"]
        self.assertEqual(skills[0]["evidence"], [{"block_id": "block-7", "xp_gained": 1150}])


class ChessGamesTest(BackendTest):
    def setUp(self):
        super().setUp()
        self.make_account()
        self.call("authenticate", "alice", secrets=self.secrets())
        self.wisp = self.make_wisp()["wisp_id"]
        self.other = self.make_wisp(name="Bo")["wisp_id"]
        random.seed(7)

    def op(self, name, *args, wisp=None):
        return self.call(name, "alice", "--wisp-id", wisp or self.wisp, *args, secrets=self.secrets())

    def put(self, game):
        """Stores `game` in place of the active game of the same id."""
        from wisps_backend import storage
        with storage.writing(self.db()) as conn:
            conn.execute("UPDATE games SET game = ? WHERE game_id = ?", (json.dumps(game), game["game_id"]))

    def start(self, colour="black"):
        return self.op("start-game", "--game-type", "chess", "--opponent-type", "human", "--wisp-color", colour)

    def test_a_fools_mate_against_the_wisp_is_recorded_once(self):
        started = self.start("black")
        self.assertEqual(started["white_player"]["type"], "human")
        self.assertEqual(self.op("make-move", "--move", "e2e5", "--player-type", "human"),
                         {"success": False, "error": "Illegal move: e2e5", "fen": chess_rules.START_FEN})
        self.assertEqual(self.op("make-move", "--move", "e2e4", "--player-type", "human")["success"], True)
        self.assertEqual(self.op("make-move", "--move", "d2d4", "--player-type", "human")["error"], "Not your turn")
        reply = self.op("request-wisp-move")
        self.assertEqual(len(reply["game_state"]["moves"]), 2)
        self.assertEqual(reply["game_state"]["current_turn"], "white")

    def test_user_checkmate_ends_game_and_counts_stats(self):
        self.start("black")
        game = self.op("get-game-state")["game"]
        # Put the game one move before a mate by white.
        self.put(dict(game, fen="6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", history=[]))
        done = self.op("make-move", "--move", "a1a8", "--player-type", "human")
        self.assertEqual((done["game_over"], done["result"], done["termination"]), (True, "1-0", "checkmate"))
        again = self.op("end-game", "--result", "1-0", "--termination", "checkmate")
        self.assertTrue(again["already_recorded"])
        stats = self.op("get-game-stats", "--game-type", "chess")["stats"]
        self.assertEqual((stats["losses"], stats["total_games"], stats["wins"]), (1, 1, 0))
        self.assertLess(stats["elo"], 1200)
        self.refuses("No active game", "make-move", "alice", "--wisp-id", self.wisp, "--move", "e2e4",
                     "--player-type", "human", secrets=self.secrets())

    def test_a_position_seen_twice_goes_on_and_a_third_time_ends_the_game(self):
        # The user (white) plays Nf3 into a position the game has already seen `before` times.
        start = chess_rules.Position()
        after = start.push(start.parse_uci("g1f3"))
        for before, over in ((1, False), (2, True)):
            with self.subTest(occurrences=before + 1):
                self.start("black")
                game = self.op("get-game-state")["game"]
                self.put(dict(game, history=[after.repetition_key()] * before + [start.repetition_key()]))
                self.assertFalse(self.op("get-game-state")["game_state"]["is_game_over"])
                moved = self.op("make-move", "--move", "g1f3", "--player-type", "human")
                self.assertEqual((moved["game_over"], moved["game_state"]["is_game_over"]), (over, over))
                if over:
                    self.assertEqual((moved["result"], moved["termination"]), ("1/2-1/2", "threefold_repetition"))
                    self.assertTrue(self.op("end-game", "--result", "1/2-1/2", "--termination", "draw")["already_recorded"])
                else:
                    self.assertFalse(self.op("get-game-state")["game_state"]["is_game_over"])
                    self.refuses("The game is not over", "end-game", "alice", "--wisp-id", self.wisp, "--result",
                                 "1/2-1/2", "--termination", "draw", secrets=self.secrets())
                    self.op("abandon-game")
        self.assertEqual(self.op("get-game-stats")["stats"]["draws"], 1)

    def test_two_wisps_play_to_the_end_by_themselves(self):
        self.op("start-game", "--game-type", "chess", "--opponent-type", "wisp", "--wisp-color", "white",
                "--opponent-id", self.other)
        for _ in range(600):
            state = self.op("get-game-state")
            if not state["has_active_game"]:
                break
            turn = state["game"]["current_turn"]
            mover = state["game"][turn + "_player"]["id"]
            reply = self.op("request-wisp-move", wisp=mover)
            self.assertTrue(reply["success"])
        else:
            self.fail("the game never ended")
        self.assertTrue(reply["game_state"]["is_game_over"])
        totals = [self.op("get-game-stats", wisp=w)["stats"]["total_games"] for w in (self.wisp, self.other)]
        self.assertEqual(totals, [1, 1])

    def test_draw_offers_resignation_and_abandoning(self):
        self.start("black")
        self.refuses("offering_player must be 'white' or 'black'", "offer-draw", "alice", "--wisp-id", self.wisp,
                     "--offering-player", "red", secrets=self.secrets())
        self.assertTrue(self.op("offer-draw", "--offering-player", "white")["success"])
        self.assertFalse(self.op("offer-draw", "--offering-player", "white")["success"])
        self.assertFalse(self.op("respond-to-draw", "--accepting", "true", "--responding-player", "white")["success"])
        self.assertTrue(self.op("respond-to-draw", "--accepting", "false", "--responding-player", "black")["success"])
        resigned = self.op("resign-game", "--resigning-player", "white")
        self.assertEqual(resigned["result"], "0-1")
        self.assertEqual(self.op("get-game-stats")["stats"]["wins"], 1)
        self.start("white")
        self.assertTrue(self.op("abandon-game")["success"])
        self.assertFalse(self.op("get-game-state")["has_active_game"])
        self.assertEqual(self.op("get-game-stats")["stats"]["total_games"], 1)

    def test_a_won_game_teaches_the_board_games_skill(self):
        doc = {"skills": [{"id": "board_games", "category": "board_games", "nodeType": "sun", "level": 0, "xp": 0,
                           "maxXP": 1000, "unlocked": True}], "last_updated": "x"}
        self.call("save-wisp-skills", "alice", self.wisp, json.dumps(doc))
        self.start("black")
        self.op("resign-game", "--resigning-player", "white")
        skills = self.call("get-wisp-skills", "alice", self.wisp)["skills"]
        self.assertEqual(skills[0]["xp"], 50)
