import { useEffect } from "react";
import { SignInScreen } from "../accounts/SignInScreen";
import { OnboardingWizard } from "../accounts/wizard/OnboardingWizard";
import { SignedInFrame } from "./frame/SignedInFrame";
import { chooseScreen } from "./gate/chooseScreen";
import { ExitDialog } from "./exit/ExitDialog";
import { useExitHandshake } from "./exit/useExitHandshake";
import { useGateStore } from "./gate/gateStore";
import { reloadRoster, useRosterStore } from "./roster/rosterStore";
import { useModelChangeEvents, useRosterLoadOnSignIn } from "./roster/useRosterSync";
import { ConnectionErrorScreen } from "./screens/ConnectionErrorScreen";
import { MigrationScreen } from "./screens/MigrationScreen";
import { NoBackendScreen } from "./screens/NoBackendScreen";
import { StatusScreen } from "./screens/StatusScreen";
import { LockScreen } from "./session/LockScreen";
import { useSessionStore } from "./session/sessionStore";
import { useInactivityLock } from "./session/useInactivityLock";

/** Root of the main window: from the first-run check through sign-in to the signed-in frame. */
export function App() {
  const gate = useGateStore();
  const signedIn = useSessionStore((s) => s.isAuthenticated);
  const { rosterLoading, rosterError } = useRosterStore();

  useEffect(() => void useGateStore.getState().startUp(), []);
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
        <SignInScreen onLogin={gate.signIn} onCreateAccount={gate.openAccountCreation} onResetAccount={gate.resetAccount} error={gate.loginError} />
      )}
      {screen === "roster-loading" && <StatusScreen text="Loading Wisps..." />}
      {screen === "connection-error" && <ConnectionErrorScreen error={rosterError} onRetry={() => void reloadRoster()} />}
      {screen === "frame" && <SignedInFrame />}
      {/* Over whatever a signed-in user sees, the frame or its loading and error screens. */}
      {signedIn && <ExitDialog />}
      {signedIn && <LockScreen />}
    </>
  );
}

