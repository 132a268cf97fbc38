// Shapes of the records the shell's commands answer with. Keys are snake_case, exactly as
// they come over the bridge; optional fields may arrive as null.

/** One wisp, as `list_wisps`, `create_wisp` and `finalize_wisp_mint` answer it. */
export interface Wisp {
  wisp_id: string;
  name: string;
  ai_provider: string;
  ai_model: string;
  genesis_prompt: string;
  favorite_color: string;
  created_at: string;
  status: string;
  voice_model?: string | null;
  tts_enabled?: boolean | null;
  creator?: string | null;
  birth_timestamp?: number | null;
  home_blockchain?: string | null;
  trust_score?: number | null;
  memory_blocks_count?: number | null;
  friends_count?: number | null;
  total_relationships?: number | null;
  best_friend?: string | null;
  close_friends?: number | null;
  acquaintances?: number | null;
  strangers?: number | null;
  highest_trust?: number | null;
  lowest_trust?: number | null;
  total_messages_sent?: number | null;
  total_messages_received?: number | null;
  total_collaborations?: number | null;
  successful_joint_tasks?: number | null;
  failed_joint_tasks?: number | null;
  avg_reliability?: number | null;
  avg_honesty?: number | null;
  avg_responsiveness?: number | null;
  avg_compatibility?: number | null;
  nft_category_id?: string | null;
  mint_txid?: string | null;
  recipient_address?: string | null;
  public_key?: string | null;
  genesis_block_hash?: string | null;
  commitment?: string | null;
  bcmr_uri?: string | null;
  avatar_ipfs_cid?: string | null;
  avatar_url?: string | null;
  avatar_local_path?: string | null;
  network?: string | null;
  block_breakdown?: unknown;
  wallet_address?: string | null;
  wallet_owner_pubkey?: string | null;
  wallet_wisp_pubkey?: string | null;
  wallet_owner_q_address?: string | null;
  /** Not in the backend's record: the page sets it after a settings change names one. */
  evaluation_model?: string | null;
}

/** Answer of `authenticate`; `create_user_account` answers the same shape. */
export interface AuthResponse {
  success: boolean;
  user_id?: string | null;
  data_dir?: string | null;
  error?: string | null;
}

export type CreateAccountResponse = AuthResponse;

/** Answer of `check_first_run`; the two legacy fields are left out when there is nothing to migrate. */
export interface FirstRunResponse {
  is_first_run: boolean;
  users: string[];
  legacy_data_dir?: string | null;
  legacy_users?: string[] | null;
}

/** Answer of `get_backend_diagnostics`, as far as the account screens read it. */
export interface BackendDiagnostics {
  os?: string;
  exe_dir?: string;
  backend_found?: boolean;
  backend_path?: string | null;
  is_executable?: boolean | null;
  test_run_error?: string | null;
  paths_checked?: unknown;
}

/** One accepted network connection of a wisp, as `get_connections` lists them. */
export interface Connection {
  commitment: string;
  name: string;
  accepted_at: string;
}

/** Answer of `delete_wisp`, as far as the page reads it. */
export interface DeleteWispResponse {
  success?: unknown;
  swept_sats?: unknown;
  error?: unknown;
}

/** Answer of `recall_last_context`: the most recent message or session summary, when there is one. */
export interface RecallLastResponse {
  success?: unknown;
  content?: unknown;
  block_type?: unknown;
  timestamp?: unknown;
}

/** Answer of `send_message` and `send_message_streaming`. */
export interface ChatResponse {
  success: boolean;
  wisp_id?: string | null;
  wisp_name?: string | null;
  message?: string | null;
  response?: string | null;
  timestamp?: number | null;
  block_number?: number | null;
  current_model?: string | null;
  current_provider?: string | null;
  error?: string | null;
  streaming?: boolean | null;
  total_chunks?: number | null;
}

export interface AnalyzeImageResponse {
  success: boolean;
  wisp_id?: string | null;
  description?: string | null;
  error?: string | null;
}

export interface SpeechResponse {
  success: boolean;
  audio_path?: string | null;
  total_chunks?: number | null;
  wisp_id?: string | null;
  error?: string | null;
}

/** A memory block as the page reads it; `content` is whatever the block holds. */
export interface MemoryBlock {
  block_number: number;
  block_type: string;
  timestamp: number;
  content?: unknown;
}

/** Answer of `get_wisp_blocks`, read defensively. */
export interface WispBlocksResponse {
  success?: unknown;
  session_blocks?: MemoryBlock[] | null;
  permanent_blocks?: MemoryBlock[] | null;
  /** The whole session's length; `session_blocks` holds only its newest page. */
  total_session_blocks?: unknown;
}
