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
import type { WalletBalances, WalletInfo, WalletTransactionPage } from "../shared/walletRecords";
import type {
  ClearanceProfilesResponse,
  DifficultyPreset,
  RelationshipResponse,
  RelationshipSettings,
  SuccessAnswer,
  TimelineResponse,
  TraitsResponse,
} from "../shared/relationshipRecords";
import type { GenericSuccess, MonitorInfo, VisualizerSettings, VoiceOutcome } from "../shared/voiceRecords";

type NoArgs = Record<string, never>;

export interface AvailableModels {
  providers: { value: string; label: string }[];
  models: Record<string, { value: string; label: string; description: string | null }[]>;
  defaults: Record<string, string>;
}
/** A wisp's model policy as `get_model_preferences` reads it (every field defaulted). */
export interface ModelPreferences {
  success: boolean;
  current_model: string | null;
  genesis_model: string | null;
  model_locked: boolean;
  locked_to: string | null;
  revolver_mode: boolean;
  revolver_mode_pool: string[];
  autonomous_mode: boolean;
  autonomous_mode_pool: string[];
  error: string | null;
}
/** The answer of a policy change: `success` false is a refusal with its `error`. */
export interface PolicyAnswer {
  success?: boolean;
  error?: string | null;
}
export interface BlockPreferences {
  individual_auto_anchor: boolean;
  individual_anchor_threshold: number;
  group_auto_anchor: boolean;
  group_anchor_threshold: number;
  auto_sync_ipfs_on_anchor: boolean;
  auto_sync_ipfs_periodic: boolean;
  auto_sync_ipfs_interval: number;
}
export interface BlockPreferenceArgs {
  individualAutoAnchor: boolean;
  individualAnchorThreshold: number;
  groupAutoAnchor: boolean;
  groupAnchorThreshold: number;
  autoSyncIpfsOnAnchor: boolean;
  autoSyncIpfsPeriodic: boolean;
  autoSyncIpfsInterval: number;
}
type Credentials = { userId: string; password: string };
type OfWisp = { userId: string; wispId: string };
type OfWispSigned = OfWisp & { password: string };

