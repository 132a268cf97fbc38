export type RootScreen =
  | "starting"
  | "no-backend"
  | "migration"
  | "create-account"
  | "sign-in"
  | "roster-loading"
  | "connection-error"
  | "frame";

export interface ScreenInputs {
  starting: boolean;
  noBackend: boolean;
  hasMigration: boolean;
  firstRun: boolean | null;
  creatingAccount: boolean;
  signedIn: boolean;
  rosterLoading: boolean;
  rosterFailed: boolean;
}

/** What the main window shows; the first rule that holds wins. */
export function chooseScreen(s: ScreenInputs): RootScreen {
  if (s.starting) return "starting";
  if (s.noBackend) return "no-backend";
  if (s.hasMigration && s.firstRun === true) return "migration";
  if (s.creatingAccount) return "create-account";
  if (!s.signedIn) return "sign-in";
  if (s.rosterLoading) return "roster-loading";
  if (s.rosterFailed) return "connection-error";
  return "frame";
}
