// Where a restore takes its backup from when it is not a local file: a backup listed through a
// Pinata account, one named by its CID, or the wisps the user's wallet holds. The sign-in screen
// and the Dashboard restore alike; each brings its own words, passwords and final action.
import { useState, type ReactNode } from "react";
import { Button } from "../../shared/Button";
import { errorText } from "../../shared/errorText";
import { Input } from "../../shared/Input";
import { invoke } from "../../shell/native";
import type { WalletProofValue } from "../walletLink/WalletProof";
import { blocks, readBackups, readScan, type ImportProgress, type PinataBackup, type ScannedWisp } from "./restoreData";

export type IpfsMode = "jwt" | "cid" | "scan";

/** Listing backups needs no account of this device: the listing runs under this name. */
export const RESTORE_USER = "_restore";

export interface IpfsSourceTexts {
  modes: Record<IpfsMode, string>;
  tokenLabel: string;
  list: string;
  listing: string;
  /** Names the list of backups found, when the screen names it. */
  backupsLegend?: string;
  backupDetails: (b: PinataBackup) => string;
  cidPlaceholder: string;
  connectFirst: string;
  /** The message for a failed scan, from the backend's or the call's error text (maybe empty). */
  scanFailed: (detail: string) => string;
  /** Added to "Found N Wisp(s)" when every one is already here. */
  allImported?: string;
}

/** The state of the source choice and the calls behind it; `scanUser` is who the scan runs for. */
export function useIpfsSource(scanUser: string) {
  const [mode, setMode] = useState<IpfsMode>("jwt");
  const [token, setToken] = useState("");
  const [listing, setListing] = useState(false);
  const [backups, setBackups] = useState<PinataBackup[]>([]);
  const [chosen, setChosen] = useState<string | null>(null);
  const [cid, setCid] = useState("");
  const [scanned, setScanned] = useState<ScannedWisp[] | null>(null);
  const [scanning, setScanning] = useState(false);
  const [progress, setProgress] = useState<ImportProgress | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const fresh = (scanned ?? []).filter((w) => !w.alreadyImported);

  const switchMode = (m: IpfsMode) => {
    setMode(m);
    setMessage(null);
    if (m === "scan") {
      setScanned(null);
      setProgress(null);
    }
  };

  const list = async () => {
    setListing(true);
    setMessage(null);
    setBackups([]);
    setChosen(null);
    try {
      const r = await invoke("list_account_backups_pinata", { userId: RESTORE_USER, pinataJwt: token.trim() });
      if (r?.success === true && Array.isArray(r.backups)) {
        const found = readBackups(r.backups);
        if (found.length === 0) setMessage("No Wisps backups found in this Pinata account.");
        setBackups(found);
        setChosen(found[0]?.cid ?? null);
      } else setMessage(String(r?.error ?? "") || "Failed to list backups");
    } catch (err) {
      setMessage(errorText(err));
    } finally {
      setListing(false);
    }
  };

  const scan = async (address: string, failed: (detail: string) => string) => {
    setScanning(true);
    setScanned(null);
    setMessage(null);
    try {
      const r = await invoke("scan_wallet", { userId: scanUser, walletAddress: address });
      if (r?.success === true && Array.isArray(r.wisps)) {
        const found = readScan(r.wisps);
        setScanned(found);
        if (found.length === 0) setMessage("No Wisps found for this wallet address.");
      } else setMessage(failed(String(r?.error ?? "")));
    } catch (err) {
      setMessage(failed(errorText(err)));
    } finally {
      setScanning(false);
    }
  };

  /** Imports the scanned wisps that are not here yet into `account`, showing progress; how many came. */
  const importFresh = async (account: string, password: string) => {
    let count = 0;
    for (const [i, w] of fresh.entries()) {
      setProgress({ current: i + 1, total: fresh.length, step: "downloading", name: w.wispName });
      try {
        const r = await invoke("import_from_wallet", { userId: account, walletWif: "", categoryId: w.categoryId, password });
        if (r?.success === true) count++;
        else console.log(`Failed to import ${w.wispName}:`, r?.error);
      } catch (err) {
        console.log(`Failed to import ${w.wispName}:`, err);
      }
    }
    return count;
  };

  /** The CID of the chosen backup (listed or typed), or null. */
  const cidToRestore = mode === "cid" ? cid.trim() || null : mode === "jwt" ? chosen : null;

  return {
    mode,
    switchMode,
    token,
    setToken,
    listing,
    backups,
    chosen,
    setChosen,
    cid,
    setCid,
    scanned,
    scanning,
    fresh,
    progress,
    setProgress,
    message,
    list,
    scan,
    importFresh,
    cidToRestore,
  };
}

