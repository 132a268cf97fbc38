import { describe, expect, it } from "vitest";
import { chooseScreen, type ScreenInputs } from "./chooseScreen";

const ready: ScreenInputs = {
  starting: false,
  noBackend: false,
  hasMigration: false,
  firstRun: false,
  creatingAccount: false,
  signedIn: true,
  rosterLoading: false,
  rosterFailed: false,
};

describe("chooseScreen: the first rule that holds wins", () => {
  it.each<[string, Partial<ScreenInputs>, string]>([
    ["starting, whatever else holds", { starting: true, noBackend: true, hasMigration: true, firstRun: true }, "starting"],
    ["no backend, even with migration data", { noBackend: true, hasMigration: true, firstRun: true }, "no-backend"],
    ["migration data on a first run, over the wizard and a session", { hasMigration: true, firstRun: true, creatingAccount: true }, "migration"],
    ["migration data on a later run is ignored", { hasMigration: true, firstRun: false, signedIn: false }, "sign-in"],
    ["the wizard over the sign-in screen", { creatingAccount: true, signedIn: false }, "create-account"],
    ["signed out", { signedIn: false, rosterFailed: true }, "sign-in"],
    ["a loading roster over its last error", { rosterLoading: true, rosterFailed: true }, "roster-loading"],
    ["a failed roster", { rosterFailed: true }, "connection-error"],
    ["otherwise the frame", {}, "frame"],
  ])("%s", (_, changes, screen) => {
    expect(chooseScreen({ ...ready, ...changes })).toBe(screen);
  });
});
