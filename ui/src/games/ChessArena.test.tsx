import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Wisp } from "../shared/records";
import { fakeSession } from "../test/fakePorts";
import { shell } from "../test/fakeShell";
import { ChessArena } from "./ChessArena";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);
// The board measures its squares, which this DOM cannot lay out; the screen is tested around it.
// It hands its options to `board`, so a test can click squares as the user would.
const board = vi.hoisted(() => ({ options: null as null | { onSquareClick: (a: { square: string }) => void } }));
vi.mock("react-chessboard", () => ({
  Chessboard: ({ options }: { options: typeof board.options }) => {
    board.options = options;
    return null;
  },
}));

const NOVA = { wisp_id: "w1", name: "Nova", favorite_color: "#00ff88" } as Wisp;
const ECHO = { wisp_id: "w2", name: "Echo", favorite_color: "#ff00ff" } as Wisp;
const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const human = { id: "alice", name: "You", type: "human" };
const nova = { id: "w1", name: "Nova", type: "wisp" };
const echo = { id: "w2", name: "Echo", type: "wisp" };

beforeEach(() => {
  shell.reset();
  fakeSession();
  shell.answer("get_game_state", { success: true, has_active_game: false, game: null });
  shell.answer("get_game_stats", { success: true, stats: { elo: 1216, wins: 1, total_games: 1 } });
  shell.answer("end_game", { success: true });
});

// With the timers held still, lets the screen's own steps run until `done` holds.
const settle = async (done: () => boolean) => {
  for (let i = 0; i < 100 && !done(); i++) await act(async () => {});
  expect(done()).toBe(true);
};

const arena = (selected: string[]) => render(<ChessArena wisps={[NOVA, ECHO]} selectedIds={selected} />);

