// The game as the backend reports it; the screen adopts its keys as they come.
export type Colour = "white" | "black";
export type GameMode = "human-vs-wisp" | "wisp-vs-wisp";

export interface Player {
  id?: string;
  name?: string;
  type?: string;
}

export interface GameMove {
  move_number: number;
  player: Colour;
  san: string;
  uci: string;
}

export interface ChatMessage {
  sender_type: string;
  sender_id?: string | null;
  message: string;
  move_number?: number | null;
}

export interface DrawOffer {
  offered_by: Colour;
  timestamp: number;
}

export interface Game {
  game_id: string;
  game_type: string;
  fen: string;
  status: string;
  current_turn: Colour;
  start_time: string;
  your_color?: Colour;
  white_player?: Player;
  black_player?: Player;
  moves: GameMove[];
  chat_messages: ChatMessage[];
  pending_draw_offer?: DrawOffer | null;
}

export interface GameStats {
  elo?: number;
  wins?: number;
  losses?: number;
  draws?: number;
  checkmate_wins?: number;
  total_games?: number;
  total_xp_earned?: number;
}

export interface MoveAnswer {
  success?: boolean;
  fen?: string;
  move_number?: number;
  game_over?: boolean;
  result?: string;
  termination?: string;
  error?: string;
  /** The game after the move, its moves with the user's own. */
  game_state?: { moves?: GameMove[] };
}

export interface WispMoveState {
  fen: string;
  moves?: GameMove[];
  status?: string;
  chat_messages?: ChatMessage[];
  pending_draw_offer?: DrawOffer | null;
  is_game_over?: boolean;
  is_checkmate?: boolean;
  is_stalemate?: boolean;
  is_draw?: boolean;
}

export const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
