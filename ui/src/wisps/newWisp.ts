import type { NewWispArgs } from "../shell/commands";

/** The choices the wizard may leave out: each is then off or none. */
type Optional = "encryptGenesis" | "avatarFile" | "generateAvatar" | "avatarStyle";

/** What the create-wisp wizard hands over. */
export type NewWispValues = Omit<NewWispArgs, Optional> & Partial<Pick<NewWispArgs, Optional>>;

/** The new wisp as the creating commands take it. The owner key was checked trimmed, so it is sent trimmed. */
export function newWispArgs(values: NewWispValues): NewWispArgs {
  return {
    name: values.name,
    genesisPrompt: values.genesisPrompt,
    aiProvider: values.aiProvider,
    aiModel: values.aiModel,
    voiceModel: values.voiceModel || "",
    ownerPubkey: values.ownerPubkey.trim(),
    encryptGenesis: values.encryptGenesis || false,
    favoriteColor: values.favoriteColor,
    avatarFile: values.avatarFile ?? null,
    generateAvatar: values.generateAvatar || false,
    avatarStyle: values.avatarStyle || null,
  };
}