export type IpfsSource = ReturnType<typeof useIpfsSource>;

interface IpfsSourcePickerProps {
  source: IpfsSource;
  texts: IpfsSourceTexts;
  proof: WalletProofValue | null;
  running: boolean;
  /** Shown under the scanned wisps (the sign-in screen asks there for the account to import into). */
  afterScan?: ReactNode;
}

/** The three ways to find a backup and what each needs; the dialog around it holds the rest. */
export function IpfsSourcePicker({ source: s, texts, proof, running, afterScan }: IpfsSourcePickerProps) {
  const address = proof?.signature ? proof.address : "";
  return (
    <>
      <div className="flex gap-2">
        {(["jwt", "cid", "scan"] as const).map((m) => (
          <Button key={m} size="sm" variant={s.mode === m ? "primary" : "secondary"} onClick={() => s.switchMode(m)}>
            {texts.modes[m]}
          </Button>
        ))}
      </div>
      {s.mode === "jwt" && (
        <>
          <div className="flex items-end gap-2">
            <Input label={texts.tokenLabel} type="password" placeholder="eyJhbGciOiJIUzI1NiIs..." value={s.token} onChange={s.setToken} className="flex-1" />
            <Button size="sm" disabled={!s.token.trim() || s.listing || running} onClick={s.list}>
              {s.listing ? texts.listing : texts.list}
            </Button>
          </div>
          {s.backups.length > 0 && (
            <fieldset aria-label={texts.backupsLegend} className="flex flex-col gap-1">
              {texts.backupsLegend && <legend>{texts.backupsLegend}</legend>}
              {s.backups.map((b) => (
                <label key={b.cid} className="flex items-start gap-2">
                  <input type="radio" name="restore-backup" checked={s.chosen === b.cid} onChange={() => s.setChosen(b.cid)} />
                  <span className="min-w-0 break-all">
                    {b.name}
                    <br />
                    <span className="text-tertiary">{texts.backupDetails(b)}</span>
                  </span>
                </label>
              ))}
            </fieldset>
          )}
        </>
      )}
      {s.mode === "cid" && <Input label="IPFS CID" placeholder={texts.cidPlaceholder} value={s.cid} onChange={s.setCid} />}
      {s.mode === "scan" &&
        (!address ? (
          <p className="text-tertiary">{texts.connectFirst}</p>
        ) : s.scanning ? (
          <p>Scanning wallet for Wisps...</p>
        ) : s.scanned === null || s.scanned.length === 0 ? (
          <Button size="sm" onClick={() => void s.scan(address, texts.scanFailed)}>
            🔍 Scan Wallet for Wisps
          </Button>
        ) : (
          <div>
            <p>
              Found {s.scanned.length} Wisp(s){s.fresh.length === 0 && texts.allImported ? texts.allImported : ""}
            </p>
            <ul className="mt-1">
              {s.scanned.map((w) => (
                <li key={w.categoryId} className={w.alreadyImported ? "opacity-50" : ""}>
                  {w.wispName} {w.alreadyImported && "(already imported)"} <span className="text-tertiary">{blocks(w.chainLength)}</span>
                </li>
              ))}
            </ul>
            {afterScan}
          </div>
        ))}
    </>
  );
}