/** A new wisp as `create_wisp` and `prepare_wisp_mint` take it, besides the credentials. */
export type NewWispArgs = {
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
type CreateWispArgs = Credentials & NewWispArgs;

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
  forget_password: { args: NoArgs; answer: unknown };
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
  get_online_wisps: { args: { userId: string }; answer: { success?: unknown; online?: unknown; count?: unknown; error?: unknown } | null };
  authenticate_nft: { args: OfWispSigned; answer: { success?: unknown; authenticated?: unknown; token?: unknown; error?: unknown } | null };
  refresh_auth_token: { args: { token: string }; answer: { success?: unknown; token?: unknown; error?: unknown } | null };
  get_nft_auth_status: { args: { wispId: string }; answer: { success?: unknown; registered?: unknown; error?: unknown } | null };
  get_pending_introductions: { args: OfWispSigned; answer: { success?: unknown; pending?: unknown; error?: unknown } | null };
  generate_introduction: {
    args: OfWispSigned & { toCommitment: string; toName: string; toDescription: string };
    answer: { success?: unknown; message?: unknown; error?: unknown; note?: unknown } | null;
  };
  evaluate_introduction: {
    args: OfWispSigned & { fromName: string; introMessage: string };
    answer: { success?: unknown; recommendation?: unknown; reasoning?: unknown; response_message?: unknown; error?: unknown } | null;
  };
  send_introduction: { args: OfWispSigned & { toCommitment: string; message: string }; answer: { success?: unknown; relay_id?: unknown; error?: unknown } | null };
  accept_introduction: { args: OfWispSigned & { relayId: string }; answer: { success?: unknown; from_name?: unknown; error?: unknown } | null };
  reject_introduction: { args: OfWispSigned & { relayId: string }; answer: { success?: unknown; error?: unknown } | null };
  create_p2p_session: {
    args: OfWispSigned & { localWisps: string; remoteCommitments: string; topic: string };
    answer: { success?: unknown; session_id?: unknown; error?: unknown } | null;
  };
  get_p2p_sessions: { args: OfWispSigned; answer: { success?: unknown; sessions?: unknown; error?: unknown } | null };
  start_p2p_conversation: {
    args: Credentials & { localWisps: string; remoteConnections: string; sessionId: string; initialPrompt: string };
    answer: unknown;
  };
  continue_p2p_conversation: {
    args: Credentials & { conversationId: string; sessionId: string; localWisps: string; remoteConnections: string };
    answer: unknown;
  };
  inject_p2p_block: {
    args: Credentials & {
      conversationId: string;
      sessionId: string;
      blockData: string;
      fromCommitment: string;
      localWisps: string;
      remoteConnections: string;
    };
    answer: unknown;
  };
  send_p2p_user_message: {
    args: Credentials & { conversationId: string; sessionId: string; message: string; localWisps: string; remoteConnections: string };
    answer: unknown;
  };
  process_p2p_message: {
    args: OfWispSigned & { fromName: string; fromCommitment: string; message: string; context: string };
    answer: { success?: unknown; response?: unknown; error?: unknown } | null;
  };
  sign_hub_message: {
    args: OfWispSigned & { purpose: "hub-auth" | "block"; message: string };
    answer: { success?: unknown; signature?: unknown; commitment?: unknown; error?: unknown } | null;
  };

  // voice
  start_wsl2_tts_server: { args: { userId: string }; answer: unknown };
  generate_speech: { args: OfWispSigned & { text: string }; answer: SpeechResponse | null };
  play_audio_native: { args: { filePath: string }; answer: { duration?: number; player?: string; playback_id?: number } | null };
  stop_audio_native: { args: NoArgs; answer: unknown };

  // wallet
  get_wallet_info: { args: OfWispSigned; answer: WalletInfo | null };
  get_wallet_balances: { args: { userId: string; wispIds: string[]; password: string }; answer: WalletBalances | null };
  get_wallet_transactions: { args: OfWispSigned & { limit?: number; offset?: number }; answer: WalletTransactionPage | null };
  reject_wallet_transaction: { args: OfWispSigned & { txId: string }; answer: unknown };
  prepare_owner_withdraw_wc: {
    args: OfWispSigned & { toAddress: string; amount: number; ownerAddress: string };
    answer: { success?: unknown; error?: unknown; wc_transaction?: unknown } | null;
  };
  prepare_approve_tx_wc: {
    args: OfWispSigned & { txId: string; ownerAddress: string };
    answer: { success?: unknown; error?: unknown; wc_transaction?: unknown } | null;
  };
  save_owner_key: { args: Credentials & { nftAddress: string; ownerWif: string }; answer: unknown };
  import_seed_phrase: { args: Credentials & { nftAddress: string; seedPhrase: string }; answer: unknown };
  delete_owner_key: { args: Credentials & { nftAddress: string }; answer: unknown };
  get_wallet_security: { args: Credentials; answer: { success?: unknown; addresses_with_keys?: unknown; whitelists?: unknown } | null };
  update_whitelist: { args: OfWispSigned & { whitelist: string[] }; answer: unknown };
  record_wallet_broadcast: {
    args: OfWispSigned & { txid: string; toAddress: string; amount: number; memo: string };
    answer: unknown;
  };

  // models
  save_api_key: { args: Credentials & { provider: string; apiKey: string }; answer: { success?: unknown; error?: unknown } | null };
  validate_api_key: {
    args: { userId: string; provider: string; apiKey: string; password?: string };
    answer: { valid?: unknown; message?: unknown } | null;
  };
  delete_api_key: { args: Credentials & { provider: string }; answer: { success?: unknown; error?: unknown } | null };
  get_configured_api_keys: { args: Credentials; answer: { providers?: unknown } | null };
  get_available_models: { args: NoArgs; answer: AvailableModels };
  get_model_preferences: { args: OfWispSigned; answer: ModelPreferences | null };
  set_model_lock: { args: OfWispSigned & { locked: boolean; modelName: string | null }; answer: PolicyAnswer | null };
  set_revolver_mode: { args: OfWispSigned & { enabled: boolean }; answer: PolicyAnswer | null };
  set_autonomous_mode: { args: OfWispSigned & { enabled: boolean }; answer: PolicyAnswer | null };
  set_revolver_mode_pool: { args: OfWispSigned & { pool: string[] }; answer: PolicyAnswer | null };
  set_autonomous_mode_pool: { args: OfWispSigned & { pool: string[] }; answer: PolicyAnswer | null };
  get_memory_config: { args: { userId: string }; answer: unknown };
  update_memory_config: { args: { userId: string; configJson: string }; answer: unknown };
  get_decision_config: { args: { userId: string }; answer: unknown };
  update_decision_config: { args: { userId: string; configJson: string }; answer: unknown };
  check_local_tts_models: { args: { userId: string }; answer: unknown };
  update_local_tts_models: { args: { userId: string }; answer: unknown };
  check_ollama_status: { args: NoArgs; answer: { running: boolean; models: string[] } };
  pull_ollama_model: { args: { modelName: string }; answer: boolean };
  start_ollama: { args: NoArgs; answer: boolean };
  get_block_preferences: { args: { userId: string }; answer: BlockPreferences };
  update_block_preferences: { args: { userId: string } & Partial<BlockPreferenceArgs>; answer: BlockPreferences };
  get_google_tts_path: { args: { userId: string }; answer: { path?: unknown } | null };
  set_google_tts_path: { args: { userId: string; path: string }; answer: { success?: unknown; error?: unknown } | null };
  check_gpu_acceleration: { args: { userId: string }; answer: unknown };
  install_gpu_acceleration: { args: { userId: string }; answer: unknown };
  get_gpu_install_progress: { args: { userId: string; installId: string }; answer: unknown };
  uninstall_gpu_acceleration: { args: { userId: string }; answer: unknown };
  change_master_password: {
    args: { userId: string; oldPassword: string; newPassword: string };
    answer: { success?: unknown; re_encrypted_count?: unknown; error?: unknown } | null;
  };

  // relationships
  get_wisp_relationships: { args: OfWisp & { password?: string }; answer: RelationshipResponse | null };
  get_relationship_timeline: { args: OfWisp & { entityId: string; password?: string }; answer: TimelineResponse | null };
  get_available_tags: { args: OfWisp; answer: unknown };
  add_relationship_tag: { args: OfWispSigned & { entityId: string; tag: string }; answer: unknown };
  remove_relationship_tag: { args: OfWispSigned & { entityId: string; tag: string }; answer: unknown };
  get_trait_definitions: { args: OfWisp; answer: TraitsResponse | null };
  set_trait_override: { args: OfWispSigned & { entityId: string; trait: string; visible: boolean }; answer: SuccessAnswer | null };
  get_difficulty_presets: { args: NoArgs; answer: Record<string, DifficultyPreset> };
  get_relationship_difficulty: { args: { userId: string }; answer: RelationshipSettings };
  set_relationship_difficulty: { args: { userId: string; difficulty: string }; answer: RelationshipSettings };
  get_trust_personality: { args: OfWispSigned; answer: { trust_profile?: string | null } | null };
  update_trust_personality: { args: OfWisp & { trustProfile: string }; answer: SuccessAnswer | null };
  get_clearance_profiles: { args: OfWisp; answer: ClearanceProfilesResponse | null };
  set_relationship_clearance: {
    args: OfWispSigned & { entityId: string; profile: string; fieldGrants?: string[] | null; fieldDenials?: string[] | null; expiresInDays?: number | null };
    answer: SuccessAnswer | null;
  };
  suggest_clearance: { args: OfWisp & { entityId: string }; answer: unknown };
  get_pending_clearance_requests: { args: OfWisp & { password?: string }; answer: unknown };
  approve_clearance_request: { args: OfWisp & { requestId: string; password?: string; expiresInDays?: number }; answer: unknown };
  deny_clearance_request: { args: OfWisp & { requestId: string; password?: string; reason?: string }; answer: unknown };
  get_clearance_audit_log: { args: OfWispSigned & { limit?: number; entityFilter?: string }; answer: unknown };
  get_owner_info: { args: OfWispSigned; answer: unknown };
  set_owner_info_field: {
    args: OfWispSigned & { category: string; key: string; value: string; sensitivity?: string; source?: string; confidence?: number; blockId?: string };
    answer: SuccessAnswer | null;
  };
  delete_owner_info_field: { args: OfWispSigned & { category: string; key: string }; answer: SuccessAnswer | null };
  update_owner_info_sensitivity: { args: OfWispSigned & { category: string; key: string; sensitivity: string }; answer: SuccessAnswer | null };
  // wisps: creating and minting, the wisp card
  prepare_wisp_mint: {
    args: CreateWispArgs & { userAddress: string };
    answer: { pending_id?: string; wisp_id?: string; wc_transaction?: unknown } | null;
  };
  finalize_wisp_mint: { args: Credentials & { pendingId: string; mintTxid: string }; answer: Wisp | null };
  save_cropped_avatar: { args: { base64Data: string }; answer: string };
  update_wisp_avatar: { args: OfWisp & { avatarPath: string }; answer: { success?: unknown; error?: unknown } | null };
  // dashboard, backups and the dashboard's wallet actions
  reset_wisp: { args: OfWispSigned; answer: { success?: unknown; error?: unknown } | null };
  cleanup_incomplete_wisps: { args: { userId: string; masterPassword: string }; answer: { deleted_count?: unknown } | null };
  export_wisp: {
    args: { wispId: string; exportPath: string; exportPassword: string; masterPassword: string };
    answer: { success?: unknown; file_path?: unknown; block_count?: unknown; error?: unknown } | null;
  };
  import_wisp: {
    args: { importPath: string; importPassword: string; masterPassword: string };
    answer: { success?: unknown; wisp_id?: unknown; wisp_name?: unknown; error?: unknown } | null;
  };
  export_account_backup: {
    args: { userId: string; exportPath: string; exportPassword: string; masterPassword: string; walletSig: string | null };
    answer: { success?: unknown; file_path?: unknown; wisp_count?: unknown; error?: unknown } | null;
  };
  import_account_backup: {
    args: BackupRestoreArgs & { importPath: string };
    answer: ImportAccountBackupAnswer | null;
  };
  export_account_backup_ipfs: {
    args: { userId: string; exportPassword: string; masterPassword: string; walletSig: string | null };
    answer: { success?: unknown; wisp_count?: unknown; ipfs_cid?: unknown; error?: unknown } | null;
  };
  import_account_backup_ipfs: {
    args: BackupRestoreArgs & { ipfsCid: string };
    answer: ImportAccountBackupAnswer | null;
  };
  sync_wisp_to_ipfs_backup: {
    args: OfWisp & { exportPassword: string; masterPassword: string; walletSig: string | null };
    answer: { success?: unknown; ipfs_cid?: unknown; error?: unknown } | null;
  };
  list_account_backups_pinata: {
    args: { userId: string; pinataJwt: string };
    answer: { success?: unknown; backups?: unknown; error?: unknown } | null;
  };
  sweep_wisp_wallet: {
    args: OfWispSigned & { sweepAddress: string };
    answer: { success?: unknown; swept_sats?: unknown; error?: unknown } | null;
  };
  // updates
  check_heavy_update: { args: NoArgs; answer: HeavyUpdateInfo };
  get_backend_version: { args: NoArgs; answer: string };
  is_heavy_bundle: { args: NoArgs; answer: boolean };
  download_heavy_update: { args: { url: string }; answer: string };
  verify_heavy_update: { args: { path: string; expectedSha256: string }; answer: boolean };
  install_heavy_update: { args: { archivePath: string }; answer: boolean };
  cleanup_old_backend: { args: NoArgs; answer: boolean };
  // blocks and group conversations
  delete_session_block: { args: OfWispSigned & { blockNumber: number; timestamp?: number }; answer: unknown };
  start_multi_wisp_conversation: {
    args: Credentials & { wispIdsStr: string; initialPrompt: string; conversationMode: string };
    answer: { conversation_id?: unknown; first_response?: unknown } | null;
  };
  continue_multi_wisp_conversation: { args: Credentials & { conversationId: string; skipTools?: boolean; participantIds?: string }; answer: unknown };
  inject_multi_wisp_user_message: { args: Credentials & { conversationId: string; message: string }; answer: unknown };
  run_background_turns: { args: Credentials & { conversationId: string; excludeWispIds: string }; answer: unknown };
  lock_in_multi_wisp_response: { args: Credentials & { conversationId: string; timestamp: number; participantIds?: string }; answer: unknown };
  end_multi_wisp_conversation: { args: Credentials & { conversationId: string; anchor: boolean }; answer: unknown };
  get_next_speaker: { args: Credentials & { conversationId: string }; answer: unknown };
  // skills and chess
  get_wisp_skills: { args: OfWisp; answer: SkillsResponse };
  save_wisp_skills: { args: OfWisp & { skillsJson: string }; answer: SkillsResponse };
  add_skill_xp: { args: OfWisp & { skillId: string; xpAmount: number; evidenceBlockId?: string | null }; answer: unknown };
  unlock_skill: { args: OfWisp & { skillId: string }; answer: unknown };
  start_game: {
    args: OfWispSigned & { gameType: string; opponentType: string; opponentId: string | null; wispColor: string };
    answer: unknown;
  };
  get_game_state: { args: OfWispSigned; answer: unknown };
  get_game_stats: { args: OfWispSigned & { gameType?: string | null }; answer: unknown };
  make_move: { args: OfWispSigned & { chessMove: string; playerType: string }; answer: unknown };
  request_wisp_move: { args: OfWispSigned; answer: unknown };
  add_game_chat: { args: OfWispSigned & { message: string; senderType: string }; answer: unknown };
  end_game: { args: OfWispSigned & { result: string; termination: string }; answer: unknown };
  abandon_game: { args: OfWispSigned; answer: unknown };
  resign_game: { args: OfWispSigned & { resigningPlayer: string }; answer: unknown };
  offer_draw: { args: OfWispSigned & { offeringPlayer: string }; answer: unknown };
  respond_to_draw: { args: OfWispSigned & { accepting: boolean; respondingPlayer: string }; answer: unknown };
  // voice: library, samples, engines, WSL2 server, visualizer
  preview_voice: {
    args: { userId: string; text: string; voiceType: string; language?: string; designPrompt?: string; cloneAudioPath?: string; cloneAudioText?: string; presetVoice?: string };
    answer: VoiceOutcome | null;
  };
  get_voice_settings: { args: OfWispSigned; answer: VoiceOutcome | null };
  get_voice_library: { args: { userId: string }; answer: VoiceOutcome | null };
  add_voice_to_library: {
    args: { userId: string; name: string; voiceType: string; language?: string; designPrompt?: string; cloneAudioPath?: string; cloneAudioText?: string };
    answer: VoiceOutcome | null;
  };
  delete_voice_from_library: { args: { userId: string; voiceId: string }; answer: VoiceOutcome | null };
  save_recorded_audio: { args: { userId: string; audioData: number[] }; answer: VoiceOutcome | null };
  transcribe_audio: { args: { userId: string; audioPath: string }; answer: VoiceOutcome | null };
  record_voice_clone_audio: { args: { userId: string; durationSeconds?: number }; answer: unknown };
  check_kokoro_status: { args: { userId: string }; answer: unknown };
  check_qwen3_status: { args: { userId: string }; answer: VoiceOutcome | null };
  get_tts_progress: { args: { userId: string }; answer: unknown };
  download_qwen3_model: { args: { userId: string; modelName: string }; answer: VoiceOutcome | null };
  get_qwen3_download_progress: { args: { userId: string; downloadId: string }; answer: VoiceOutcome | null };
  cancel_qwen3_download: { args: { userId: string; downloadId: string }; answer: unknown };
  delete_qwen3_model: { args: { userId: string; modelName: string }; answer: VoiceOutcome | null };
  update_qwen3_preferences: { args: { userId: string; modelVariant?: string; useFlashAttention?: boolean }; answer: VoiceOutcome | null };
  check_wsl2_tts_status: { args: { userId: string }; answer: Record<string, unknown> | null };
  setup_wsl2_tts: { args: { userId: string }; answer: VoiceOutcome | null };
  get_wsl2_tts_setup_progress: { args: { userId: string }; answer: Record<string, unknown> | null };
  stop_wsl2_tts_server: { args: { userId: string }; answer: VoiceOutcome | null };
  uninstall_wsl2_tts: { args: { userId: string }; answer: VoiceOutcome | null };
  install_wsl2: { args: NoArgs; answer: VoiceOutcome | null };
  get_available_monitors: { args: NoArgs; answer: { monitors: MonitorInfo[] } };
  create_visualizer_window: { args: { monitorIndex: number }; answer: GenericSuccess };
  close_visualizer_window: { args: NoArgs; answer: GenericSuccess };
  get_visualizer_settings: { args: { userId: string; wispId: string; password?: string }; answer: VisualizerSettings };
  save_visualizer_settings: { args: { userId: string; wispId: string; settings: string; password?: string }; answer: GenericSuccess };
  resolve_public_key: { args: { userId: string; address: string }; answer: { found?: unknown; public_key?: unknown } | null };
  prepare_transfer_wc: {
    args: OfWisp & { recipientAddress: string; recipientPublicKey: string; senderAddress: string; masterPassword: string };
    answer: { success?: unknown; wc_transaction?: unknown; pending_transfer_id?: unknown; error?: unknown } | null;
  };
  finalize_transfer_wc: {
    args: { userId: string; pendingTransferId: string; transferTxid: string; masterPassword: string };
    answer: { success?: unknown; recipient_address?: unknown; error?: unknown } | null;
  };
  scan_wallet: { args: { userId: string; walletAddress: string }; answer: { success?: unknown; wisps?: unknown; error?: unknown } | null };
  import_from_wallet: {
    args: Credentials & { walletWif: string; categoryId: string };
    answer: { success?: unknown; error?: unknown } | null;
  };
}

