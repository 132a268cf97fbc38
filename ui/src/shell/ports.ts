// What the frame hands every feature about the signed-in user: who it is, the credentials the
// commands need, whether the session is locked, and the wisps loaded for them. The accounts and
// wisps features own these stores; the composition plugs them in here, so the other features
// and the exit read them without importing one feature from another.
import { useStore, type StoreApi } from "zustand";
import type { PlaybackClock } from "../shared/playbackClock";
import type { Wisp } from "../shared/records";

type Readable<T> = Pick<StoreApi<T>, "getState" | "getInitialState" | "subscribe">;

/** A store that one feature owns and others read through the shell. */
export interface Port<T> {
  /** Plugs in the owner's store; the composition does this once, tests plug in their own. */
  provide(source: Readable<T>): void;
  /** The value now, for code outside components. */
  get(): T;
  /** A selected part of the value, for a component; it renders again when that part changes. */
  use<U>(selector: (value: T) => U): U;
}

export function createPort<T>(what: string): Port<T> {
  let source: Readable<T> | null = null;
  const store = () => {
    // A programming fault, not a user's: the composition imports the owner and plugs it in.
    if (!source) throw new Error(`${what} is not plugged in; the composition provides it`);
    return source;
  };
  return {
    provide: (s) => void (source = s),
    get: () => store().getState(),
    use: (selector) => useStore(store(), selector),
  };
}

export interface SignedInUser {
  isAuthenticated: boolean;
  isLocked: boolean;
  userId: string | null;
  /** The master password: in memory only. */
  password: string | null;
  /** The signed-in user's data directory, below which the backend keeps the wisps' files. */
  dataDir?: string | null;
}

export const session = createPort<SignedInUser>("The session");

export interface LoadedRoster {
  /** The signed-in user's wisps. */
  roster: Wisp[];
}

export const loadedRoster = createPort<LoadedRoster>("The roster");

/** The signed-in user and password, or a failure for an action that cannot run without them. */
export function credentials(): { userId: string; password: string } {
  const { userId, password } = session.get();
  if (!userId || password === null) throw "Not signed in";
  return { userId, password };
}

/** The speech player the voice feature owns; the conversation screens speak through it. */
export interface AudioService {
  /** A file is playing (or a streamed reply is still being spoken). */
  isPlaying: boolean;
  /** The sentence of the streamed chunk now playing; empty when none. */
  currentSentence: string;
  /** When the file now playing started (page clock, ms) and its estimated length in seconds. */
  startedAt: number;
  duration: number;
  /** The clock of the file now playing, for text shown in step with the sound; none until the player exists. */
  audioElement: PlaybackClock | null;
  /** The chunk files of the reply being spoken, and which one plays (from 1). */
  totalChunks: number;
  currentChunk: number;
  isLastChunk: boolean;
  /** Speaks a reply: generates its speech, for the signed-in user, and plays the chunks in order. */
  playTTS(wispId: string, text: string): Promise<void>;
  stopAudio(): Promise<void>;
  /** From now on the chunks streamed by the backend are played in order as they arrive. */
  startStreamingPlayback(): void;
  resetStreamingState(): void;
  /** Generates a reply's speech ahead of time and gives the path of its first file. */
  prefetchTTS(wispId: string, text: string): Promise<string>;
  /** Plays speech prepared by `prefetchTTS`. */
  playPrefetchedTTS(path: string, text: string): Promise<void>;
}

export const audio = createPort<AudioService>("The audio service");
