"""The rules of chess for the stand-in: positions read from and written to FEN, legal moves
(castling, en passant, promotion), check, mate, stalemate, the automatic draws (insufficient
material, the fifty-move rule, threefold repetition), SAN and PGN.

Squares are numbered 0..63 from a1 (0) to h8 (63); pieces are FEN letters, upper case for white.
"""
import re

START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
FILES = "abcdefgh"
VALUES = {"p": 1, "n": 3, "b": 3, "r": 5, "q": 9, "k": 0}
_KNIGHT = ((1, 2), (2, 1), (2, -1), (1, -2), (-1, -2), (-2, -1), (-2, 1), (-1, 2))
_KING = ((1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1))
_ROOK = ((1, 0), (-1, 0), (0, 1), (0, -1))
_BISHOP = ((1, 1), (1, -1), (-1, 1), (-1, -1))
_UCI = re.compile(r"([a-h][1-8])([a-h][1-8])([qrbn]?)")


class InvalidFen(ValueError):
    pass


def square(name):
    return FILES.index(name[0]) + 8 * (int(name[1]) - 1)


def name(sq):
    return FILES[sq % 8] + str(sq // 8 + 1)


def colour_of(piece):
    return "w" if piece.isupper() else "b"


class Move:
    __slots__ = ("src", "dst", "promotion")

    def __init__(self, src, dst, promotion=""):
        self.src, self.dst, self.promotion = src, dst, promotion

    def uci(self):
        return name(self.src) + name(self.dst) + self.promotion

    def __eq__(self, other):
        return isinstance(other, Move) and (self.src, self.dst, self.promotion) == (
            other.src, other.dst, other.promotion)

    def __hash__(self):
        return hash((self.src, self.dst, self.promotion))


class Position:
    def __init__(self, fen=START_FEN):
        parts = fen.strip().split()
        if len(parts) != 6:
            raise InvalidFen("a FEN has six fields")
        rows = parts[0].split("/")
        if len(rows) != 8:
            raise InvalidFen("a FEN board has eight ranks")
        self.board = [None] * 64
        for r, row in enumerate(rows):
            rank, file = 7 - r, 0
            for ch in row:
                if ch.isdigit() and ch != "0":
                    file += int(ch)
                elif ch.lower() in VALUES:
                    if file > 7:
                        raise InvalidFen("rank too long")
                    self.board[rank * 8 + file] = ch
                    file += 1
                else:
                    raise InvalidFen("unknown piece %r" % ch)
            if file != 8:
                raise InvalidFen("rank of wrong length")
        if self.board.count("K") != 1 or self.board.count("k") != 1:
            raise InvalidFen("each side needs one king")
        if any(p in ("P", "p") for p in self.board[:8] + self.board[56:]):
            raise InvalidFen("pawn on the first or last rank")
        if parts[1] not in ("w", "b"):
            raise InvalidFen("side to move must be w or b")
        self.turn = parts[1]
        if not re.fullmatch(r"-|K?Q?k?q?", parts[2]) or parts[2] == "":
            raise InvalidFen("bad castling field")
        self.castling = "" if parts[2] == "-" else parts[2]
        if parts[3] != "-" and not re.fullmatch(r"[a-h][36]", parts[3]):
            raise InvalidFen("bad en-passant field")
        self.ep = None if parts[3] == "-" else square(parts[3])
        if not parts[4].isdigit() or not parts[5].isdigit() or int(parts[5]) < 1:
            raise InvalidFen("bad move counters")
        self.halfmove, self.fullmove = int(parts[4]), int(parts[5])
        if self.attacked(self.king(self.other()), self.turn):
            raise InvalidFen("the side not to move is in check")

    def copy(self):
        p = Position.__new__(Position)
        p.board, p.turn, p.castling = list(self.board), self.turn, self.castling
        p.ep, p.halfmove, p.fullmove = self.ep, self.halfmove, self.fullmove
        return p

    def other(self):
        return "b" if self.turn == "w" else "w"

    def king(self, colour):
        return self.board.index("K" if colour == "w" else "k")

    def fen(self):
        rows = []
        for rank in range(7, -1, -1):
            row, empty = "", 0
            for file in range(8):
                p = self.board[rank * 8 + file]
                if p is None:
                    empty += 1
                    continue
                row += (str(empty) if empty else "") + p
                empty = 0
            rows.append(row + (str(empty) if empty else ""))
        return "%s %s %s %s %d %d" % ("/".join(rows), self.turn, self.castling or "-",
                                      name(self.ep) if self.ep is not None else "-", self.halfmove, self.fullmove)

    def repetition_key(self):
        """Board, side to move, castling rights and, only when a pawn can really take there, the
        en-passant square: positions that differ in nothing else are the same position."""
        board, turn, castling, ep = self.fen().split()[:4]
        if self.ep is not None and not any(m.dst == self.ep and self.board[m.src].lower() == "p"
                                           for m in self.legal_moves()):
            ep = "-"
        return " ".join((board, turn, castling, ep))

    # ---- attacks and moves ----

    def attacked(self, sq, by):
        """Whether side `by` attacks square `sq`."""
        f, r = sq % 8, sq // 8
        up = by == "w"

        def at(df, dr):
            nf, nr = f + df, r + dr
            return self.board[nr * 8 + nf] if 0 <= nf < 8 and 0 <= nr < 8 else None

        own = str.upper if up else str.lower
        for df in (-1, 1):
            if at(df, -1 if up else 1) == own("p"):
                return True
        if any(at(df, dr) == own("n") for df, dr in _KNIGHT):
            return True
        if any(at(df, dr) == own("k") for df, dr in _KING):
            return True
        for dirs, pieces in ((_ROOK, "rq"), (_BISHOP, "bq")):
            for df, dr in dirs:
                nf, nr = f + df, r + dr
                while 0 <= nf < 8 and 0 <= nr < 8:
                    p = self.board[nr * 8 + nf]
                    if p is not None:
                        if colour_of(p) == by and p.lower() in pieces:
                            return True
                        break
                    nf, nr = nf + df, nr + dr
        return False

    def in_check(self):
        return self.attacked(self.king(self.turn), self.other())

    def _pseudo(self):
        us = self.turn
        for sq, p in enumerate(self.board):
            if p is None or colour_of(p) != us:
                continue
            f, r, kind = sq % 8, sq // 8, p.lower()
            if kind == "p":
                step = 8 if us == "w" else -8
                last = 7 if us == "w" else 0
                home = 1 if us == "w" else 6
                one = sq + step
                targets = []
                if 0 <= one < 64 and self.board[one] is None:
                    targets.append(one)
                    two = one + step
                    if r == home and self.board[two] is None:
                        yield Move(sq, two)
                for df in (-1, 1):
                    if 0 <= f + df < 8 and 0 <= one < 64:
                        t = one + df
                        q = self.board[t]
                        if (q is not None and colour_of(q) != us) or t == self.ep:
                            targets.append(t)
                for t in targets:
                    if t // 8 == last:
                        for promo in "qrbn":
                            yield Move(sq, t, promo)
                    else:
                        yield Move(sq, t)
                continue
            if kind in "nk":
                for df, dr in (_KNIGHT if kind == "n" else _KING):
                    nf, nr = f + df, r + dr
                    if 0 <= nf < 8 and 0 <= nr < 8:
                        q = self.board[nr * 8 + nf]
                        if q is None or colour_of(q) != us:
                            yield Move(sq, nr * 8 + nf)
                if kind == "k":
                    yield from self._castles(sq)
                continue
            dirs = _ROOK if kind == "r" else _BISHOP if kind == "b" else _ROOK + _BISHOP
            for df, dr in dirs:
                nf, nr = f + df, r + dr
                while 0 <= nf < 8 and 0 <= nr < 8:
                    q = self.board[nr * 8 + nf]
                    if q is not None and colour_of(q) == us:
                        break
                    yield Move(sq, nr * 8 + nf)
                    if q is not None:
                        break
                    nf, nr = nf + df, nr + dr

    def _castles(self, ksq):
        us, them = self.turn, self.other()
        base = 0 if us == "w" else 56
        if ksq != base + 4 or self.attacked(ksq, them):
            return
        rook = "R" if us == "w" else "r"
        for right, rook_sq, between, path in (("K", base + 7, (5, 6), (5, 6)), ("Q", base, (1, 2, 3), (3, 2))):
            if (right if us == "w" else right.lower()) not in self.castling or self.board[rook_sq] != rook:
                continue
            if any(self.board[base + i] is not None for i in between):
                continue
            if any(self.attacked(base + i, them) for i in path):
                continue
            yield Move(ksq, base + path[-1])

    def legal_moves(self):
        out = []
        for m in self._pseudo():
            after = self._apply(m)
            if not after.attacked(after.king(self.turn), after.turn):
                out.append(m)
        return out

    def _apply(self, m):
        p = self.copy()
        piece = p.board[m.src]
        kind, us = piece.lower(), self.turn
        capture = p.board[m.dst] is not None
        p.board[m.dst], p.board[m.src] = piece, None
        if kind == "p" and m.dst == self.ep:
            p.board[m.dst + (-8 if us == "w" else 8)] = None
            capture = True
        if m.promotion:
            p.board[m.dst] = m.promotion.upper() if us == "w" else m.promotion
        if kind == "k" and abs(m.dst - m.src) == 2:
            rook_from, rook_to = (m.src + 3, m.src + 1) if m.dst > m.src else (m.src - 4, m.src - 1)
            p.board[rook_to], p.board[rook_from] = p.board[rook_from], None
        p.ep = (m.src + m.dst) // 2 if kind == "p" and abs(m.dst - m.src) == 16 else None
        lost = ""
        for sq, rights in ((4, "KQ"), (60, "kq"), (0, "Q"), (7, "K"), (56, "q"), (63, "k")):
            if m.src == sq or m.dst == sq:
                lost += rights
        p.castling = "".join(c for c in p.castling if c not in lost)
        p.halfmove = 0 if kind == "p" or capture else self.halfmove + 1
        if us == "b":
            p.fullmove += 1
        p.turn = self.other()
        return p

    def push(self, m):
        """The position after legal move `m`."""
        return self._apply(m)

    def parse_uci(self, text):
        """The legal move written `text` (e2e4, e7e8q); None when it is no legal move here."""
        found = _UCI.fullmatch(text or "")
        if not found:
            return None
        move = Move(square(found.group(1)), square(found.group(2)), found.group(3))
        return move if move in self.legal_moves() else None

    def is_capture(self, m):
        return self.board[m.dst] is not None or (self.board[m.src].lower() == "p" and m.dst == self.ep)

    def san(self, m):
        piece = self.board[m.src]
        kind = piece.lower()
        if kind == "k" and abs(m.dst - m.src) == 2:
            text = "O-O" if m.dst > m.src else "O-O-O"
        else:
            text = ""
            if kind == "p":
                if self.is_capture(m):
                    text = FILES[m.src % 8] + "x"
                text += name(m.dst) + ("=" + m.promotion.upper() if m.promotion else "")
            else:
                rivals = [o for o in self.legal_moves()
                          if o.dst == m.dst and o.src != m.src and self.board[o.src] == piece]
                spec = ""
                if rivals:
                    if all(o.src % 8 != m.src % 8 for o in rivals):
                        spec = FILES[m.src % 8]
                    elif all(o.src // 8 != m.src // 8 for o in rivals):
                        spec = str(m.src // 8 + 1)
                    else:
                        spec = name(m.src)
                text = kind.upper() + spec + ("x" if self.is_capture(m) else "") + name(m.dst)
        after = self.push(m)
        if after.in_check():
            text += "#" if not after.legal_moves() else "+"
        return text

    # ---- the end of a game ----

    def insufficient_material(self):
        rest = [(sq, p) for sq, p in enumerate(self.board) if p is not None and p.lower() != "k"]
        if any(p.lower() in "pqr" for _, p in rest):
            return False
        if len(rest) <= 1:
            return True
        # Only bishops, all on squares of one colour.
        return all(p.lower() == "b" for _, p in rest) and len({(sq % 8 + sq // 8) % 2 for sq, _ in rest}) == 1

    def material(self, colour):
        return sum(VALUES[p.lower()] for p in self.board if p is not None and colour_of(p) == colour)


def outcome(position, history=()):
    """(termination, winner) when the game is over by the rules, else None. `history` holds the
    repetition keys of every earlier position of the game, the current one excluded."""
    if not position.legal_moves():
        if position.in_check():
            return "checkmate", position.other()
        return "stalemate", None
    if position.insufficient_material():
        return "insufficient_material", None
    if position.halfmove >= 100:
        return "fifty_moves", None
    key = position.repetition_key()
    if sum(1 for k in history if k == key) >= 2:
        return "threefold_repetition", None
    return None


def pgn(tags, sans, result):
    """A game in Portable Game Notation."""
    head = "".join('[%s "%s"]\n' % (k, str(v).replace("\\", "\\\\").replace('"', '\\"')) for k, v in tags)
    body = []
    for i, san in enumerate(sans):
        body.append(("%d. " % (i // 2 + 1) if i % 2 == 0 else "") + san)
    return head + "\n" + " ".join(body + [result]) + "\n"
