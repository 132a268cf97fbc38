import { useEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import { Chessboard } from "react-chessboard";
import type { Square } from "chess.js";
import { Button } from "../shared/Button";
import type { ChatMessage, Colour, GameMode, GameMove, GameStats, MoveAnswer, Player } from "./records";
import { capturedPieces, chatLabel, engineForGame, formatClock, historyRows, materialText, moveSound } from "./rules";
import { playMoveSound } from "./sounds";

export interface ChessGameViewProps {
  fen: string;
  /** How the game ended when its position does not show it (an agreed draw, a resignation). */
  ending?: string | null;
  playerColor: Colour;
  onMove: (move: string) => Promise<MoveAnswer>;
  onRequestWispMove: () => void;
  onSendChat: (text: string) => Promise<void>;
  onRematch: () => void;
  isWispThinking: boolean;
  gameMode: GameMode;
  currentTurn: Colour;
  whitePlayer?: Player;
  blackPlayer?: Player;
  moveHistory: GameMove[];
  chatMessages: ChatMessage[];
  startTime: string;
  permanentStats?: GameStats | null;
  whitePlayerStats?: GameStats | null;
  blackPlayerStats?: GameStats | null;
}

const LAST_FROM = "rgba(255, 255, 0, 0.4)";
const LAST_TO = "rgba(255, 255, 0, 0.5)";
const SELECTED = "rgba(0, 255, 136, 0.4)";
const TARGET_CAPTURE = "radial-gradient(circle, rgba(255,0,0,.4) 85%, transparent 85%)";
const TARGET_EMPTY = "radial-gradient(circle, rgba(0,255,136,.3) 25%, transparent 25%)";
const RIGHT_MARK = "rgba(255, 0, 0, 0.4)";

/** The board, its players, history, clock, stats and chat for one game; the screen owns the game. */
export function ChessGameView(props: ChessGameViewProps) {
  const { fen, playerColor, onMove, gameMode, currentTurn, whitePlayer, blackPlayer, moveHistory, chatMessages } = props;
  const chess = useMemo(() => engineForGame(fen, moveHistory), [fen, moveHistory]);
  const [selected, setSelected] = useState<Square | null>(null);
  const [targets, setTargets] = useState<Square[]>([]);
  const [rightMarks, setRightMarks] = useState<Record<string, boolean>>({});
  const [now, setNow] = useState(() => Date.now());
  const [chatInput, setChatInput] = useState("");
  const [sending, setSending] = useState(false);
  const seenMoves = useRef(moveHistory.length);
  const chatEnd = useRef<HTMLDivElement>(null);

  const endedOffBoard = !chess.isGameOver() && Boolean(props.ending);
  const over = chess.isGameOver() || endedOffBoard;
  const canInput = gameMode === "human-vs-wisp" && currentTurn === playerColor && !over;
  const myColour = playerColor === "white" ? "w" : "b";

  // Clock: ticks every second while the position is not over.
  useEffect(() => {
    setNow(Date.now());
    if (over) return;
    const id = window.setInterval(() => setNow(Date.now()), 1000);
    return () => window.clearInterval(id);
  }, [over]);

  // One sound per growth of the moves list, for the last move; the list present at first is silent.
  useEffect(() => {
    if (moveHistory.length > seenMoves.current) playMoveSound(moveSound(chess, moveHistory[moveHistory.length - 1]));
    seenMoves.current = moveHistory.length;
  }, [moveHistory, chess]);

  useEffect(() => {
    chatEnd.current?.scrollIntoView?.({ block: "end" });
  }, [chatMessages]);

  const clearSelection = () => {
    setSelected(null);
    setTargets([]);
  };

  const select = (square: Square) => {
    setSelected(square);
    setTargets(chess.moves({ square, verbose: true }).map((m) => m.to as Square));
  };

  const makeMove = (from: Square, to: Square) => {
    const piece = chess.get(from);
    const promotes = piece?.type === "p" && ((piece.color === "w" && to[1] === "8") || (piece.color === "b" && to[1] === "1"));
    clearSelection();
    void onMove(`${from}${to}${promotes ? "q" : ""}`).then((answer) => {
      if (!answer.success) console.error("Move failed:", answer.error);
    });
  };

  const legalFrom = (from: Square) => chess.moves({ square: from, verbose: true }).map((m) => m.to);

  const onSquareClick = (square: Square) => {
    if (!canInput) return;
    setRightMarks({});
    const piece = chess.get(square);
    if (!selected) {
      if (piece && piece.color === myColour) select(square);
      return;
    }
    if (targets.includes(square)) return makeMove(selected, square);
    if (piece && piece.color === myColour) return select(square);
    clearSelection();
  };

  const onPieceDrop = (from: string, to: string | null): boolean => {
    if (!canInput || over || !to) return false;
    if (!legalFrom(from as Square).includes(to as Square)) return false;
    makeMove(from as Square, to as Square);
    return true;
  };

  const squareStyles = useMemo(() => {
    const styles: Record<string, CSSProperties> = {};
    const last = moveHistory[moveHistory.length - 1];
    if (last && last.uci.length >= 4) {
      styles[last.uci.slice(0, 2)] = { background: LAST_FROM };
      styles[last.uci.slice(2, 4)] = { background: LAST_TO };
    }
    if (selected) styles[selected] = { background: SELECTED };
    for (const t of targets) {
      const p = chess.get(t);
      styles[t] = { background: p && p.color !== myColour ? TARGET_CAPTURE : TARGET_EMPTY };
    }
    for (const [sq, on] of Object.entries(rightMarks)) if (on) styles[sq] = { background: RIGHT_MARK };
    return styles;
  }, [moveHistory, selected, targets, rightMarks, chess, myColour]);

  const bottom: Colour = gameMode === "human-vs-wisp" ? playerColor : "white";
  const top: Colour = bottom === "white" ? "black" : "white";
  const captured = capturedPieces(chess);
  const toMove = chess.turn() === "w" ? "white" : "black";
  const playerOf = (c: Colour) => (c === "white" ? whitePlayer : blackPlayer);
  const nameOf = (c: Colour) => playerOf(c)?.name ?? (c === "white" ? "White" : "Black");

  const playerRow = (c: Colour, tag: string) => (
    <div className="flex items-center gap-2 py-2" data-player-row={c}>
      <span className={`inline-block h-3 w-3 rounded-full ${toMove === c && !over ? "animate-pulse" : "opacity-30"}`} style={{ background: c === "white" ? "#f0f0f0" : "#222", border: "1px solid #888" }} />
      <span className="font-semibold">{nameOf(c)}</span>
      <span className="text-sm text-secondary">{tag}</span>
      <span className="ml-auto text-lg tracking-tight">{(c === "white" ? captured.byWhite : captured.byBlack).join("")}</span>
    </div>
  );

  const banner = endedOffBoard
    ? props.ending
    : over
    ? chess.isCheckmate()
      ? `Checkmate! ${chess.turn() === "w" ? "Black" : "White"} wins!`
      : chess.isStalemate()
        ? "Stalemate! Draw."
        : "Draw!"
    : chess.isCheck()
      ? "Check!"
      : null;

  const elapsed = (now - Date.parse(props.startTime)) / 1000;
  const sendChat = async () => {
    const text = chatInput.trim();
    if (!text || sending) return;
    setSending(true);
    try {
      await props.onSendChat(text);
      setChatInput("");
    } finally {
      setSending(false);
    }
  };

  const showStats = props.permanentStats || (gameMode === "wisp-vs-wisp" && (props.whitePlayerStats || props.blackPlayerStats));

  return (
    <div className="flex gap-4" data-chess-game>
      <div className="glass-card w-48 shrink-0 p-3">
        <h3 className="mb-2 font-semibold">Move History</h3>
        {moveHistory.length === 0 ? (
          <p className="text-sm text-secondary">No moves yet</p>
        ) : (
          <ol className="max-h-[560px] overflow-y-auto font-mono text-sm" data-move-history>
            {historyRows(moveHistory).map((row, i, all) => (
              <li key={row.number} className={i === all.length - 1 ? "rounded bg-white/10 px-1" : "px-1"}>
                {row.number}. {row.white} {row.black}
              </li>
            ))}
          </ol>
        )}
      </div>

      <div className="shrink-0" style={{ width: 580 }}>
        {banner && (
          <div className="mb-2 flex items-center justify-between rounded-lg bg-black/40 px-3 py-2" data-banner>
            <span className="font-bold">{banner}</span>
            {over && !endedOffBoard && (
              <Button size="sm" onClick={props.onRematch}>
                Rematch
              </Button>
            )}
          </div>
        )}
        {playerRow(top, "(Wisp)")}
        <div style={{ width: 580, height: 580 }}>
          <Chessboard
            options={{
              id: "wisps-chess",
              position: chess.fen(),
              boardOrientation: bottom,
              allowDragging: canInput && !over,
              showNotation: true,
              squareStyles,
              boardStyle: { borderRadius: 8, boxShadow: "0 4px 12px rgba(0, 0, 0, 0.4)" },
              darkSquareStyle: { backgroundColor: "#1a3a2a" },
              lightSquareStyle: { backgroundColor: "#2d5a42" },
              onSquareClick: ({ square }) => onSquareClick(square as Square),
              onSquareRightClick: ({ square }) => setRightMarks((m) => ({ ...m, [square]: !m[square] })),
              onPieceDrop: ({ sourceSquare, targetSquare }) => onPieceDrop(sourceSquare, targetSquare),
            }}
          />
        </div>
        {playerRow(bottom, gameMode === "human-vs-wisp" ? "(You)" : "(Wisp)")}
        {!over && (
          <div className="mt-2 flex justify-center">
            {gameMode === "human-vs-wisp" ? (
              currentTurn === playerColor ? (
                <span className="font-semibold text-accent-green" data-your-turn>
                  Your turn!
                </span>
              ) : (
                <Button size="sm" onClick={props.onRequestWispMove} disabled={props.isWispThinking}>
                  {props.isWispThinking ? <Thinking text="Thinking..." /> : "Request Move"}
                </Button>
              )
            ) : (
              <Button size="sm" onClick={props.onRequestWispMove} disabled={props.isWispThinking}>
                {props.isWispThinking ? <Thinking text={`${nameOf(currentTurn)} thinking...`} /> : `${nameOf(currentTurn)}'s Move`}
              </Button>
            )}
          </div>
        )}
      </div>

      <div className="flex min-w-0 flex-1 flex-col gap-3">
        <div className="glass-card p-3">
          <h3 className="mb-2 font-semibold">Game Stats</h3>
          <dl className="grid grid-cols-2 gap-1 text-sm" data-game-stats>
            <dt className="text-secondary">Time</dt>
            <dd>{formatClock(elapsed)}</dd>
            <dt className="text-secondary">Moves</dt>
            <dd data-move-count>{moveHistory.length}</dd>
            <dt className="text-secondary">Material</dt>
            <dd>{materialText(chess)}</dd>
          </dl>
        </div>
        {showStats && (
          <StatsPanel mode={gameMode} stats={props.permanentStats} white={props.whitePlayerStats} black={props.blackPlayerStats} whiteName={nameOf("white")} blackName={nameOf("black")} />
        )}
        <div className="glass-card flex min-h-0 flex-1 flex-col p-3">
          <h3 className="mb-2 font-semibold">Game Chat</h3>
          <div className="max-h-64 flex-1 overflow-y-auto text-sm" data-game-chat>
            {chatMessages.length === 0 ? (
              <p className="text-secondary">No messages yet</p>
            ) : (
              chatMessages.map((m, i) => (
                <p key={i} className="mb-1">
                  <span className="font-semibold">{chatLabel(m, whitePlayer, blackPlayer)}</span>
                  {m.move_number != null && <span className="text-tertiary"> (move {m.move_number})</span>}: {m.message}
                </p>
              ))
            )}
            <div ref={chatEnd} />
          </div>
          {gameMode === "human-vs-wisp" && (
            <div className="mt-2 flex gap-2">
              <input
                className="glass-input min-w-0 flex-1 rounded px-2 py-1"
                placeholder="Trash talk..."
                value={chatInput}
                onChange={(e) => setChatInput(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter" && !e.shiftKey) {
                    e.preventDefault();
                    void sendChat();
                  }
                }}
              />
              <Button size="sm" onClick={() => void sendChat()} disabled={sending}>
                {sending ? "..." : "Send"}
              </Button>
            </div>
          )}
        </div>
      </div>
    </div>
  );
}

