// The four in-place editors of the card's front: main model, voice, colour and evaluation model.
// Each shows its value with "✎"; open, it shows its inputs with "✓" and "✕". A failed save keeps
// the editor open and says why.
import { useEffect, useState, type ReactNode } from "react";
import { Dropdown } from "../../shared/Dropdown";
import { modelCatalog, voiceLibrary } from "../../shell/wispServices";
import { cardModelLabel, detectProvider, FALLBACK_CATALOGUE, fallbackProvider, type Choice } from "../choices/modelTables";
import { cardVoiceLabel, cardVoices, voiceProviderOf, voiceProviders } from "../choices/voiceTables";
import { errorMessage } from "../../shared/errorText";


/** Providers, models and defaults: the catalogue's once loaded, else the card's fallback tables. */
export function useModelChoices() {
  const c = modelCatalog.use((s) => s);
  const loaded = c.isLoaded;
  const providers: Choice[] =
    loaded && c.providers.length > 0 ? c.providers : FALLBACK_CATALOGUE.map((p) => ({ value: p.key, label: p.name }));
  const models = (provider: string): Choice[] => (loaded ? c.getModelsForProvider(provider) : (fallbackProvider(provider)?.models ?? []));
  const defaultOf = (provider: string) => (loaded ? c.getDefaultModel(provider) : (fallbackProvider(provider)?.defaultModel ?? ""));
  return { providers, models, defaultOf };
}

interface RowProps {
  label: string;
  title: string;
  shown: ReactNode;
  open: boolean;
  onOpen: () => void;
  onSave: () => void;
  onCancel: () => void;
  /** The main model's "✎" keeps its click from the card (it does not toggle the selection). */
  stopOpenClick?: boolean;
  children: ReactNode;
}

export function EditorRow({ label, title, shown, open, onOpen, onSave, onCancel, stopOpenClick, children }: RowProps) {
  return (
    <div className="flex flex-col gap-1 text-xs">
      <div className="flex min-w-0 items-center gap-2">
        <span className="shrink-0 text-tertiary">{label}</span>
        {!open && <span className="min-w-0 flex-1 truncate text-primary">{shown}</span>}
        {!open && (
          <button
            type="button"
            title={title}
            aria-label={title}
            onClick={(e) => {
              if (stopOpenClick) e.stopPropagation();
              onOpen();
            }}
            className="shrink-0 cursor-pointer px-1 text-tertiary hover:text-primary"
          >
            ✎
          </button>
        )}
      </div>
      {open && (
        <div className="flex flex-col gap-1">
          {children}
          <div className="flex justify-end gap-1">
            <button type="button" title="Save" aria-label="Save" onClick={onSave} className="cursor-pointer rounded px-2 text-accent-primary hover:bg-tertiary">
              ✓
            </button>
            <button type="button" title="Cancel" aria-label="Cancel" onClick={onCancel} className="cursor-pointer rounded px-2 text-accent-danger hover:bg-tertiary">
              ✕
            </button>
          </div>
        </div>
      )}
    </div>
  );
}

interface ModelEditorProps {
  label: string;
  title: string;
  value: string;
  /** The provider "✕" restores (the main model's stored provider); the detected one otherwise. */
  storedProvider?: string;
  /** The provider list stays unfolded until one is chosen, then the model list until one is chosen. */
  unfoldInTurn: boolean;
  stopOpenClick?: boolean;
  failure: string;
  save: (model: string) => Promise<void>;
}

