import type { ReactNode } from "react";
import { errorText } from "../shared/errorText";
import { settingsApi } from "./api";
import type { ShowToast } from "./toast";

/** A link the system browser opens: a new context, without opener or referrer. */
export function ExternalLink({ url, toast, children }: { url: string; toast: ShowToast; children: ReactNode }) {
  return (
    <a
      href={url}
      target="_blank"
      rel="noopener noreferrer"
      className="text-accent-primary hover:underline"
      onClick={(e) => {
        e.preventDefault();
        settingsApi.now.openExternalUrl(url).catch((err) => toast(errorText(err), "error"));
      }}
    >
      {children}
    </a>
  );
}