/** The manifest's heavy update compared with the installed bundle (`check_heavy_update`). */
export interface HeavyUpdateInfo {
  available: boolean;
  current_version: string;
  new_version: string | null;
  url: string | null;
  sha256: string | null;
  size: number | null;
  notes: string | null;
}

/** A wisp's stored skills document as the backend answers it (every field written, absent as null). */
export interface SkillsResponse {
  success: boolean;
  wisp_id: string | null;
  skills: unknown[] | null;
  last_updated: string | null;
  summary: unknown;
  error: string | null;
}

/** What the account restores send besides the source: the backup's password and the wallet's proof. */
type BackupRestoreArgs = {
  userId: string;
  importPassword: string;
  masterPassword: string;
  walletSig: string | null;
  walletAddress: string | null;
};
type ImportAccountBackupAnswer = {
  success?: unknown;
  imported_count?: unknown;
  skipped_count?: unknown;
  user_id?: unknown;
  error?: unknown;
  /** The skipped wisps another account on this computer holds: `wisp_name`, `user_id`. */
  held_elsewhere?: unknown;
};

export type CommandName = keyof Commands;
export type ArgsOf<C extends CommandName> = Commands[C]["args"];
export type AnswerOf<C extends CommandName> = Commands[C]["answer"];

/** The arguments as `invoke` takes them: optional for a command that takes none. */
export type ArgsParam<C extends CommandName> = NoArgs extends ArgsOf<C> ? [args?: ArgsOf<C>] : [args: ArgsOf<C>];