export function ModelEditor({ label, title, value, storedProvider, unfoldInTurn, stopOpenClick, failure, save }: ModelEditorProps) {
  const { providers, models, defaultOf } = useModelChoices();
  const [open, setOpen] = useState(false);
  const [provider, setProvider] = useState(detectProvider(value));
  const [model, setModel] = useState(value);
  const [providerChosen, setProviderChosen] = useState(false);
  const [modelChosen, setModelChosen] = useState(false);
  useEffect(() => {
    setModel(value);
    setProvider(detectProvider(value));
  }, [value]);

  const start = () => {
    setModel(value);
    setProvider(detectProvider(value));
    setProviderChosen(false);
    setModelChosen(false);
    setOpen(true);
  };
  const chooseProvider = (p: string) => {
    setProvider(p);
    setProviderChosen(true);
    setModelChosen(false);
    const d = defaultOf(p);
    if (d) setModel(d);
  };
  const onSave = async () => {
    try {
      await save(model);
      setOpen(false);
    } catch (err) {
      window.alert(`${failure}${errorMessage(err)}`);
    }
  };
  const onCancel = () => {
    setModel(value);
    setProvider(storedProvider || detectProvider(value));
    setOpen(false);
  };
  return (
    <EditorRow label={label} title={title} shown={cardModelLabel(value)} open={open} onOpen={start} onSave={() => void onSave()} onCancel={onCancel} stopOpenClick={stopOpenClick}>
      <Dropdown value={provider} options={providers} onChange={chooseProvider} expanded={unfoldInTurn ? !providerChosen : false} maxVisible={5} />
      <Dropdown
        value={model}
        options={models(provider)}
        onChange={(m) => {
          setModel(m);
          setModelChosen(true);
        }}
        expanded={unfoldInTurn ? providerChosen && !modelChosen : true}
        maxVisible={6}
        placeholder={model}
      />
    </EditorRow>
  );
}

export function VoiceEditor({ value, save }: { value: string; save: (voice: string) => Promise<void> }) {
  const library = voiceLibrary.use((v) => v.voiceLibrary);
  const [open, setOpen] = useState(false);
  const [provider, setProvider] = useState(voiceProviderOf(value));
  const [voice, setVoice] = useState(value);
  const [providerChosen, setProviderChosen] = useState(false);
  const [voiceChosen, setVoiceChosen] = useState(false);
  useEffect(() => {
    setVoice(value);
    setProvider(voiceProviderOf(value));
  }, [value]);
  const providers = voiceProviders(library);
  const start = () => {
    setVoice(value);
    setProvider(voiceProviderOf(value));
    setProviderChosen(false);
    setVoiceChosen(false);
    setOpen(true);
  };
  const chooseProvider = (p: string) => {
    setProvider(p);
    setProviderChosen(true);
    setVoiceChosen(false);
    const d = providers.find((x) => x.key === p)?.defaultVoice ?? "";
    if (d) setVoice(d);
  };
  const onSave = async () => {
    try {
      await save(voice);
      setOpen(false);
    } catch (err) {
      window.alert(`Failed to update voice: ${errorMessage(err)}`);
    }
  };
  return (
    <EditorRow
      label="Voice:"
      title="Edit voice"
      shown={cardVoiceLabel(value, library)}
      open={open}
      onOpen={start}
      onSave={() => void onSave()}
      onCancel={() => {
        setVoice(value);
        setProvider(voiceProviderOf(value));
        setOpen(false);
      }}
    >
      <Dropdown value={provider} options={providers.map((p) => ({ value: p.key, label: p.name }))} onChange={chooseProvider} expanded={!providerChosen} maxVisible={5} />
      <Dropdown
        value={voice}
        options={cardVoices(provider, library)}
        onChange={(v) => {
          setVoice(v);
          setVoiceChosen(true);
        }}
        expanded={providerChosen && !voiceChosen}
        maxVisible={6}
        placeholder={voice || "None"}
      />
    </EditorRow>
  );
}

export function ColorEditor({ value, save }: { value: string; save: (color: string) => Promise<void> }) {
  const [open, setOpen] = useState(false);
  const [color, setColor] = useState(value);
  const onSave = async () => {
    try {
      await save(color);
      setOpen(false);
    } catch (err) {
      window.alert(`Failed to update color: ${errorMessage(err)}`);
    }
  };
  return (
    <EditorRow
      label="Color:"
      title="Edit color"
      shown={
        <span className="flex items-center gap-2">
          <span aria-hidden="true" className="inline-block h-3 w-3 rounded-sm border border-glass-border" style={{ background: value }} />
          {value}
        </span>
      }
      open={open}
      onOpen={() => {
        setColor(value);
        setOpen(true);
      }}
      onSave={() => void onSave()}
      onCancel={() => {
        setColor(value);
        setOpen(false);
      }}
    >
      <div className="flex items-center gap-2">
        <input type="color" aria-label="Colour picker" value={/^#[0-9a-f]{6}$/i.test(color) ? color : "#00ff88"} onChange={(e) => setColor(e.target.value)} />
        <input aria-label="Colour" value={color} placeholder="#00ff88" onChange={(e) => setColor(e.target.value)} className="glass-input min-w-0 flex-1 px-2 py-1 font-mono" />
      </div>
    </EditorRow>
  );
}
