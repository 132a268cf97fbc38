import { useEffect } from "react";
import { useSessionStore } from "./sessionStore";

const ACTIVITY_EVENTS = ["mousedown", "mousemove", "keydown", "scroll", "touchstart", "click", "wheel"] as const;

/** Activity this soon after the last restart is ignored, so a moving mouse costs little. */
const RESTART_THROTTLE_MS = 1000;

/**
 * Locks the session after `autoLockTimeout` minutes without input. Armed only while a user is
 * signed in, the session is unlocked and auto-lock is on; a change of the timeout re-arms it.
 */
export function useInactivityLock() {
  const armed = useSessionStore((s) => s.isAuthenticated && !s.isLocked && s.autoLockEnabled);
  const minutes = useSessionStore((s) => s.autoLockTimeout);
  const lock = useSessionStore((s) => s.lock);

  useEffect(() => {
    if (!armed) return;
    const timeoutMs = minutes * 60 * 1000;
    let lastRestart = Date.now();
    let timer = setTimeout(lock, timeoutMs);

    const onActivity = () => {
      const now = Date.now();
      if (now - lastRestart < RESTART_THROTTLE_MS) return;
      lastRestart = now;
      clearTimeout(timer);
      timer = setTimeout(lock, timeoutMs);
    };

    for (const name of ACTIVITY_EVENTS) window.addEventListener(name, onActivity, { passive: true });
    return () => {
      clearTimeout(timer);
      for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, onActivity);
    };
  }, [armed, minutes, lock]);
}
