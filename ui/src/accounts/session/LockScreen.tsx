import { useState, type FormEvent } from "react";
import { Button } from "../../shared/Button";
import { Card } from "../../shared/Card";
import { MasterPasswordInput } from "../../shared/Input";
import { cx } from "../../shared/cx";
import { GlowBackdrop } from "../../shared/GlowBackdrop";
import { Overlay } from "../../shared/Overlay";
import { useSessionStore } from "./sessionStore";

/** Covers everything while the session is locked; nothing otherwise. */
export function LockScreen() {
  const isLocked = useSessionStore((s) => s.isLocked);
  const isAuthenticated = useSessionStore((s) => s.isAuthenticated);
  // Mounted afresh at each lock, so the field and the message start empty every time.
  return isAuthenticated && isLocked ? <LockCard /> : null;
}

function LockCard() {
  const userId = useSessionStore((s) => s.userId);
  const unlock = useSessionStore((s) => s.unlock);
  const logout = useSessionStore((s) => s.logout);
  const [password, setPassword] = useState("");
  const [message, setMessage] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const [shakes, setShakes] = useState(0);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (password.trim() === "") {
      setMessage("Please enter your password");
      return;
    }
    setChecking(true);
    const accepted = await unlock(password);
    setChecking(false);
    if (accepted) return; // the lock screen goes away with the lock
    setMessage("Incorrect password");
    setPassword("");
    setShakes((n) => n + 1);
  };

  return (
    <Overlay labelledBy="lock-title" className="z-[1000] items-center bg-primary/95 backdrop-blur-xl">
      <GlowBackdrop colors={["bg-accent-primary/20", "bg-accent-primary/10"]} />
      {/* A new key restarts the shake on every refusal. */}
      <div key={shakes} className={cx("relative w-full max-w-md px-4", shakes > 0 && "animate-shake")}>
        <Card variant="elevated" className="p-8">
          <div className="flex flex-col items-center text-center">
            <div className="flex h-16 w-16 items-center justify-center rounded-full bg-accent-primary/20 text-3xl">🔒</div>
            <h2 id="lock-title" className="mt-4 font-display text-2xl font-bold text-primary">
              Session Locked
            </h2>
            <p className="mt-2 text-secondary">
              Welcome back, <span className="text-accent-primary">{userId}</span>
            </p>
          </div>
          <form onSubmit={submit} className="mt-6 flex flex-col gap-4">
            <MasterPasswordInput label="Enter your password to unlock" value={password} onChange={setPassword} />
            <p role="alert" className="min-h-5 text-sm text-accent-danger">
              {message}
            </p>
            <Button type="submit" loading={checking} className="w-full">
              🔓 Unlock
            </Button>
          </form>
          <div className="mt-6 border-t border-glass-border pt-4 text-center text-sm text-tertiary">
            <button type="button" onClick={logout} className="cursor-pointer hover:text-accent-primary">
              Not {userId}? Sign out
            </button>
          </div>
        </Card>
      </div>
    </Overlay>
  );
}
