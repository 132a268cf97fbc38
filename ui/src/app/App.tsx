import { lazy, Suspense, useEffect } from "react";
import { useGateStore } from "../accounts/gate/gateStore";
import { MigrationScreen } from "../accounts/MigrationScreen";
import { LockScreen } from "../accounts/session/LockScreen";
import { useSessionStore } from "../accounts/session/sessionStore";
import { useInactivityLock } from "../accounts/session/useInactivityLock";
import { SignInScreen } from "../accounts/SignInScreen";
import { OnboardingWizard } from "../accounts/wizard/OnboardingWizard";
import { reloadRoster, useRosterStore } from "../wisps/rosterStore";
import { useModelChangeEvents, useRosterLoadOnSignIn } from "../wisps/useRosterSync";
import { ExitDialog } from "./exit/ExitDialog";
import { useExitHandshake } from "./exit/useExitHandshake";
import { ConnectionErrorScreen } from "./screens/ConnectionErrorScreen";
import { NoBackendScreen } from "./screens/NoBackendScreen";
import { StatusScreen } from "./screens/StatusScreen";
import { dropStoredWalletKey } from "../services/walletLink/localWallet";
import { installTitleTips } from "../shared/titleTips";
import { chooseScreen } from "./chooseScreen";
import "./plugIn";

// Loaded at sign-in: the sign-in screen, the first thing shown, does not carry it. The load starts
// with the sign-in request, so the frame's code arrives while the backend checks the password and
// lists the wisps rather than after.
const loadFrame = () => import("./SignedInFrame");
const SignedInFrame = lazy(() => loadFrame().then((m) => ({ default: m.SignedInFrame })));
const signInLoadingFrame = (signIn: (username: string, password: string) => Promise<void>) => (username: string, password: string) => {
  void loadFrame().catch(() => {}); // a failed load shows where the frame is drawn
  return signIn(username, password);
};

/** Root of the main window: from the first-run check through sign-in to the signed-in frame. */
export function App() {
  const gate = useGateStore();
  const signedIn = useSessionStore((s) => s.isAuthenticated);
  const { rosterLoading, rosterError } = useRosterStore();

  // The page's own tips in place of the web view's, which outlived their controls.
  useEffect(() => installTitleTips(), []);
  useEffect(() => {
    // Earlier versions kept the test wallet's key in the page's storage: it goes at the first start.
    dropStoredWalletKey();
    void useGateStore.getState().startUp();
  }, []);
  useInactivityLock();
  useRosterLoadOnSignIn();
  useModelChangeEvents();
  useExitHandshake();

  const screen = chooseScreen({
    starting: gate.starting,
    noBackend: gate.noBackend,
    hasMigration: gate.migration !== null,
    firstRun: gate.firstRun,
    creatingAccount: gate.creatingAccount,
    signedIn,
    rosterLoading,
    rosterFailed: rosterError !== null,
  });

  return (
    <>
      {screen === "starting" && <StatusScreen text="Starting Wisps..." />}
      {screen === "no-backend" && <NoBackendScreen />}
      {screen === "migration" && gate.migration && (
        <MigrationScreen migration={gate.migration} migrating={gate.migrating} onMigrate={gate.migrate} onSkip={gate.skipMigration} />
      )}
      {screen === "create-account" && <OnboardingWizard onComplete={gate.accountCreated} onBackToLogin={gate.closeAccountCreation} />}
      {screen === "sign-in" && (
        <SignInScreen onLogin={signInLoadingFrame(gate.signIn)} onCreateAccount={gate.openAccountCreation} onResetAccount={gate.resetAccount} error={gate.loginError} />
      )}
      {screen === "roster-loading" && <StatusScreen text="Loading Wisps..." />}
      {screen === "connection-error" && <ConnectionErrorScreen error={rosterError} onRetry={() => void reloadRoster()} />}
      {screen === "frame" && (
        <Suspense fallback={<StatusScreen text="Loading Wisps..." />}>
          <SignedInFrame />
        </Suspense>
      )}
      {/* Over whatever a signed-in user sees, the frame or its loading and error screens. */}
      {signedIn && <ExitDialog />}
      {signedIn && <LockScreen />}
    </>
  );
}

