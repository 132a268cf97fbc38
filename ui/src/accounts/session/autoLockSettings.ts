// The auto-lock choice outlives the application, so it sits in local storage, apart from
// the session itself.

export const AUTOLOCK_STORAGE_KEY = "wisps-autolock-settings";

export interface AutoLockSettings {
  autoLockEnabled: boolean;
  /** Minutes without input before the session locks. */
  autoLockTimeout: number;
}

export const AUTOLOCK_DEFAULTS: AutoLockSettings = { autoLockEnabled: false, autoLockTimeout: 15 };

export function isValidTimeout(minutes: unknown): minutes is number {
  return typeof minutes === "number" && Number.isFinite(minutes) && minutes > 0;
}

/** Reads the stored settings; a missing or ill-typed field takes its default. */
export function loadAutoLockSettings(storage: () => Storage = () => window.localStorage): AutoLockSettings {
  try {
    const text = storage().getItem(AUTOLOCK_STORAGE_KEY);
    if (text === null) return { ...AUTOLOCK_DEFAULTS };
    const saved: unknown = JSON.parse(text);
    if (typeof saved !== "object" || saved === null || Array.isArray(saved)) {
      throw new Error(`not an object: ${text.slice(0, 80)}`);
    }
    const { autoLockEnabled, autoLockTimeout } = saved as Record<string, unknown>;
    return {
      autoLockEnabled: typeof autoLockEnabled === "boolean" ? autoLockEnabled : AUTOLOCK_DEFAULTS.autoLockEnabled,
      autoLockTimeout: isValidTimeout(autoLockTimeout) ? autoLockTimeout : AUTOLOCK_DEFAULTS.autoLockTimeout,
    };
  } catch (err) {
    console.error("Failed to load auto-lock settings:", err);
    return { ...AUTOLOCK_DEFAULTS };
  }
}

export function saveAutoLockSettings(settings: AutoLockSettings, storage: () => Storage = () => window.localStorage) {
  try {
    storage().setItem(AUTOLOCK_STORAGE_KEY, JSON.stringify(settings));
  } catch (err) {
    console.error("Failed to save auto-lock settings:", err);
  }
}
