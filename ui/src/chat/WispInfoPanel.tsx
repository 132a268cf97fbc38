import type { ReactNode } from "react";
import { modelDisplayName } from "../shared/modelDisplayName";
import type { Wisp } from "../shared/records";
import { voiceDisplayName } from "../shared/voiceDisplayName";
import { WispAvatar } from "../shell/wispAvatar";
import { voiceLibrary } from "../shell/wispServices";

const bornText = (seconds: number | null | undefined) =>
  typeof seconds === "number" && Number.isFinite(seconds) && seconds > 0
    ? new Date(seconds * 1000).toLocaleDateString("en-US", { month: "short", day: "numeric", year: "numeric" })
    : "Unknown";

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <span aria-label={label} title={label} className="flex min-w-0 items-center gap-1 truncate">
      {children}
    </span>
  );
}

/**
 * The head of a conversation: who the wisp is. The model shown is the one a tool switched to
 * during this conversation when there is one, else the wisp's own.
 */
export function WispInfoPanel({ wisp, currentModel }: { wisp: Wisp; currentModel: string | null }) {
  const model = currentModel && currentModel !== wisp.ai_model ? currentModel : wisp.ai_model;
  const chain = wisp.home_blockchain;
  const library = voiceLibrary.use((v) => v.voiceLibrary);
  return (
    <div className="flex items-center gap-3 border-b border-glass-border px-4 py-2 text-xs" style={{ color: wisp.favorite_color }} data-testid="wisp-info">
      <WispAvatar wisp={wisp} size={40} square />
      <div className="flex min-w-0 flex-wrap items-center gap-x-4 gap-y-1">
        <Field label="Name">
          <span className="text-sm font-semibold">{wisp.name}</span>
        </Field>
        <Field label="Model">🤖 {modelDisplayName(model)}</Field>
        <Field label="Wisp ID">🆔 {wisp.wisp_id.slice(0, 8)}</Field>
        <Field label="Voice">🎤 {voiceDisplayName(wisp.voice_model, library) || "Not set"}</Field>
        <Field label="Creator">👤 {wisp.creator || "Unknown"}</Field>
        <Field label="Blockchain">
          {chain === "bitcoincash" ? (
            <>
              <img src="/bitcoin_cash_logo.svg" alt="" className="h-3 w-3" /> Bitcoin Cash
            </>
          ) : (
            <>⛓️ {chain || "Unknown"}</>
          )}
        </Field>
        <Field label="Born">🎂 {bornText(wisp.birth_timestamp)}</Field>
      </div>
    </div>
  );
}
