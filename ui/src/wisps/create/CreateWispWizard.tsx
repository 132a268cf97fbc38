import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { Button } from "../../shared/Button";
import { Modal } from "../../shared/Modal";
import { Input } from "../../shared/Input";
import { convertFileSrc } from "../../shell/os/fs";
import { session } from "../../shell/ports";
import { ConnectWalletControl } from "../../services/walletLink/ConnectWalletControl";
import { useExternalWallet } from "../../services/walletLink/ExternalWalletProvider";
import { modelCatalog, voiceLibrary } from "../../shell/wispServices";
import { CropDialog } from "../avatar/CropDialog";
import { useAvatarCrop } from "../avatar/useAvatarCrop";
import { INITIAL_FORM, shortWalletAddress, stepErrors, type FieldErrors } from "./form";
import { finalizeMint, mintErrorText, mintWisp, type BroadcastMint, type MintForm } from "./mint";
import { VoicePicker } from "./VoicePicker";
import { LocalModelNote } from "./LocalModelNote";
import { LocalVoiceNote } from "./LocalVoiceNote";
import { builtInDefault, builtInModels, COMPRESSED_KEY, WIZARD_PROVIDERS, wizardVoiceDefault, wizardVoiceProviders } from "./wizardChoices";
import { errorMessage } from "../../shared/errorText";
import { voiceDisplayName } from "../../shared/voiceDisplayName";
import { cardVoiceLabel } from "../choices/voiceTables";
import { wispsApi } from "../api";

export interface CreateWispWizardProps {
  isOpen: boolean;
  onClose: () => void;
  /** Loads the roster again; called once a mint has succeeded, when the wizard closes. */
  onWispsChange: () => void | Promise<void>;
}

const STEP_TITLES = ["Identity", "AI & Voice", "Owner Key", "Appearance", "Confirm & Create"];