describe("ChessArena", () => {
  it.each([
    ["White", "black", human, nova, "(You)"],
    ["Black", "white", nova, human, "(Wisp)"],
  ])("playing as %s asks the wisp to play %s", async (choice, wispColor, white, black) => {
    shell.answer("start_game", { success: true, game_id: "g1", fen: START, white_player: white, black_player: black });
    arena(["w1"]);
    fireEvent.click(screen.getByRole("button", { name: choice }));
    fireEvent.click(screen.getByRole("button", { name: "Start Game" }));
    expect(await screen.findByText("Move History")).toBeTruthy();
    expect(shell.calls("start_game")).toEqual([{ userId: "alice", password: "pw", wispId: "w1", gameType: "chess", opponentType: "human", opponentId: null, wispColor }]);
    expect(screen.getByText(choice === "White" ? "Your turn!" : "Request Move")).toBeTruthy();
  });

  it("shows the start error, and asks for two wisps in wisp-vs-wisp mode", async () => {
    shell.answer("start_game", { success: false, error: "No wisp here" });
    const { rerender } = arena(["w1", "w2"]);
    fireEvent.click(screen.getByRole("button", { name: "Wisp vs Wisp" }));
    rerender(<ChessArena wisps={[NOVA, ECHO]} selectedIds={["w1"]} />);
    fireEvent.click(screen.getByRole("button", { name: "Start Game" }));
    expect(await screen.findByText("Please select two Wisps for Wisp vs Wisp mode")).toBeTruthy();
    rerender(<ChessArena wisps={[NOVA, ECHO]} selectedIds={["w1"]} />);
    fireEvent.click(screen.getByRole("button", { name: "Human vs Wisp" }));
    fireEvent.click(screen.getByRole("button", { name: "Start Game" }));
    expect(await screen.findByText("No wisp here")).toBeTruthy();
  });

  it("runs a wisp-vs-wisp game by itself and ends it on mate", async () => {
    shell.answer("start_game", { success: true, game_id: "g1", fen: START, white_player: nova, black_player: echo });
    const mated = "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3";
    let n = 0;
    shell.answer("request_wisp_move", () => {
      n += 1;
      return n === 1
        ? { success: true, game_state: { fen: "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", moves: [{ move_number: 1, player: "white", san: "e4", uci: "e2e4" }], status: "active" } }
        : { success: true, game_state: { fen: mated, moves: [], status: "completed", is_checkmate: true, is_game_over: true } };
    });
    arena(["w1", "w2"]);
    fireEvent.click(screen.getByRole("button", { name: "Wisp vs Wisp" }));
    fireEvent.click(screen.getByRole("button", { name: "Start Game" }));
    await vi.waitFor(() => expect(shell.calls("end_game")).toHaveLength(1));
    expect(shell.calls("start_game")[0]).toMatchObject({ opponentType: "wisp", opponentId: "w2", wispColor: "white" });
    expect(shell.calls("request_wisp_move").map((a) => a.wispId)).toEqual(["w1", "w2"]);
    expect(shell.calls("end_game")[0]).toMatchObject({ wispId: "w1", result: "0-1", termination: "checkmate" });
    expect(await screen.findByText("Checkmate! Black wins!")).toBeTruthy();
  });

  // A resumed game against the user (white) with a draw offer pending and the wisp (black) to move.
  const resumeWithOffer = (fen: string, offeredBy: string) =>
    shell.answer("get_game_state", {
      success: true,
      has_active_game: true,
      game: {
        game_id: "g9", game_type: "chess", fen, status: "active", current_turn: "black", your_color: "white", start_time: new Date().toISOString(),
        white_player: human, black_player: nova, moves: [], chat_messages: [], pending_draw_offer: { offered_by: offeredBy, timestamp: 1 },
      },
    });
  const AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";

  it.each([
    { whose: "the user's own offer is declined by the wisp's move", offeredBy: "white", kept: false, offerEnabled: true },
    { whose: "the wisp's own offer stays until answered", offeredBy: "black", kept: true, offerEnabled: false },
  ])("a wisp move without an offer: $whose", async ({ offeredBy, kept, offerEnabled }) => {
    resumeWithOffer(AFTER_E4, offeredBy);
    shell.answer("request_wisp_move", {
      success: true,
      game_state: { fen: "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", status: "active", pending_draw_offer: null },
    });
    arena(["w1"]);
    expect(await screen.findByText(offeredBy === "white" ? "Draw offered..." : "Draw offered!")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Request Move" })));
    await vi.waitFor(() => expect(shell.calls("request_wisp_move")).toHaveLength(1));
    await act(async () => {});
    expect(screen.queryByText(/Draw offered/) !== null).toBe(kept);
    expect((screen.getByRole("button", { name: "Offer Draw" }) as HTMLButtonElement).disabled).toBe(!offerEnabled);
  });

  it.each([
    // The wisp answers the user's offer in place of a move: a draw the position does not show.
    { what: "the wisp taking the user's offer leaves the board 2 s later", before: AFTER_E4, after: AFTER_E4, leaves: true },
    // Bare kings after the wisp's capture: a draw the board itself shows, with its banner.
    { what: "a draw by the position keeps the board with its rematch", before: "8/8/8/4k3/8/4Q3/8/4K3 b - - 0 40", after: "8/8/8/8/8/4k3/8/4K3 w - - 0 41", leaves: false },
  ])("$what", async ({ before, after, leaves }) => {
    resumeWithOffer(before, "white");
    const chat = [{ sender_type: "wisp", sender_id: "w1", message: "A draw it is. Good game!", move_number: 1 }];
    shell.answer("request_wisp_move", {
      success: true,
      game_state: { fen: after, status: "completed", is_game_over: true, is_draw: true, pending_draw_offer: null, chat_messages: leaves ? chat : [] },
    });
    arena(["w1"]);
    const request = await screen.findByRole("button", { name: "Request Move" });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      fireEvent.click(request);
      await settle(() => shell.calls("end_game").length > 0);
      expect(shell.calls("end_game")).toEqual([{ userId: "alice", password: "pw", wispId: "w1", result: "1/2-1/2", termination: "draw" }]);
      expect(screen.queryByText(/Draw offered/)).toBeNull();
      expect((screen.getByRole("button", { name: "Resign" }) as HTMLButtonElement).disabled).toBe(true);
      if (leaves) expect(screen.getByText(/A draw it is. Good game!/)).toBeTruthy();
      // Until then the board says the game is over, and offers no move to ask for.
      expect(screen.getByText(leaves ? "Draw agreed!" : "Draw!")).toBeTruthy();
      expect(screen.getByText("Game over")).toBeTruthy();
      expect(screen.queryByRole("button", { name: "Request Move" })).toBeNull();
      await act(async () => vi.advanceTimersByTimeAsync(1999));
      expect(screen.queryByRole("button", { name: "Start Game" })).toBeNull();
      await act(async () => vi.advanceTimersByTimeAsync(1));
      expect(screen.queryByRole("button", { name: "Start Game" }) !== null).toBe(leaves);
      if (!leaves) expect(screen.getByText("Draw!")).toBeTruthy();
      if (!leaves) expect(screen.getByRole("button", { name: "Rematch" })).toBeTruthy();
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    { what: "its picture", wisp: { ...NOVA, avatar_url: "https://pics.example/nova.png" }, src: "https://pics.example/nova.png" },
    { what: "its initial without a picture", wisp: NOVA, src: null },
  ])("a selected wisp's chip shows $what", ({ wisp, src }) => {
    render(<ChessArena wisps={[wisp]} selectedIds={["w1"]} />);
    const chip = document.querySelector('[data-wisp-chip="w1"]')!;
    expect(chip.querySelector("img")?.getAttribute("src") ?? null).toBe(src);
    if (src) fireEvent.error(chip.querySelector("img")!);
    expect(chip.textContent).toBe("NNova");
  });

  it("resumes an active game and resigns it", async () => {
    shell.answer("get_game_state", {
      success: true,
      has_active_game: true,
      game: { game_id: "g9", game_type: "chess", fen: START, status: "active", current_turn: "white", start_time: new Date().toISOString(), white_player: human, black_player: nova, moves: [], chat_messages: [] },
    });
    shell.answer("resign_game", { success: true });
    arena(["w1"]);
    fireEvent.click(await screen.findByRole("button", { name: "Resign" }));
    await act(async () => {});
    expect(shell.calls("resign_game")).toEqual([{ userId: "alice", password: "pw", wispId: "w1", resigningPlayer: "white" }]);
    expect(shell.calls("end_game")).toEqual([]);
    expect(await screen.findByText("Elo Rating")).toBeTruthy();
    // The resigned game is over on the board too: no move can be made on it.
    expect(screen.getByText("You resigned.")).toBeTruthy();
    expect(screen.queryByText("Your turn!")).toBeNull();
  });

  // Knights out and back twice: the start position stands for the third time once Ng8 is played
  // again, a draw the position alone (the start FEN but for its counters) does not show.
  const KNIGHT_DANCE = ["g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"].map((uci, i) => ({
    move_number: i + 1,
    player: i % 2 === 0 ? "white" : "black",
    san: ["Nf3", "Nf6", "Ng1", "Ng8"][i % 4],
    uci,
  }));
  const REPEATED = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 8 5";
  const BEFORE_LAST = "rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 7 4";

  it.each([
    { who: "the wisp's move", yours: "white" },
    { who: "the user's own move", yours: "black" },
  ])("a threefold repetition completed by $who shows the draw and its rematch", async ({ yours }) => {
    board.options = null;
    shell.answer("get_game_state", {
      success: true,
      has_active_game: true,
      game: {
        game_id: "g9", game_type: "chess", fen: BEFORE_LAST, status: "active", current_turn: "black", your_color: yours, start_time: new Date().toISOString(),
        white_player: yours === "white" ? human : nova, black_player: yours === "white" ? nova : human, moves: KNIGHT_DANCE.slice(0, 7), chat_messages: [],
      },
    });
    const over = { fen: REPEATED, moves: KNIGHT_DANCE, status: "completed", is_game_over: true, is_draw: true, result: "1/2-1/2", termination: "threefold_repetition" };
    shell.answer("request_wisp_move", { success: true, game_state: over });
    shell.answer("make_move", { success: true, fen: REPEATED, game_over: true, result: "1/2-1/2", termination: "threefold_repetition", game_state: over });
    arena(["w1"]);
    if (yours === "white") {
      fireEvent.click(await screen.findByRole("button", { name: "Request Move" }));
    } else {
      await vi.waitFor(() => expect(board.options).not.toBeNull());
      await act(async () => board.options!.onSquareClick({ square: "f6" }));
      await act(async () => board.options!.onSquareClick({ square: "g8" }));
      await vi.waitFor(() => expect(shell.calls("make_move")).toEqual([{ userId: "alice", password: "pw", wispId: "w1", chessMove: "f6g8", playerType: "human" }]));
    }
    await vi.waitFor(() => expect(shell.calls("end_game")).toHaveLength(1));
    expect(await screen.findByText("Draw!")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Rematch" })).toBeTruthy();
  });
});
