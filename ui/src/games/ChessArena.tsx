import { useCallback, useEffect, useRef, useState } from "react";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import type { Wisp } from "../shared/records";
import { useHasCredentials } from "../shell/api";
import { WispAvatar } from "../shell/wispAvatar";
import { useGamesApi } from "./api";
import { ChessGameView } from "./ChessGameView";
import type { Colour, Game, GameMode, GameStats, MoveAnswer, Player, WispMoveState } from "./records";
import { START_FEN } from "./records";
import { isWispMoveOver, turnOfFen, wispMoveEnding } from "./rules";
import { errorMessage } from "../shared/errorText";

export interface ChessArenaProps {
  wisps: Wisp[];
  selectedIds: string[];
}

type PlayAs = Colour | "random";
const DRAW_AGREED = "Draw agreed!";
const RESIGNED = "You resigned.";
interface StartAnswer {
  success?: boolean;
  game_id?: string;
  fen?: string;
  white_player?: Player;
  black_player?: Player;
  error?: string;
}


/** The Games tab: a set-up card, or a running game against a wisp or between two wisps. */
export function ChessArena({ wisps, selectedIds }: ChessArenaProps) {
  const selected = wisps.filter((w) => selectedIds.includes(w.wisp_id));
  const first = selected[0];
  const api = useGamesApi();
  const ready = useHasCredentials();
  const second = selected[1];
  const [phase, setPhase] = useState<"idle" | "playing">("idle");
  const [game, setGame] = useState<Game | null>(null);
  // How a game ended that its position does not show (an agreed draw, a resignation): the board
  // says so for the moment before the set-up card comes back.
  const [ending, setEnding] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [playAs, setPlayAs] = useState<PlayAs>("random");
  const [mode, setMode] = useState<GameMode>("human-vs-wisp");
  // Each due wisp move bumps the token; a flag could turn off and on again inside one batch of
  // updates and never be seen to change.
  const [moveDue, setMoveDueToken] = useState(0);
  const setMoveDue = (due: boolean) => due && setMoveDueToken((t) => t + 1);
  const [firstStats, setFirstStats] = useState<GameStats | null>(null);
  const [secondStats, setSecondStats] = useState<GameStats | null>(null);

  // Handlers read the latest values through refs: the 500 ms timer runs with the state of the
  // moment it fires, and answers apply to the game current when they arrive.
  const gameRef = useRef(game);
  gameRef.current = game;
  const ctx = useRef({ first, second, ready, mode });
  ctx.current = { first, second, ready, mode };

  const userColour = (g: Game | null): Colour => g?.your_color ?? "white";
  // A wisp answers the user's offer when it moves, so an answer without an offer means it declined;
  // an offer of the wisp's own stays until the user answers it.
  const offerAfterWispMove = (g: Game) => (g.pending_draw_offer?.offered_by === userColour(g) ? null : g.pending_draw_offer);

  // Resume the first wisp's active game.
  const firstId = first?.wisp_id;
  const secondId = second?.wisp_id;
  useEffect(() => {
    if (!firstId || !ready) return;
    let live = true;
    api
      .gameState(firstId)
      .then((answer) => {
        const a = answer as { success?: boolean; has_active_game?: boolean; game?: Game } | null;
        if (live && a?.success && a.has_active_game && a.game) {
          setGame(a.game);
          setPhase("playing");
        }
      })
      .catch((err) => console.error("Failed to check active game:", err));
    return () => {
      live = false;
    };
  }, [firstId, ready, api]);

  useEffect(() => {
    if (!firstId || !ready) {
      setFirstStats(null);
      setSecondStats(null);
      return;
    }
    let live = true;
    const fetchStats = async (wispId: string) => {
      try {
        const a = (await api.gameStats(wispId, "chess")) as { success?: boolean; stats?: GameStats } | null;
        return a?.success && a.stats ? a.stats : null;
      } catch (err) {
        console.error("Failed to fetch game stats for", wispId, err);
        return null;
      }
    };
    void (async () => {
      const s1 = await fetchStats(firstId);
      if (live) setFirstStats(s1);
      const s2 = secondId ? await fetchStats(secondId) : null;
      if (live) setSecondStats(s2);
    })();
    return () => {
      live = false;
    };
  }, [firstId, secondId, ready, api]);

  const endGame = (result: string, termination: string) => {
    const { first: w } = ctx.current;
    if (!w) return;
    api.endGame(w.wisp_id, result, termination).catch((err) => console.error("Failed to create GAME block:", err));
  };

  const backToSetup = (how: string) => {
    setEnding(how);
    window.setTimeout(() => {
      setGame(null);
      setEnding(null);
      setPhase("idle");
    }, 2000);
  };

  const requestWispMove = useCallback(async () => {
    const { first: w, ready: signedIn, mode: m } = ctx.current;
    const g = gameRef.current;
    if (!w || !signedIn || !g) return;
    if (m === "human-vs-wisp" && g.current_turn === userColour(g)) return;
    const moverId = m === "wisp-vs-wisp" ? ((g.current_turn === "white" ? g.white_player?.id : g.black_player?.id) ?? w.wisp_id) : w.wisp_id;
    setBusy(true);
    try {
      const a = (await api.requestWispMove(moverId)) as { success?: boolean; game_state?: WispMoveState } | null;
      const s = a?.game_state;
      if (a?.success && s) {
        const over = isWispMoveOver(s);
        const now = gameRef.current;
        // The wisp took the user's offer in place of a move: the game ends as a draw the position
        // does not show, so it leaves the board as a draw the user accepted does.
        const agreed = over && now !== null && !s.is_checkmate && !s.is_stalemate && now.pending_draw_offer?.offered_by === userColour(now) && s.fen === now.fen;
        setGame((cur) =>
          cur
            ? {
                ...cur,
                fen: s.fen,
                moves: s.moves ?? cur.moves,
                chat_messages: s.chat_messages ?? cur.chat_messages,
                current_turn: turnOfFen(s.fen),
                status: over ? "completed" : (s.status ?? cur.status),
                pending_draw_offer: s.pending_draw_offer != null ? s.pending_draw_offer : offerAfterWispMove(cur),
              }
            : cur,
        );
        if (over) {
          const { result, termination } = wispMoveEnding(s);
          endGame(result, termination);
          if (agreed) backToSetup(DRAW_AGREED);
        } else if (m === "wisp-vs-wisp") {
          setMoveDue(true);
        }
      }
    } catch (err) {
      console.error("Failed to request wisp move:", err);
    } finally {
      setBusy(false);
    }
  }, []);

  // A due wisp move runs 500 ms later with the state of that moment.
  useEffect(() => {
    if (!moveDue) return;
    const id = window.setTimeout(() => void requestWispMove(), 500);
    return () => window.clearTimeout(id);
  }, [moveDue, requestWispMove]);

  const newGame = (a: StartAnswer, yourColour: Colour | undefined): Game => ({
    game_id: a.game_id!,
    game_type: "chess",
    fen: a.fen ?? START_FEN,
    moves: [],
    white_player: a.white_player,
    black_player: a.black_player,
    status: "active",
    current_turn: "white",
    chat_messages: [],
    start_time: new Date().toISOString(),
    your_color: yourColour,
  });

  const start = async () => {
    if (!first || !ready) return setError("Please select a Wisp to play with");
    if (mode === "wisp-vs-wisp" && !second) return setError("Please select two Wisps for Wisp vs Wisp mode");
    setBusy(true);
    setError(null);
    try {
      const wispColor = mode === "human-vs-wisp" ? (playAs === "white" ? "black" : playAs === "black" ? "white" : "random") : "white";
      const a = (await api.startGame(first.wisp_id, {
        gameType: "chess",
        opponentType: mode === "human-vs-wisp" ? "human" : "wisp",
        opponentId: mode === "wisp-vs-wisp" ? second!.wisp_id : null,
        wispColor,
      })) as StartAnswer | null;
      if (a?.success && a.game_id) {
        const yours: Colour | undefined = mode === "human-vs-wisp" ? (a.white_player?.type === "human" ? "white" : "black") : undefined;
        setGame(newGame(a, yours));
        setPhase("playing");
        if (mode === "wisp-vs-wisp") setMoveDue(true);
      } else {
        setError(a?.error ?? "Failed to start game");
      }
    } catch (err) {
      console.error("Failed to start game:", err);
      setError(errorMessage(err));
    } finally {
      setBusy(false);
    }
  };

  const onMove = async (move: string): Promise<MoveAnswer> => {
    const g = gameRef.current;
    if (!first || !ready || !g) return { success: false, error: "No active game" };
    if (g.current_turn !== userColour(g)) return { success: false, error: "Not your turn" };
    try {
      const a = ((await api.makeMove(first.wisp_id, move, "human")) ?? {}) as MoveAnswer;
      if (a.success && a.fen) {
        const fen = a.fen;
        setGame((cur) =>
          cur ? { ...cur, fen, moves: a.game_state?.moves ?? cur.moves, current_turn: turnOfFen(fen), status: a.game_over ? "completed" : "active" } : cur,
        );
        if (a.game_over) endGame(a.result ?? "unknown", a.termination ?? "unknown");
        else if (ctx.current.mode === "human-vs-wisp") setMoveDue(true);
      }
      return a;
    } catch (err) {
      console.error("Failed to make move:", err);
      return { success: false, error: errorMessage(err) };
    }
  };

  const onRematch = async () => {
    if (!first || !ready) return;
    const newColour: Colour = game?.your_color === "white" ? "black" : "white";
    setGame(null);
    setBusy(true);
    setError(null);
    try {
      const a = (await api.startGame(first.wisp_id, {
        gameType: "chess",
        opponentType: mode === "human-vs-wisp" ? "human" : "wisp",
        opponentId: mode === "wisp-vs-wisp" ? (second?.wisp_id ?? null) : null,
        wispColor: mode === "human-vs-wisp" && newColour === "white" ? "black" : "white",
      })) as StartAnswer | null;
      if (a?.success && a.game_id) {
        setGame(newGame(a, mode === "human-vs-wisp" ? newColour : undefined));
        if (newColour === "black" || mode === "wisp-vs-wisp") setMoveDue(true);
      } else {
        setError(a?.error ?? "Failed to start rematch");
        setPhase("idle");
      }
    } catch (err) {
      console.error("Failed to start rematch:", err);
      setError(errorMessage(err));
      setPhase("idle");
    } finally {
      setBusy(false);
    }
  };

  const onSendChat = async (text: string) => {
    if (!first) return;
    try {
      const a = (await api.addChat(first.wisp_id, text, "human")) as {
        success?: boolean;
        game_state?: { chat_messages?: Game["chat_messages"] };
      } | null;
      if (a?.success && a.game_state) {
        const chat = a.game_state.chat_messages;
        setGame((cur) => (cur ? { ...cur, chat_messages: chat ?? cur.chat_messages } : cur));
      }
    } catch (err) {
      console.error("Failed to send chat:", err);
    }
  };

  const offerDraw = async () => {
    if (!first || !game) return;
    try {
      const a = (await api.offerDraw(first.wisp_id, userColour(game))) as { success?: boolean; pending_draw_offer?: Game["pending_draw_offer"] } | null;
      if (a?.success) {
        const offer = a.pending_draw_offer ?? { offered_by: userColour(game), timestamp: Math.floor(Date.now() / 1000) };
        setGame((cur) => (cur ? { ...cur, pending_draw_offer: offer } : cur));
      }
    } catch (err) {
      console.error("Failed to offer draw:", err);
    }
  };

  const respondToDraw = async (accepting: boolean) => {
    if (!first || !game) return;
    try {
      const a = (await api.respondToDraw(first.wisp_id, accepting, userColour(game))) as { success?: boolean } | null;
      if (a?.success) {
        setGame((cur) => (cur ? { ...cur, pending_draw_offer: null, status: accepting ? "completed" : cur.status } : cur));
        if (accepting) backToSetup(DRAW_AGREED);
      }
    } catch (err) {
      console.error("Failed to respond to draw:", err);
    }
  };

  const resign = async () => {
    if (!first || !game) return;
    try {
      const a = (await api.resign(first.wisp_id, userColour(game))) as { success?: boolean } | null;
      if (a?.success) {
        setGame((cur) => (cur ? { ...cur, status: "completed" } : cur));
        backToSetup(RESIGNED);
      }
    } catch (err) {
      console.error("Failed to resign:", err);
    }
  };

  const abandon = async () => {
    if (!first) return;
    try {
      await api.abandon(first.wisp_id);
    } catch (err) {
      console.error("Failed to abandon game:", err);
    }
    setGame(null);
    setPhase("idle");
  };

  if (phase === "idle") {
    return (
      <div className="flex h-full items-start justify-center overflow-y-auto p-6" data-screen="games">
        <Card className="w-full max-w-xl p-6">
          <h2 className="mb-4 text-2xl font-bold">Chess Arena</h2>
          {selected.length === 0 ? (
            <>
              <p>Select a Wisp from the sidebar to play chess</p>
              <p className="mt-1 text-sm text-secondary">You can select one Wisp for Human vs Wisp, or two Wisps for Wisp vs Wisp</p>
            </>
          ) : (
            <div className="flex flex-col gap-4">
              <div>
                <p className="mb-2 text-sm text-secondary">Selected Wisps:</p>
                <div className="flex flex-wrap gap-2">
                  {selected.map((w) => (
                    <span key={w.wisp_id} className="inline-flex items-center gap-2 rounded-full bg-white/10 px-3 py-1" data-wisp-chip={w.wisp_id}>
                      <WispAvatar wisp={w} size={24} />
                      {w.name}
                    </span>
                  ))}
                </div>
              </div>
              <div>
                <p className="mb-2 text-sm text-secondary">Game Mode:</p>
                <div className="flex gap-2">
                  <Button size="sm" variant={mode === "human-vs-wisp" ? "primary" : "secondary"} onClick={() => setMode("human-vs-wisp")}>
                    Human vs Wisp
                  </Button>
                  <Button size="sm" variant={mode === "wisp-vs-wisp" ? "primary" : "secondary"} onClick={() => setMode("wisp-vs-wisp")} disabled={selected.length < 2}>
                    Wisp vs Wisp
                  </Button>
                </div>
                {selected.length < 2 && <p className="mt-1 text-xs text-tertiary">Select 2 Wisps (Ctrl+Click) for Wisp vs Wisp mode</p>}
              </div>
              {mode === "human-vs-wisp" && (
                <div>
                  <p className="mb-2 text-sm text-secondary">Play as:</p>
                  <div className="flex gap-2">
                    {(["white", "black", "random"] as const).map((c) => (
                      <Button key={c} size="sm" variant={playAs === c ? "primary" : "secondary"} onClick={() => setPlayAs(c)}>
                        {c[0].toUpperCase() + c.slice(1)}
                      </Button>
                    ))}
                  </div>
                </div>
              )}
              {error && (
                <p className="text-red-400" role="alert">
                  {error}
                </p>
              )}
              <Button onClick={() => void start()} disabled={busy}>
                {busy ? "Starting..." : "Start Game"}
              </Button>
            </div>
          )}
          {selected.length === 0 && error && <p className="mt-2 text-red-400">{error}</p>}
        </Card>
      </div>
    );
  }

  const offer = game?.pending_draw_offer;
  const completed = game?.status === "completed";
  return (
    <div className="flex h-full flex-col gap-3 overflow-y-auto p-4" data-screen="games" data-game-status={game?.status}>
      <div className="glass-card flex flex-wrap items-center gap-3 px-4 py-2">
        <span className="inline-flex items-center gap-1">
          <span className="inline-block h-3 w-3 rounded-full bg-white" /> {game?.white_player?.name ?? "White"}
        </span>
        <span className="text-tertiary">vs</span>
        <span className="inline-flex items-center gap-1">
          <span className="inline-block h-3 w-3 rounded-full border border-gray-400 bg-black" /> {game?.black_player?.name ?? "Black"}
        </span>
        {game && (
          <span className="rounded bg-white/10 px-2 text-sm" data-to-move>
            {completed ? "Game over" : `${game.current_turn === "white" ? "White" : "Black"} to move`}
          </span>
        )}
        {offer &&
          (offer.offered_by !== game?.your_color ? (
            <span className="inline-flex items-center gap-2">
              Draw offered!
              <Button size="sm" onClick={() => void respondToDraw(true)}>
                Accept
              </Button>
              <Button size="sm" variant="secondary" onClick={() => void respondToDraw(false)}>
                Decline
              </Button>
            </span>
          ) : (
            <span>Draw offered...</span>
          ))}
        <span className="ml-auto flex gap-2">
          <Button size="sm" variant="secondary" onClick={() => void offerDraw()} disabled={Boolean(offer) || completed}>
            Offer Draw
          </Button>
          <Button size="sm" variant="secondary" onClick={() => void resign()} disabled={completed}>
            Resign
          </Button>
          <Button size="sm" variant="secondary" onClick={() => void abandon()}>
            Abandon
          </Button>
        </span>
      </div>
      {game && (
        <ChessGameView
          key={game.game_id}
          fen={game.fen}
          ending={ending}
          playerColor={game.your_color ?? "white"}
          onMove={onMove}
          onRequestWispMove={() => void requestWispMove()}
          onSendChat={onSendChat}
          onRematch={() => void onRematch()}
          isWispThinking={busy}
          gameMode={mode}
          currentTurn={game.current_turn}
          whitePlayer={game.white_player}
          blackPlayer={game.black_player}
          moveHistory={game.moves ?? []}
          chatMessages={game.chat_messages ?? []}
          startTime={game.start_time}
          permanentStats={firstStats}
          whitePlayerStats={mode === "wisp-vs-wisp" ? firstStats : null}
          blackPlayerStats={mode === "wisp-vs-wisp" ? secondStats : null}
        />
      )}
    </div>
  );
}