function Select({ label, value, options, onChange }: { label: string; value: string; options: { value: string; label: string }[]; onChange: (v: string) => void }) {
  return (
    <label className="flex flex-col gap-1 text-sm text-secondary">
      {label}
      <select value={value} onChange={(e) => onChange(e.target.value)} className="glass-input px-3 py-2 text-primary">
        {options.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
    </label>
  );
}

const FieldError = ({ text }: { text?: string }) =>
  text ? (
    <p role="alert" className="text-xs text-accent-danger">
      {text}
    </p>
  ) : null;

/** The dialog that creates a wisp in five steps and mints its NFT identity with the owner's wallet. */
export function CreateWispWizard({ isOpen, onClose, onWispsChange }: CreateWispWizardProps) {
  const userId = session.use((s) => s.userId);
  const password = session.use((s) => s.password);
  const catalogue = modelCatalog.use((c) => c);
  const library = voiceLibrary.use((v) => v.voiceLibrary);
  const link = useExternalWallet();
  const first = link.sessions[0] ?? null;
  const connected = first !== null;

  const [form, setForm] = useState<MintForm>(INITIAL_FORM);
  const [step, setStep] = useState(1);
  const [errors, setErrors] = useState<FieldErrors>({});
  const [voiceProvider, setVoiceProvider] = useState("kokoro");
  const [differentKey, setDifferentKey] = useState(false);
  const [pinata, setPinata] = useState<boolean | null>(null);
  const [checkingPinata, setCheckingPinata] = useState(false);
  const [minting, setMinting] = useState(false);
  const [progress, setProgress] = useState("");
  const [mintError, setMintError] = useState<string | null>(null);
  const [success, setSuccess] = useState(false);
  const [broadcast, setBroadcast] = useState<BroadcastMint | null>(null);
  const set = (changes: Partial<MintForm>) => setForm((f) => ({ ...f, ...changes }));
  const avatar = useAvatarCrop(
    async (path) => {
      set({ avatarFile: path, generateAvatar: false });
      return null;
    },
    (err) => {
      console.error("Failed to crop avatar:", err);
      return `The picture could not be cropped: ${errorMessage(err)}`;
    },
  );

  const catalogueReady = catalogue.isLoaded && catalogue.providers.length > 0;
  const providers = catalogueReady ? catalogue.providers : WIZARD_PROVIDERS;
  const modelsOf = (p: string) => {
    const loaded = catalogue.isLoaded ? catalogue.getModelsForProvider(p) : [];
    return loaded.length > 0 ? loaded : builtInModels(p);
  };
  const defaultOf = (p: string) => (catalogue.isLoaded && catalogue.getDefaultModel(p)) || builtInDefault(p);

  useEffect(() => {
    if (isOpen && !catalogue.isLoaded) void catalogue.fetchModels();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isOpen]);

  useEffect(() => {
    if (!isOpen || !userId || password === null) return;
    let live = true;
    setCheckingPinata(true);
    wispsApi.now
      .configuredApiKeys()
      .then((a) => live && setPinata(Array.isArray(a?.providers) && a.providers.includes("pinata_jwt")))
      .catch((err) => {
        console.error("Failed to check Pinata configuration:", err);
        if (live) setPinata(false);
      })
      .finally(() => live && setCheckingPinata(false));
    return () => {
      live = false;
    };
  }, [isOpen, userId, password]);

  // A loaded catalogue's default for the provider replaces the model, when it has one.
  useEffect(() => {
    const d = catalogue.isLoaded ? catalogue.getDefaultModel(form.aiProvider) : "";
    if (d) set({ aiModel: d });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [form.aiProvider, catalogue.isLoaded]);

  // The voice provider's default is applied at set-up and again whenever the library changes.
  const voiceProviderRef = useRef(voiceProvider);
  voiceProviderRef.current = voiceProvider;
  useEffect(() => {
    const d = wizardVoiceDefault(voiceProviderRef.current, library);
    if (d) set({ voiceModel: d });
  }, [library]);

  // The wallet's key fills the field unless the user chose another.
  const walletKey = first?.publicKey ?? "";
  useEffect(() => {
    if (walletKey && !form.ownerPubkey && !differentKey) set({ ownerPubkey: walletKey });
  }, [walletKey, form.ownerPubkey, differentKey]);

  if (!isOpen) return null;

  const close = () => {
    if (success) {
      console.log("[Minting] Closing after successful minting - refreshing wisp list");
      void onWispsChange();
    }
    // A mint that was paid for but not finalised stays, so reopening finishes it instead of paying again.
    if (!broadcast || success) {
      setForm(INITIAL_FORM);
      setVoiceProvider("kokoro");
      setStep(1);
      setSuccess(false);
      setErrors({});
      setMintError(null);
      setDifferentKey(false);
      setBroadcast(null);
    }
    avatar.clearProblem();
    onClose();
  };

  // One press of "Next" moves one step. The second and third clicks of a double or triple click
  // (detail above 1) and a held Enter's repeats land on the "Next" of the step just reached, and
  // skipped it unchecked: a wisp got a model the user never saw on step 2. A press also moves only
  // from the step it was made on, should two arrive before the page has drawn the new one. The
  // mint button takes the place of "Next" on the last step, so it too ignores the extra clicks.
  const next = (from: number, e: { detail: number }) => {
    if (e.detail > 1) return;
    const found = stepErrors(from, form, { connected }, pinata);
    setErrors(found);
    if (Object.keys(found).length === 0) setStep((s) => (s === from ? Math.min(from + 1, 5) : s));
  };
  const ignoreHeldEnter = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.repeat && (e.key === "Enter" || e.key === " ")) e.preventDefault();
  };
  const back = () => setStep((s) => Math.max(s - 1, 1));
  // A problem "Next" found stays on screen only while it lasts: connecting the wallet or adding
  // the picture takes its message away at once.
  const current = stepErrors(step, form, { connected }, pinata);
  const shown: FieldErrors = Object.fromEntries(
    (Object.keys(errors) as (keyof FieldErrors)[]).flatMap((k) => (current[k] ? [[k, current[k]]] : [])),
  );

  const chooseProvider = (p: string) => set({ aiProvider: p, aiModel: defaultOf(p) });
  const chooseVoiceProvider = (p: string) => {
    setVoiceProvider(p);
    const d = wizardVoiceDefault(p, library);
    if (d) set({ voiceModel: d });
  };

  const mint = async () => {
    if (!first || !first.address) {
      setMintError("Please connect your wallet first");
      return;
    }
    if (!userId || password === null) return;
    setMinting(true);
    setMintError(null);
    const ctx = {
      userId,
      password,
      address: first.address,
      setProgress,
      onBroadcast: setBroadcast,
      sign: (tx: string) => {
        const own = link.getSessionForWisp(form.ownerPubkey.trim());
        return link.signTransactionWith((own ?? first).topic, tx);
      },
    };
    try {
      if (broadcast) await finalizeMint(broadcast, ctx);
      else await mintWisp(form, ctx);
      setProgress("");
      setSuccess(true);
    } catch (err) {
      console.error("Failed to create wisp:", err);
      setMintError(mintErrorText(err));
      setProgress("");
    } finally {
      setMinting(false);
    }
  };

  const keyInUse = Boolean(walletKey) && !differentKey;
  const badge = link.recoveringPubkey ? "(verifying with wallet...)" : first?.publicKeySource === "recovered" ? "(verified from wallet)" : "(provided by wallet)";
  const keyValid = COMPRESSED_KEY.test(form.ownerPubkey.trim());

  const steps: Record<number, () => ReactNode> = {
    1: () => (
      <div className="flex flex-col gap-4">
        <Input label="Wisp Name *" value={form.name} onChange={(v) => set({ name: v })} error={shown.name} autoFocus />
        <label className="flex flex-col gap-1 text-sm text-secondary">
          Genesis Prompt *
          <textarea
            value={form.genesisPrompt}
            onChange={(e) => set({ genesisPrompt: e.target.value })}
            rows={5}
            placeholder="Who is this wisp? Its personality, purpose and way of speaking."
            className="glass-input p-3 text-primary"
          />
        </label>
        <FieldError text={shown.genesisPrompt} />
      </div>
    ),
    2: () => (
      <div className="flex flex-col gap-4">
        <Select label="AI Provider" value={form.aiProvider} options={providers} onChange={chooseProvider} />
        <Select label="AI Model" value={form.aiModel} options={modelsOf(form.aiProvider)} onChange={(v) => set({ aiModel: v })} />
        <LocalModelNote provider={form.aiProvider} model={form.aiModel} />
        <Select label="Voice Provider" value={voiceProvider} options={wizardVoiceProviders(library)} onChange={chooseVoiceProvider} />
        <VoicePicker provider={voiceProvider} value={form.voiceModel} library={library} onChange={(v) => set({ voiceModel: v })} />
        <LocalVoiceNote provider={voiceProvider} />
      </div>
    ),
    3: () => (
      <div className="flex flex-col gap-4">
        <div className="flex flex-col gap-2 rounded-lg border border-glass-border p-4">
          <p className="font-semibold text-primary">Connect Wallet *</p>
          <p className="text-xs text-secondary">Your wallet signs the mint transaction. Your public key is detected automatically.</p>
          <p className="text-xs text-tertiary">Supported: Cashonize, Paytaca, Zapit, Electron Cash</p>
          <ConnectWalletControl />
          {first?.address && (
            <p className="text-xs text-accent-primary" title={first.address}>
              Connected: {shortWalletAddress(first.address)}
            </p>
          )}
        </div>
        <div className="flex flex-col gap-1">
          <label className="flex flex-col gap-1 text-sm text-secondary">
            <span>
              Your BCH Public Key * {keyInUse || link.recoveringPubkey ? <span className="text-xs text-accent-primary">{badge}</span> : null}
            </span>
            <input
              value={form.ownerPubkey}
              readOnly={keyInUse}
              onChange={(e) => set({ ownerPubkey: e.target.value })}
              placeholder={connected ? "Detecting from wallet..." : "Connect your wallet above"}
              className="glass-input px-3 py-2 font-mono text-xs break-all text-primary"
            />
          </label>
          {keyInUse && (
            <Button
              size="sm"
              variant="ghost"
              onClick={() => {
                setDifferentKey(true);
                set({ ownerPubkey: "" });
              }}
            >
              Use a different key
            </Button>
          )}
          {connected && !walletKey && !link.recoveringPubkey && (
            <p className="text-xs text-tertiary">
              Automatic key detection was not supported by your wallet. Enter your compressed public key manually (66 hex characters starting with 02 or 03).
            </p>
          )}
          {!connected && <p className="text-xs text-tertiary">Connect your wallet above to auto-detect your public key.</p>}
          <FieldError text={shown.ownerPubkey} />
          {keyValid && (
            <div className="rounded-lg border border-accent-primary/30 bg-accent-primary/5 p-3 text-xs text-secondary">
              <p className="font-semibold">This public key will:</p>
              <ul className="ml-4 list-disc">
                <li>Receive the wisp's NFT</li>
                <li>Control the wisp's wallet</li>
                <li>Co-sign any spending the wisp proposes</li>
              </ul>
            </div>
          )}
        </div>
        <label className="flex items-center gap-2 text-sm text-secondary">
          <input type="checkbox" checked={form.encryptGenesis} onChange={(e) => set({ encryptGenesis: e.target.checked })} />
          Encrypt Genesis Block
        </label>
      </div>
    ),
    4: () => (
      <div className="flex flex-col gap-4">
        <label className="flex items-center gap-3 text-sm text-secondary">
          Favorite Color
          <input type="color" aria-label="Favorite color" value={form.favoriteColor} onChange={(e) => set({ favoriteColor: e.target.value })} />
          <span className="font-mono text-xs">{form.favoriteColor}</span>
        </label>
        <div className="flex flex-col gap-2">
          <Button variant="secondary" onClick={() => void avatar.choose()}>
            {form.avatarFile ? "Avatar Selected" : "Upload Avatar Image"}
          </Button>
          {form.avatarFile && (
            <div className="flex items-center gap-3">
              <img src={convertFileSrc(form.avatarFile)} alt="Avatar" className="h-16 w-16 rounded-full object-cover" />
              <span className="min-w-0 flex-1 truncate text-xs text-tertiary" title={form.avatarFile}>
                {form.avatarFile}
              </span>
              <Button size="sm" variant="ghost" onClick={() => set({ avatarFile: null })}>
                Remove uploaded file
              </Button>
            </div>
          )}
          {avatar.problem && (
            <p role="alert" className="text-sm text-accent-danger">
              {avatar.problem}
            </p>
          )}
          <FieldError text={shown.avatar} />
        </div>
        {checkingPinata ? (
          <p className="text-xs text-tertiary">Checking IPFS configuration...</p>
        ) : pinata === false ? (
          <div className="rounded-lg border border-accent-warning/30 bg-accent-warning/10 p-3 text-xs text-accent-warning">
            <p className="font-semibold">Pinata IPFS API Key Required</p>
            <p>Avatar images must be uploaded to IPFS. Please configure your Pinata API key in the Settings tab before creating a Wisp.</p>
          </div>
        ) : pinata === true ? (
          <p className="text-xs text-accent-primary">Pinata IPFS configured - avatar will be uploaded to IPFS</p>
        ) : null}
      </div>
    ),
    5: () => (
      <div className="flex flex-col gap-3 text-sm">
        <dl className="grid grid-cols-[auto_minmax(0,1fr)] gap-x-4 gap-y-2 rounded-lg border border-glass-border p-4">
          <dt className="text-tertiary">Name:</dt>
          <dd className="break-words text-primary">{form.name}</dd>
          <dt className="text-tertiary">AI Model:</dt>
          <dd className="text-primary">
            {form.aiProvider} - {form.aiModel}
          </dd>
          <dt className="text-tertiary">Voice Model:</dt>
          <dd className="text-primary">{cardVoiceLabel(form.voiceModel, library)}</dd>
          <dt className="text-tertiary">Owner Public Key:</dt>
          <dd className="text-primary">
            <span className="block font-mono text-xs break-all">{form.ownerPubkey.trim()}</span>
            <span className="text-xs text-tertiary">NFT address will be derived automatically</span>
          </dd>
          <dt className="text-tertiary">Encrypt Genesis:</dt>
          <dd className="text-primary">{form.encryptGenesis ? "Yes" : "No"}</dd>
          <dt className="text-tertiary">Genesis:</dt>
          <dd className="max-h-24 overflow-y-auto break-words whitespace-pre-wrap text-primary">{form.genesisPrompt}</dd>
          <dt className="text-tertiary">Avatar:</dt>
          <dd className="text-primary">{form.avatarFile ? "Uploaded" : form.generateAvatar ? `Generate (${form.avatarStyle})` : "None"}</dd>
        </dl>
        {mintError && (
          <pre role="alert" className="max-h-48 overflow-auto rounded-lg border border-accent-danger/30 bg-accent-danger/10 p-3 text-xs whitespace-pre-wrap text-accent-danger select-text">
            {mintError}
          </pre>
        )}
      </div>
    ),
  };

  const successView = (
    <div className="flex flex-col items-center gap-4 text-center">
      <h2 className="font-display text-3xl font-bold text-accent-primary">Wisp Minted!</h2>
      <p className="break-words text-secondary">Welcome to the world, {form.name}!</p>
      <div className="flex w-full max-w-sm flex-col items-center gap-2 rounded-xl border-2 p-5" style={{ borderColor: form.favoriteColor }}>
        {form.avatarFile ? (
          <img src={convertFileSrc(form.avatarFile)} alt="Avatar" className="h-20 w-20 rounded-full object-cover" />
        ) : (
          <span className="text-5xl">{form.generateAvatar ? "✨" : "🤖"}</span>
        )}
        <p className="w-full truncate font-bold text-primary">{form.name}</p>
        <p className="text-xs text-secondary">
          AI: {form.aiProvider} / {form.aiModel}
        </p>
        <p className="text-xs text-secondary">Voice: {voiceDisplayName(form.voiceModel, library) || "None"}</p>
        <span className="rounded-full bg-accent-primary/15 px-3 py-1 text-xs text-accent-primary">NFT Minted on Bitcoin Cash</span>
      </div>
      <p className="text-sm text-secondary">Your new Wisp is ready to chat! Their identity is now permanently recorded on the blockchain.</p>
      <Button onClick={close}>Done</Button>
    </div>
  );

  return (
    <>
      <Modal
        label="Create a wisp"
        title={success ? undefined : "Create New Wisp"}
        aside={
          success ? undefined : (
            <span className="self-center text-sm text-tertiary">
              Step {step} of 5: {STEP_TITLES[step - 1]}
            </span>
          )
        }
        overlayClassName="z-50 bg-black/70"
        width="2xl"
        className="gap-5"
      >
        {success ? (
          successView
        ) : (
          <>
            {steps[step]()}
            <div className="flex justify-between gap-3" onKeyDown={ignoreHeldEnter}>
              <Button variant="ghost" onClick={close} disabled={minting}>
                Cancel
              </Button>
              <div className="flex gap-3">
                {step > 1 && (
                  <Button variant="secondary" onClick={back} disabled={minting}>
                    Back
                  </Button>
                )}
                {step < 5 ? (
                  <Button onClick={(e) => next(step, e)}>Next</Button>
                ) : (
                  <Button onClick={(e) => { if (e.detail <= 1) void mint(); }} disabled={!connected || minting} title={connected ? undefined : "Connect your wallet first"}>
                    {minting ? progress || "Minting..." : broadcast ? "Finish Minting" : "Create & Mint Wisp"}
                  </Button>
                )}
              </div>
            </div>
          </>
        )}
      </Modal>
      {avatar.dialog && (
        <CropDialog
          {...avatar.dialog}
          shape="round"
          zoomStep={0.1}
          confirmLabel="Apply Crop"
          busyLabel="Cropping..."
        />
      )}
    </>
  );
}
