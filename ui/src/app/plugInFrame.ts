// The services the signed-in frame's features use from one another, handed over when the frame's
// code is loaded (after sign-in), so the sign-in screen does not carry them.
// wisps: the services the wisp card and the create wizard use from other features
import { useModelCatalogStore } from "../settings/modelCatalogStore";
import { WispModelSettingsDialog } from "../settings/WispModelSettings";
import { WalletSecurityDialog } from "../wallet/WalletSecurityDialog";
import { useWalletCacheStore } from "../wallet/walletCacheStore";
import { modelCatalog, provideWispDialogs, walletBalances } from "../shell/wispServices";
import { useChainStateStore } from "../chat/ChainStateProvider";
import { chainStateCache } from "../shell/frame/chainState";
import { useChatMessageStore } from "../chat/messageStore";
import { chatUploads } from "../shell/frame/chatUploads";

modelCatalog.provide(useModelCatalogStore);
walletBalances.provide(useWalletCacheStore);
// chat: the chain-state cache that settings changes renew, and the store of files waiting to be sent
chainStateCache.provide(useChainStateStore);
chatUploads.provide(useChatMessageStore);
provideWispDialogs({ OwnerKeyDialog: WalletSecurityDialog, ModelSettingsDialog: WispModelSettingsDialog });

// voice: the wisp card's visualizer face, and the custom voices the card and the wizard offer
import { VisualizerSettingsFace } from "../voice/VisualizerSettingsFace";
import { useVoiceLibraryStore } from "../voice/VoiceLibraryContext";
import { voiceLibrary } from "../shell/wispServices";

provideWispDialogs({ VisualizerFace: VisualizerSettingsFace });
voiceLibrary.provide(useVoiceLibraryStore);
