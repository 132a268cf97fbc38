// How a feature calls its commands without carrying the signed-in user's credentials around.
//
// Each feature keeps one API module (`<feature>/api.ts`) that names its calls once:
//
//   export const chatApi = defineApi((call) => ({
//     getWispBlocks: (wispId: string, page: { limit?: number; offset?: number } = {}) =>
//       call.signed("get_wisp_blocks", { wispId, ...page }),
//   }));
//   export const useChatApi = chatApi.use;
//
// A component takes `const api = useChatApi()` and calls `api.getWispBlocks(wispId, { limit })`;
// code outside components (stores, engines) calls `chatApi.now.getWispBlocks(...)`. The caller adds
// the user id (`call.user`) or the user id and the master password (`call.signed`) as they are when
// the call is made, so a call made after a lock or a sign-out fails with "Not signed in" instead of
// reaching the backend with stale or empty credentials. Command names and arguments stay those of
// the table in commands.ts; only the credentials are filled in here.
import { useMemo } from "react";
import type { AnswerOf, ArgsOf, ArgsParam, CommandName } from "./commands";
import { invoke } from "./native";
import { credentials, session } from "./ports";
import { timedInvoke } from "./timedInvoke";

type KeysOf<C extends CommandName> = keyof ArgsOf<C>;
// A command that takes no arguments has every string as a key; it takes no credentials either.
type Takes<C extends CommandName, K extends string> = string extends KeysOf<C> ? false : K extends KeysOf<C> ? true : false;
/** Commands whose arguments hold the user id. */
export type UserCommand = { [C in CommandName]: Takes<C, "userId"> extends true ? C : never }[CommandName];
/** Commands whose arguments hold the user id and the master password. */
export type SignedCommand = { [C in UserCommand]: Takes<C, "password"> extends true ? C : never }[UserCommand];

/** Commands whose arguments hold the user id and may hold the master password. */
export type OptionallySignedCommand = { [C in UserCommand]: undefined extends ArgsOf<C>["password" & KeysOf<C>] ? C : never }[UserCommand] & SignedCommand;

/** Any extra options of a call: `limitMs` gives up waiting after that long (see timedInvoke). */
export interface CallOptions {
  limitMs?: number;
}

/** The arguments of `cmd` but for the credentials, which a caller may not give by hand. */
type Rest<C extends CommandName, K extends string> = Omit<ArgsOf<C>, K> & { [P in K]?: never };

export interface Caller {
  /** `cmd` with the signed-in user's id added to `args`. */
  user<C extends UserCommand>(cmd: C, args: Rest<C, "userId">, options?: CallOptions): Promise<AnswerOf<C>>;
  /** `cmd` with the signed-in user's id and master password added to `args`. */
  signed<C extends SignedCommand>(cmd: C, args: Rest<C, "userId" | "password">, options?: CallOptions): Promise<AnswerOf<C>>;
  /** `cmd` with the signed-in user's id, and the master password when one is held (a non-empty one):
   * for the reads that show more to a user who has unlocked. */
  optionallySigned<C extends OptionallySignedCommand>(cmd: C, args: Rest<C, "userId" | "password">, options?: CallOptions): Promise<AnswerOf<C>>;
  /** `cmd` as given: for the commands that take no credentials, or take them under other names. */
  plain<C extends CommandName>(cmd: C, ...args: ArgsParam<C>): Promise<AnswerOf<C>>;
  /** The signed-in user's id and master password now; throws "Not signed in" without them. */
  credentials(): { userId: string; password: string };
}

function send<C extends CommandName>(cmd: C, args: ArgsOf<C>, options?: CallOptions): Promise<AnswerOf<C>> {
  if (options?.limitMs !== undefined) return timedInvoke(cmd, args, options.limitMs);
  return invoke(cmd, ...([args] as ArgsParam<C>));
}

// A missing credential is a refusal of the call, not a throw out of the caller's synchronous code.
// With them the command goes out at once, as a direct invoke would: a caller that cancels or stops
// something has it sent before its next line runs.
function withCredentials<C extends CommandName>(cmd: C, fill: () => ArgsOf<C>, options?: CallOptions): Promise<AnswerOf<C>> {
  let full: ArgsOf<C>;
  try {
    full = fill();
  } catch (err) {
    return Promise.reject(err);
  }
  return send(cmd, full, options);
}

function signedInUserId(): string {
  const { userId } = session.get();
  if (!userId) throw "Not signed in";
  return userId;
}

export const caller: Caller = {
  user: (cmd, args, options) => withCredentials(cmd, () => ({ userId: signedInUserId(), ...args }) as ArgsOf<typeof cmd>, options),
  signed: (cmd, args, options) => withCredentials(cmd, () => ({ ...credentials(), ...args }) as ArgsOf<typeof cmd>, options),
  optionallySigned: (cmd, args, options) =>
    withCredentials(
      cmd,
      () => {
        const password = session.get().password;
        return { userId: signedInUserId(), ...args, ...(password ? { password } : {}) } as ArgsOf<typeof cmd>;
      },
      options,
    ),
  plain: (cmd, ...args) => invoke(cmd, ...args),
  credentials,
};

export interface Api<T> {
  /** The calls, for code outside components. */
  now: T;
  /** The calls, for a component: a new object whenever the user or the password changes, so an
   * effect that lists it as a dependency runs again after a sign-in, an unlock or a password change. */
  use(): T;
}

/** A feature's calls, built once over the signed-in caller. */
export function defineApi<T>(build: (call: Caller) => T): Api<T> {
  const now = build(caller);
  return {
    now,
    use() {
      const userId = session.use((s) => s.userId);
      const password = session.use((s) => s.password);
      // The calls read the credentials when they run; the key only renews the object's identity.
      return useMemo(() => build(caller), [userId, password]);
    },
  };
}

/** Whether the signed-in user's id and master password are at hand now. */
export function hasCredentials(): boolean {
  const { userId, password } = session.get();
  return Boolean(userId) && password !== null;
}

/** Whether the signed-in user's id and master password are at hand, for a screen that waits for them. */
export function useHasCredentials(): boolean {
  return session.use((s) => Boolean(s.userId) && s.password !== null);
}