function Thinking({ text }: { text: string }) {
  return (
    <span className="inline-flex items-center gap-2">
      <span className="inline-block h-3 w-3 animate-spin rounded-full border-2 border-white/30 border-t-white" />
      {text}
    </span>
  );
}

interface StatsPanelProps {
  mode: GameMode;
  stats?: GameStats | null;
  white?: GameStats | null;
  black?: GameStats | null;
  whiteName: string;
  blackName: string;
}

function StatsPanel({ mode, stats, white, black, whiteName, blackName }: StatsPanelProps) {
  if (mode === "human-vs-wisp") {
    const s = stats ?? {};
    return (
      <div className="glass-card p-3" data-record>
        <h3 className="mb-2 font-semibold">Record</h3>
        <div className="text-center">
          <div className="text-3xl font-bold" data-elo>
            {s.elo ?? 1200}
          </div>
          <div className="text-xs text-secondary">Elo Rating</div>
        </div>
        {(s.total_games ?? 0) > 0 && (
          <div className="mt-2 grid grid-cols-3 text-center text-sm" data-wld>
            <div>
              <div className="font-bold">{s.wins ?? 0}</div>
              <div className="text-xs text-secondary">Wins</div>
            </div>
            <div>
              <div className="font-bold">{s.losses ?? 0}</div>
              <div className="text-xs text-secondary">Losses</div>
            </div>
            <div>
              <div className="font-bold">{s.draws ?? 0}</div>
              <div className="text-xs text-secondary">Draws</div>
            </div>
          </div>
        )}
        {((s.checkmate_wins ?? 0) > 0 || (s.total_xp_earned ?? 0) > 0) && (
          <div className="mt-2 flex justify-center gap-3 text-sm">
            {(s.checkmate_wins ?? 0) > 0 && <span>♔ {s.checkmate_wins} checkmates</span>}
            {(s.total_xp_earned ?? 0) > 0 && <span>⭐ {s.total_xp_earned} XP</span>}
          </div>
        )}
      </div>
    );
  }
  const card = (name: string, s?: GameStats | null) => (
    <div className="rounded bg-white/5 p-2 text-sm">
      <div className="font-semibold">{name}</div>
      <div>Elo {s?.elo ?? 1200}</div>
      <div>
        {s?.wins ?? 0}W {s?.losses ?? 0}L {s?.draws ?? 0}D{(s?.checkmate_wins ?? 0) > 0 && <> ♔ {s?.checkmate_wins}</>}
      </div>
    </div>
  );
  return (
    <div className="glass-card p-3">
      <h3 className="mb-2 font-semibold">Player Stats</h3>
      <div className="grid grid-cols-2 gap-2">
        {card(whiteName, white)}
        {card(blackName, black)}
      </div>
    </div>
  );
}
