// The app's commands the page calls, each with the arguments it takes and the answer the page
// reads. `invoke` is typed over this table, so a misspelt name or a wrong argument fails the
// type check. Adding a command is one line in its area's group; the shell's registry
// (shell/app_commands.cpp and commands/*/register.cpp) holds the same names.
//
// An answer the page only passes on or ignores is `unknown`; one it reads defensively keeps
// every field optional, as the backend's answers are not trusted.
import type {
  AnalyzeImageResponse,
  AuthResponse,
  ChatResponse,
  BackendDiagnostics,
  CreateAccountResponse,
  DeleteWispResponse,
  FirstRunResponse,
  RecallLastResponse,
  SpeechResponse,
  Wisp,
  WispBlocksResponse,
} from "../shared/records";

type NoArgs = Record<string, never>;
type Credentials = { userId: string; password: string };
type OfWisp = { userId: string; wispId: string };
type OfWispSigned = OfWisp & { password: string };

type CreateWispArgs = Credentials & {
  name: string;
  genesisPrompt: string;
  aiProvider: string;
  aiModel: string;
  voiceModel: string;
  ownerPubkey: string;
  encryptGenesis: boolean;
  favoriteColor: string;
  avatarFile: string | null;
  generateAvatar: boolean;
  avatarStyle: string | null;
};

/** The settings `update_wisp_config` changes; a setting left out stays as it is. */
export type WispConfigArgs = OfWisp & {
  aiModel?: string;
  voiceModel?: string;
  favoriteColor?: string;
  ttsEnabled?: boolean;
  evaluationModel?: string;
  password?: string;
};

export interface Commands {
  // shell
  force_exit: { args: NoArgs; answer: unknown };
  open_external_url: { args: { url: string }; answer: unknown };
  get_backend_diagnostics: { args: NoArgs; answer: BackendDiagnostics | null };
  get_bundle_dir: { args: NoArgs; answer: string };

  // accounts
  check_first_run: { args: NoArgs; answer: FirstRunResponse };
  authenticate: { args: { username: string; password: string }; answer: AuthResponse | null };
  create_user_account: { args: Credentials; answer: CreateAccountResponse | null };
  delete_user_account: { args: Credentials; answer: unknown };
  migrate_user_data: { args: { oldDataDir: string; userId: string }; answer: unknown };
  list_wisps: { args: Credentials; answer: Wisp[] };
  create_wisp: { args: CreateWispArgs; answer: Wisp };
  update_wisp_config: { args: WispConfigArgs; answer: unknown };
  delete_wisp: { args: OfWispSigned & { sweepAddress: string | null }; answer: DeleteWispResponse | null };

  // conversations
  check_sessions: { args: OfWisp; answer: { has_session?: unknown } | null };
  anchor_session: { args: OfWispSigned; answer: unknown };
  discard_session: { args: OfWispSigned; answer: unknown };
  recall_last_context: { args: OfWispSigned; answer: RecallLastResponse | null };
  send_message: { args: OfWispSigned & { message: string }; answer: ChatResponse | null };
  send_message_streaming: { args: OfWispSigned & { message: string }; answer: ChatResponse | null };
  cancel_stream: { args: OfWispSigned & { spokenChars: number }; answer: unknown };
  analyze_image: { args: OfWispSigned & { imageBase64: string; userMessage: string }; answer: AnalyzeImageResponse | null };
  save_image: { args: OfWisp & { imageUrl: string }; answer: unknown };
  discard_last_block: { args: OfWispSigned; answer: { success?: unknown; error?: unknown } | null };
  start_event_watcher_cmd: { args: OfWispSigned; answer: unknown };
  stop_event_watcher_cmd: { args: OfWisp; answer: unknown };
  get_context_preview: { args: OfWispSigned; answer: unknown };
  get_wisp_blocks: { args: OfWispSigned & { limit?: number; offset?: number }; answer: WispBlocksResponse | null };

  // social
  get_connections: { args: OfWisp; answer: { success?: unknown; connections?: unknown } | null };

  // voice
  start_wsl2_tts_server: { args: { userId: string }; answer: unknown };
  generate_speech: { args: OfWispSigned & { text: string }; answer: SpeechResponse | null };
  play_audio_native: { args: { filePath: string }; answer: { duration?: number; player?: string; playback_id?: number } | null };
  stop_audio_native: { args: NoArgs; answer: unknown };

  // models
  save_api_key: { args: Credentials & { provider: string; apiKey: string }; answer: unknown };
}

export type CommandName = keyof Commands;
export type ArgsOf<C extends CommandName> = Commands[C]["args"];
export type AnswerOf<C extends CommandName> = Commands[C]["answer"];

/** The arguments as `invoke` takes them: optional for a command that takes none. */
export type ArgsParam<C extends CommandName> = NoArgs extends ArgsOf<C> ? [args?: ArgsOf<C>] : [args: ArgsOf<C>];
