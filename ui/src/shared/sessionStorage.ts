import type { PersistStorage, StorageValue } from "zustand/middleware";

/**
 * The session mirror in the page's session storage. Storage that cannot be read, written or
 * parsed is logged and otherwise ignored: the store keeps working from memory.
 */
export function pageSessionStorage<S>(storage: () => Storage = () => window.sessionStorage): PersistStorage<S> {
  return {
    getItem(name) {
      try {
        const text = storage().getItem(name);
        return text === null ? null : (JSON.parse(text) as StorageValue<S>);
      } catch (err) {
        console.error("Failed to read the saved session:", err);
        return null;
      }
    },
    setItem(name, value) {
      try {
        storage().setItem(name, JSON.stringify(value));
      } catch (err) {
        console.error("Failed to save the session:", err);
      }
    },
    removeItem(name) {
      try {
        storage().removeItem(name);
      } catch (err) {
        console.error("Failed to clear the saved session:", err);
      }
    },
  };
}
