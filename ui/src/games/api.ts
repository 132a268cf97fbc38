// The games' commands, with the signed-in user's credentials filled in (see shell/api.ts).
import { defineApi } from "../shell/api";

export const gamesApi = defineApi((call) => ({
  gameState: (wispId: string) => call.signed("get_game_state", { wispId }),
  gameStats: (wispId: string, gameType: string) => call.signed("get_game_stats", { wispId, gameType }),
  startGame: (wispId: string, game: { gameType: string; opponentType: string; opponentId: string | null; wispColor: string }) =>
    call.signed("start_game", { wispId, ...game }),
  makeMove: (wispId: string, chessMove: string, playerType: string) => call.signed("make_move", { wispId, chessMove, playerType }),
  requestWispMove: (wispId: string) => call.signed("request_wisp_move", { wispId }),
  addChat: (wispId: string, message: string, senderType: string) => call.signed("add_game_chat", { wispId, message, senderType }),
  endGame: (wispId: string, result: string, termination: string) => call.signed("end_game", { wispId, result, termination }),
  offerDraw: (wispId: string, offeringPlayer: string) => call.signed("offer_draw", { wispId, offeringPlayer }),
  respondToDraw: (wispId: string, accepting: boolean, respondingPlayer: string) => call.signed("respond_to_draw", { wispId, accepting, respondingPlayer }),
  resign: (wispId: string, resigningPlayer: string) => call.signed("resign_game", { wispId, resigningPlayer }),
  abandon: (wispId: string) => call.signed("abandon_game", { wispId }),
}));

export const useGamesApi = gamesApi.use;
