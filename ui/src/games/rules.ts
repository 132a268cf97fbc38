// What the game view derives from a position and a game record; pure, so it is tested alone.
import { Chess } from "chess.js";
import type { ChatMessage, Colour, GameMove, Player, WispMoveState } from "./records";
import { START_FEN } from "./records";

/** The engine on `fen`; a text it refuses is logged and the start position stands in. */
export function engineFor(fen: string): Chess {
  try {
    return new Chess(fen);
  } catch {
    console.error("Invalid FEN:", fen);
    return new Chess(START_FEN);
  }
}

// Placement, side to move and castling rights: what two engines agree on for one position (the
// en-passant square and the counters are written differently by some).
const positionOf = (fen: string) => fen.split(" ").slice(0, 3).join(" ");

/**
 * The engine on the game's position, reached by playing its moves from the start, so that it
 * knows the positions before: a repetition cannot be judged from a FEN alone. Moves that do not
 * lead to `fen` (a list not yet caught up with the position) leave the engine on the FEN.
 */
export function engineForGame(fen: string, moves: GameMove[]): Chess {
  if (moves.length > 0) {
    const chess = new Chess(START_FEN);
    try {
      for (const { uci } of moves) chess.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci.slice(4) || undefined });
      if (positionOf(chess.fen()) === positionOf(fen)) return chess;
    } catch {
      // An illegal move in the list: the FEN stands.
    }
  }
  return engineFor(fen);
}

export const turnOfFen = (fen: string): Colour => (fen.split(" ")[1] === "w" ? "white" : "black");

const FULL_SET: Record<string, number> = { q: 1, r: 2, b: 2, n: 2, p: 8 };
const ORDER = ["q", "r", "b", "n", "p"] as const;
const WHITE_GLYPH: Record<string, string> = { q: "♕", r: "♖", b: "♗", n: "♘", p: "♙" };
const BLACK_GLYPH: Record<string, string> = { q: "♛", r: "♜", b: "♝", n: "♞", p: "♟" };
const VALUE: Record<string, number> = { p: 1, n: 3, b: 3, r: 5, q: 9, k: 0 };

function counts(chess: Chess) {
  const c = { w: {} as Record<string, number>, b: {} as Record<string, number> };
  for (const rank of chess.board()) for (const sq of rank) if (sq) c[sq.color][sq.type] = (c[sq.color][sq.type] ?? 0) + 1;
  return c;
}

/** Pieces each side has taken: the other side's pieces missing from the standard set. */
export function capturedPieces(chess: Chess): { byWhite: string[]; byBlack: string[] } {
  const c = counts(chess);
  const missing = (colour: "w" | "b", glyphs: Record<string, string>) =>
    ORDER.flatMap((t) => Array<string>(Math.max(0, FULL_SET[t] - (c[colour][t] ?? 0))).fill(glyphs[t]));
  return { byWhite: missing("b", BLACK_GLYPH), byBlack: missing("w", WHITE_GLYPH) };
}

export function materialText(chess: Chess): string {
  let d = 0;
  for (const rank of chess.board()) for (const sq of rank) if (sq) d += (sq.color === "w" ? 1 : -1) * VALUE[sq.type];
  if (d === 0) return "Equal";
  return d > 0 ? `White +${d}` : `Black +${-d}`;
}

export interface HistoryRow {
  number: number;
  white: string;
  black: string;
}

export function historyRows(moves: GameMove[]): HistoryRow[] {
  const rows = new Map<number, HistoryRow>();
  for (const m of moves) {
    const n = Math.ceil(m.move_number / 2);
    const row = rows.get(n) ?? { number: n, white: "...", black: "" };
    if (m.player === "white") row.white = m.san;
    else row.black = m.san;
    rows.set(n, row);
  }
  return [...rows.values()].sort((a, b) => a.number - b.number);
}

export function formatClock(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}

export function chatLabel(m: ChatMessage, white?: Player, black?: Player): string {
  if (m.sender_type === "human") return "You";
  if (m.sender_id) {
    if (white?.id && m.sender_id === white.id) return white.name ?? "White";
    if (black?.id && m.sender_id === black.id) return black.name ?? "Black";
    return black?.name ?? white?.name ?? "Wisp";
  }
  return black?.name ?? "Wisp";
}

export type MoveSound = "move" | "capture" | "check" | "checkmate" | "draw";

export function moveSound(chess: Chess, last: GameMove | undefined): MoveSound {
  if (chess.isCheckmate()) return "checkmate";
  if (chess.isDraw() || chess.isStalemate()) return "draw";
  if (chess.isCheck()) return "check";
  if (last?.san.includes("x")) return "capture";
  return "move";
}

/** The result and termination that end a game after a wisp's move. */
export function wispMoveEnding(state: WispMoveState): { result: string; termination: string } {
  if (state.is_checkmate) return { result: turnOfFen(state.fen) === "black" ? "1-0" : "0-1", termination: "checkmate" };
  if (state.is_stalemate) return { result: "1/2-1/2", termination: "stalemate" };
  if (state.is_draw) return { result: "1/2-1/2", termination: "draw" };
  return { result: "draw", termination: "unknown" };
}

export const isWispMoveOver = (s: WispMoveState) =>
  Boolean(s.is_game_over || s.is_checkmate || s.is_stalemate || s.is_draw || s.status === "completed");
