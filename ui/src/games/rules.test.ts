import { describe, expect, it, vi } from "vitest";
import { capturedPieces, chatLabel, engineFor, engineForGame, formatClock, historyRows, materialText, moveSound, wispMoveEnding } from "./rules";

describe("what the game view derives", () => {
  it("counts material and captured pieces, a promotion showing nothing missing", () => {
    const knightDown = engineFor("rnbqkb1r/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    expect(materialText(knightDown)).toBe("White +3");
    expect(capturedPieces(knightDown)).toEqual({ byWhite: ["♞"], byBlack: [] });
    const twoQueens = engineFor("4k3/8/8/8/8/8/8/QQ2K3 w - - 0 1");
    expect(capturedPieces(twoQueens).byBlack).toEqual(["♖", "♖", "♗", "♗", "♘", "♘", "♙", "♙", "♙", "♙", "♙", "♙", "♙", "♙"]);
    expect(materialText(engineFor("4k3/8/8/8/8/8/8/4K3 w - - 0 1"))).toBe("Equal");
  });

  it("falls back to the start position for a FEN it refuses", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(engineFor("not a fen").fen()).toBe("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    expect(error).toHaveBeenCalledWith("Invalid FEN:", "not a fen");
    error.mockRestore();
  });

  it("groups the history by move number, black-first rows with ...", () => {
    expect(historyRows([{ move_number: 2, player: "black", san: "e5", uci: "e7e5" }, { move_number: 3, player: "white", san: "Nf3", uci: "g1f3" }])).toEqual([
      { number: 1, white: "...", black: "e5" },
      { number: 2, white: "Nf3", black: "" },
    ]);
    expect(formatClock(65)).toBe("1:05");
  });

  it("labels chat senders", () => {
    const white = { id: "w1", name: "Nova", type: "wisp" };
    const black = { id: "w2", name: "Echo", type: "wisp" };
    expect(chatLabel({ sender_type: "human", message: "hi" }, white, black)).toBe("You");
    expect(chatLabel({ sender_type: "wisp", sender_id: "w1", message: "x" }, white, black)).toBe("Nova");
    expect(chatLabel({ sender_type: "wisp", message: "x" }, white, black)).toBe("Echo");
    expect(chatLabel({ sender_type: "wisp", sender_id: "zz", message: "x" }, white, undefined)).toBe("Nova");
  });

  it.each([
    [{ fen: "8/8/8/8/8/8/8/8 w - - 0 1", is_checkmate: true }, "0-1", "checkmate"],
    [{ fen: "8/8/8/8/8/8/8/8 b - - 0 1", is_checkmate: true }, "1-0", "checkmate"],
    [{ fen: "x", is_stalemate: true }, "1/2-1/2", "stalemate"],
    [{ fen: "x", is_draw: true }, "1/2-1/2", "draw"],
    [{ fen: "x", is_game_over: true }, "draw", "unknown"],
  ])("ends a game after a wisp's move: %j", (state, result, termination) => {
    expect(wispMoveEnding(state)).toEqual({ result, termination });
  });

  it("chooses the move sound from the position and the last move", () => {
    const mate = engineFor("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
    expect(moveSound(mate, { move_number: 4, player: "black", san: "Qh4#", uci: "d8h4" })).toBe("checkmate");
    expect(moveSound(engineFor("4k3/8/8/8/8/8/8/4K3 w - - 0 1"), undefined)).toBe("draw");
    const plain = engineFor("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    expect(moveSound(plain, { move_number: 1, player: "white", san: "exd5", uci: "e4d5" })).toBe("capture");
    expect(moveSound(plain, { move_number: 1, player: "white", san: "e4", uci: "e2e4" })).toBe("move");
  });

  const e4 = { move_number: 1, player: "white" as const, san: "e4", uci: "e2e4" };
  const AFTER_E4_E5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2";
  it.each([
    { what: "moves that lead to the position are played, history and all", moves: [e4, { move_number: 2, player: "black" as const, san: "e5", uci: "e7e5" }], history: 2 },
    { what: "a list behind the position leaves it on the FEN", moves: [e4], history: 0 },
    { what: "an illegal move in the list leaves it on the FEN", moves: [e4, { move_number: 2, player: "black" as const, san: "e4", uci: "e7e4" }], history: 0 },
  ])("the game's engine: $what", ({ moves, history }) => {
    const chess = engineForGame(AFTER_E4_E5, moves);
    expect(chess.fen().split(" ").slice(0, 3)).toEqual(AFTER_E4_E5.split(" ").slice(0, 3));
    expect(chess.history()).toHaveLength(history);
  });
});
