import { inTurn } from "../../shared/inTurn";
import { voiceApi } from "../api";

// A close sent while an open still runs could find no window and leave the new one up for good:
// the page sends them one at a time, in the order it decided them.
const windowOps = inTurn();

export const openVisualizerWindow = (monitorIndex: number) => windowOps(() => voiceApi.now.openVisualizerWindow(monitorIndex));
export const closeVisualizerWindow = () => windowOps(() => voiceApi.now.closeVisualizerWindow());
