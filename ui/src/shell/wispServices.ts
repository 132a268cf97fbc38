// Services that the wisp screens (the card, the create wizard) use but other features own: the
// model catalogue, the wallet balances, the voice library, and the owner-key and model-settings
// dialogs. The composition plugs them in (app/plugIn.ts); tests plug in their own.
import type { ComponentType } from "react";
import { create } from "zustand";
import type { Wisp } from "../shared/records";
import { createPort } from "./ports";

export interface ModelCatalogView {
  providers: { value: string; label: string }[];
  isLoaded: boolean;
  getModelsForProvider(provider: string): { value: string; label: string }[];
  getDefaultModel(provider: string): string;
  fetchModels(): Promise<void>;
}
export const modelCatalog = createPort<ModelCatalogView>("The model catalogue");

export interface WalletBalances {
  getWalletData(wispId: string): { balance: number | null } | null;
  setBalance(wispId: string, sats: number): void;
}
export const walletBalances = createPort<WalletBalances>("The wallet store");

export interface VoiceLibraryView {
  voiceLibrary: Record<string, { name: string; voice_type: string }>;
}
// Until the voice feature plugs in its library, there are no custom voices.
const emptyLibrary = create<VoiceLibraryView>()(() => ({ voiceLibrary: {} }));
export const voiceLibrary = createPort<VoiceLibraryView>("The voice library");
voiceLibrary.provide(emptyLibrary);

export interface WalletSecurityView {
  addresses_with_keys: string[];
  whitelists: Record<string, string[]>;
}

export interface OwnerKeyDialogProps {
  isOpen: boolean;
  wisp: Wisp;
  wisps: Wisp[];
  walletSecurity: WalletSecurityView;
  onClose: () => void;
  onSave: () => void;
}

export interface ModelSettingsDialogProps {
  wisp: Wisp | null;
  onClose: () => void;
}

export interface VisualizerFaceProps {
  wisp: Wisp;
  onFlip: () => void;
}

interface Dialogs {
  OwnerKeyDialog: ComponentType<OwnerKeyDialogProps> | null;
  ModelSettingsDialog: ComponentType<ModelSettingsDialogProps> | null;
  VisualizerFace: ComponentType<VisualizerFaceProps> | null;
}

const dialogs: Dialogs = { OwnerKeyDialog: null, ModelSettingsDialog: null, VisualizerFace: null };

/** The composition hands in the dialogs other features own. */
export function provideWispDialogs(given: Partial<Dialogs>) {
  Object.assign(dialogs, given);
}

export const wispDialogs = (): Readonly<Dialogs> => dialogs;
