import type { AnswerOf, ArgsOf, ArgsParam, CommandName } from "./commands";
import { invoke } from "./native";

/** The limit of a timed call unless the caller names another. */
export const DEFAULT_CALL_LIMIT_MS = 15_000;

/**
 * Calls a command but gives up waiting after `limitMs`: then it rejects with
 * "{cmd} timed out after {seconds}s". The command itself runs on; its late answer is dropped.
 */
export function timedInvoke<C extends CommandName>(cmd: C, args: ArgsOf<C>, limitMs = DEFAULT_CALL_LIMIT_MS): Promise<AnswerOf<C>> {
  return new Promise<AnswerOf<C>>((resolve, reject) => {
    const timer = setTimeout(() => reject(`${cmd} timed out after ${Math.round(limitMs / 1000)}s`), limitMs);
    invoke(cmd, ...([args] as ArgsParam<C>)).then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (err) => {
        clearTimeout(timer);
        reject(err);
      },
    );
  });
}
