// The features that own the session and the roster hand them to the shell's ports, where the
// other features and the exit read them. Imported by every composition root that renders them.
import { useSessionStore } from "../accounts/session/sessionStore";
import { useAudioStore } from "../voice/audioStore";
import { useRosterStore } from "../wisps/rosterStore";
import { audio, loadedRoster, session } from "../shell/ports";

session.provide(useSessionStore);
loadedRoster.provide(useRosterStore);
audio.provide(useAudioStore);
