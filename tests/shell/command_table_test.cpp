#include <gtest/gtest.h>

#include <set>

#include "shell/app_commands.hpp"

namespace wisps::shell {
namespace {

using commands::Mode;

struct Expected {
  const char* name;
  Mode mode;
};

// Every command the page may call, with the thread its body runs on.
const Expected kTable[] = {
    // shell
    {"force_exit", Mode::sync}, {"open_external_url", Mode::async},
    // bridge
    {"get_backend_diagnostics", Mode::async}, {"get_bundle_dir", Mode::sync},
    // accounts
    {"authenticate", Mode::async}, {"change_master_password", Mode::async}, {"check_first_run", Mode::async},
    {"cleanup_incomplete_wisps", Mode::async}, {"create_user_account", Mode::async},
    {"create_wisp", Mode::async}, {"delete_user_account", Mode::async}, {"delete_wisp", Mode::async},
    {"export_account_backup", Mode::async}, {"export_account_backup_ipfs", Mode::async},
    {"export_wisp", Mode::async}, {"finalize_wisp_mint", Mode::async}, {"import_account_backup", Mode::async},
    {"import_account_backup_ipfs", Mode::async}, {"import_wisp", Mode::async},
    {"list_account_backups_pinata", Mode::async}, {"list_pending_registrations", Mode::async},
    {"list_wisps", Mode::async}, {"migrate_user_data", Mode::async}, {"prepare_wisp_mint", Mode::async},
    {"reset_wisp", Mode::async}, {"save_cropped_avatar", Mode::async},
    {"sync_wisp_to_ipfs_backup", Mode::async}, {"update_wisp_avatar", Mode::async},
    {"update_wisp_config", Mode::async}, {"upload_avatar_to_ipfs", Mode::async},
    // conversations
    {"analyze_image", Mode::async}, {"anchor_session", Mode::async}, {"cancel_stream", Mode::async},
    {"check_sessions", Mode::async}, {"continue_multi_wisp_conversation", Mode::async},
    {"delete_session_block", Mode::async}, {"discard_last_block", Mode::async},
    {"discard_session", Mode::async}, {"end_multi_wisp_conversation", Mode::async},
    {"get_block_preferences", Mode::async}, {"get_context_preview", Mode::async},
    {"get_debug_prompt", Mode::async}, {"get_next_speaker", Mode::async},
    {"get_system_prompt_preview", Mode::async}, {"get_wisp_blocks", Mode::async},
    {"inject_multi_wisp_user_message", Mode::async}, {"lock_in_multi_wisp_response", Mode::async},
    {"recall_last_context", Mode::async}, {"run_background_turns", Mode::async}, {"save_image", Mode::async},
    {"send_message", Mode::async}, {"send_message_streaming", Mode::async},
    {"start_event_watcher_cmd", Mode::async}, {"start_multi_wisp_conversation", Mode::async},
    {"stop_event_watcher_cmd", Mode::async}, {"update_block_preferences", Mode::async},
    // relationships
    {"add_relationship_tag", Mode::async}, {"approve_clearance_request", Mode::async},
    {"delete_owner_info_field", Mode::async}, {"deny_clearance_request", Mode::async},
    {"get_available_tags", Mode::async}, {"get_clearance_audit_log", Mode::async},
    {"get_clearance_profiles", Mode::async}, {"get_difficulty_presets", Mode::async},
    {"get_owner_info", Mode::async}, {"get_pending_clearance_requests", Mode::async},
    {"get_relationship_difficulty", Mode::async}, {"get_relationship_timeline", Mode::async},
    {"get_trait_definitions", Mode::async}, {"get_trust_personality", Mode::async},
    {"get_wisp_relationships", Mode::async}, {"remove_relationship_tag", Mode::async},
    {"set_owner_info_field", Mode::async}, {"set_relationship_clearance", Mode::async},
    {"set_relationship_difficulty", Mode::async}, {"suggest_clearance", Mode::async},
    {"update_owner_info_sensitivity", Mode::async}, {"update_trust_personality", Mode::async},
    // social
    {"accept_introduction", Mode::async}, {"authenticate_nft", Mode::async},
    {"continue_p2p_conversation", Mode::async}, {"create_p2p_session", Mode::async},
    {"evaluate_introduction", Mode::async}, {"generate_introduction", Mode::async},
    {"get_connections", Mode::async}, {"get_nft_auth_status", Mode::async}, {"get_online_wisps", Mode::async},
    {"get_p2p_sessions", Mode::async}, {"get_pending_introductions", Mode::async},
    {"inject_p2p_block", Mode::async}, {"process_p2p_message", Mode::async},
    {"refresh_auth_token", Mode::async}, {"reject_introduction", Mode::async},
    {"send_introduction", Mode::async}, {"send_p2p_user_message", Mode::async},
    {"start_p2p_conversation", Mode::async},
    // wallet
    {"approve_wallet_transaction", Mode::async}, {"approve_wallet_tx_stored_key", Mode::async},
    {"delete_owner_key", Mode::async}, {"finalize_transfer_wc", Mode::async},
    {"get_wallet_info", Mode::async}, {"get_wallet_security", Mode::async},
    {"get_wallet_transactions", Mode::async}, {"import_from_wallet", Mode::async},
    {"import_seed_phrase", Mode::async}, {"owner_withdraw_from_wallet", Mode::async},
    {"prepare_approve_tx_wc", Mode::async}, {"prepare_owner_withdraw_wc", Mode::async},
    {"prepare_transfer_wc", Mode::async}, {"propose_wallet_transaction", Mode::async},
    {"record_wallet_broadcast", Mode::async}, {"reject_wallet_transaction", Mode::async},
    {"resolve_public_key", Mode::async}, {"save_owner_key", Mode::async}, {"scan_wallet", Mode::async},
    {"sweep_wisp_wallet", Mode::async}, {"sync_to_chain", Mode::async}, {"transfer_wisp", Mode::async},
    {"update_whitelist", Mode::async},
    // voice
    {"add_voice_to_library", Mode::async}, {"cancel_qwen3_download", Mode::async},
    {"check_gpu_acceleration", Mode::async}, {"check_kokoro_status", Mode::async},
    {"check_qwen3_status", Mode::async}, {"check_wsl2_tts_status", Mode::async},
    {"close_visualizer_window", Mode::async}, {"create_visualizer_window", Mode::async},
    {"delete_qwen3_model", Mode::async}, {"delete_voice_from_library", Mode::async},
    {"download_qwen3_model", Mode::async}, {"generate_speech", Mode::async},
    {"get_audio_base64", Mode::async}, {"get_available_monitors", Mode::async},
    {"get_google_tts_path", Mode::async}, {"get_gpu_install_progress", Mode::async},
    {"get_qwen3_download_progress", Mode::async}, {"get_tts_progress", Mode::async},
    {"get_visualizer_settings", Mode::async}, {"get_voice_library", Mode::async},
    {"get_voice_settings", Mode::async}, {"get_wsl2_tts_setup_progress", Mode::async},
    {"install_gpu_acceleration", Mode::async}, {"install_wsl2", Mode::async},
    {"play_audio_native", Mode::async}, {"preview_voice", Mode::async},
    {"record_voice_clone_audio", Mode::async}, {"save_recorded_audio", Mode::async},
    {"save_visualizer_settings", Mode::async}, {"set_google_tts_path", Mode::async},
    {"setup_wsl2_tts", Mode::async}, {"start_wsl2_tts_server", Mode::async},
    {"stop_audio_native", Mode::async}, {"stop_wsl2_tts_server", Mode::async},
    {"transcribe_audio", Mode::async}, {"uninstall_gpu_acceleration", Mode::async},
    {"uninstall_wsl2_tts", Mode::async}, {"update_qwen3_preferences", Mode::async},
    {"update_voice_settings", Mode::async},
    // models
    {"check_local_tts_models", Mode::async}, {"check_ollama_status", Mode::async},
    {"clear_model_preferences", Mode::async}, {"delete_api_key", Mode::async},
    {"get_autonomous_mode_pool", Mode::async}, {"get_available_models", Mode::async},
    {"get_configured_api_keys", Mode::async}, {"get_decision_config", Mode::async},
    {"get_memory_config", Mode::async}, {"get_model_preferences", Mode::async},
    {"get_onboarding_preferences", Mode::async}, {"get_revolver_mode_pool", Mode::async},
    {"mark_tutorial_seen", Mode::async}, {"pull_ollama_model", Mode::async},
    {"reset_all_tutorials", Mode::async}, {"reset_model_to_genesis", Mode::async},
    {"reset_tutorial", Mode::async}, {"save_api_key", Mode::async}, {"set_autonomous_mode", Mode::async},
    {"set_autonomous_mode_pool", Mode::async}, {"set_model_lock", Mode::async},
    {"set_revolver_mode", Mode::async}, {"set_revolver_mode_pool", Mode::async},
    {"start_ollama", Mode::async}, {"update_decision_config", Mode::async},
    {"update_local_tts_models", Mode::async}, {"update_memory_config", Mode::async},
    {"update_show_tutorials", Mode::async}, {"validate_api_key", Mode::async},
    // games
    {"abandon_game", Mode::async}, {"add_game_chat", Mode::async}, {"add_skill_xp", Mode::async},
    {"end_game", Mode::async}, {"get_game_state", Mode::async}, {"get_game_stats", Mode::async},
    {"get_wisp_skills", Mode::async}, {"make_move", Mode::async}, {"offer_draw", Mode::async},
    {"request_wisp_move", Mode::async}, {"resign_game", Mode::async}, {"respond_to_draw", Mode::async},
    {"save_wisp_skills", Mode::async}, {"start_game", Mode::async}, {"unlock_skill", Mode::async},
    // updates
    {"check_heavy_update", Mode::async}, {"cleanup_old_backend", Mode::sync},
    {"download_heavy_update", Mode::async}, {"get_backend_version", Mode::sync},
    {"install_heavy_update", Mode::async}, {"is_heavy_bundle", Mode::sync},
    {"verify_heavy_update", Mode::async},
};

// Commands whose area is not built yet. Each area removes its names here as it registers them.
const std::set<std::string> kPending = {
   
   
    "export_account_backup", "export_account_backup_ipfs", "export_wisp",
    "import_account_backup", "import_account_backup_ipfs", "import_wisp", "list_account_backups_pinata",
   
    "sync_wisp_to_ipfs_backup",
    "analyze_image", "cancel_stream",
    "continue_multi_wisp_conversation",
    "end_multi_wisp_conversation", "get_context_preview", "get_debug_prompt",
    "get_next_speaker", "get_system_prompt_preview", "inject_multi_wisp_user_message",
    "lock_in_multi_wisp_response", "run_background_turns", "save_image",
    "send_message_streaming", "start_event_watcher_cmd", "start_multi_wisp_conversation",
    "stop_event_watcher_cmd", "add_relationship_tag", "approve_clearance_request",
    "delete_owner_info_field", "deny_clearance_request", "get_available_tags", "get_clearance_audit_log",
    "get_clearance_profiles", "get_difficulty_presets", "get_owner_info", "get_pending_clearance_requests",
    "get_relationship_difficulty", "get_relationship_timeline", "get_trait_definitions",
    "get_trust_personality", "get_wisp_relationships", "remove_relationship_tag", "set_owner_info_field",
    "set_relationship_clearance", "set_relationship_difficulty", "suggest_clearance",
    "update_owner_info_sensitivity", "update_trust_personality", "accept_introduction", "authenticate_nft",
    "continue_p2p_conversation", "create_p2p_session", "evaluate_introduction", "generate_introduction",
    "get_connections", "get_nft_auth_status", "get_online_wisps", "get_p2p_sessions",
    "get_pending_introductions", "inject_p2p_block", "process_p2p_message", "refresh_auth_token",
    "reject_introduction", "send_introduction", "send_p2p_user_message", "start_p2p_conversation",
    "approve_wallet_transaction", "approve_wallet_tx_stored_key", "delete_owner_key", "finalize_transfer_wc",
    "get_wallet_info", "get_wallet_security", "get_wallet_transactions", "import_from_wallet",
    "import_seed_phrase", "owner_withdraw_from_wallet", "prepare_approve_tx_wc", "prepare_owner_withdraw_wc",
    "prepare_transfer_wc", "propose_wallet_transaction", "record_wallet_broadcast",
    "reject_wallet_transaction", "resolve_public_key", "save_owner_key", "scan_wallet", "sweep_wisp_wallet",
    "sync_to_chain", "transfer_wisp", "update_whitelist", "add_voice_to_library", "cancel_qwen3_download",
    "check_gpu_acceleration", "check_kokoro_status", "check_qwen3_status", "check_wsl2_tts_status",
    "close_visualizer_window", "create_visualizer_window", "delete_qwen3_model", "delete_voice_from_library",
    "download_qwen3_model", "generate_speech", "get_audio_base64", "get_available_monitors",
    "get_google_tts_path", "get_gpu_install_progress", "get_qwen3_download_progress", "get_tts_progress",
    "get_visualizer_settings", "get_voice_library", "get_voice_settings", "get_wsl2_tts_setup_progress",
    "install_gpu_acceleration", "install_wsl2", "play_audio_native", "preview_voice",
    "record_voice_clone_audio", "save_recorded_audio", "save_visualizer_settings", "set_google_tts_path",
    "setup_wsl2_tts", "start_wsl2_tts_server", "stop_audio_native", "stop_wsl2_tts_server",
    "transcribe_audio", "uninstall_gpu_acceleration", "uninstall_wsl2_tts", "update_qwen3_preferences",
    "update_voice_settings", "check_local_tts_models", "check_ollama_status", "clear_model_preferences",
    "get_autonomous_mode_pool", "get_available_models",
    "get_decision_config", "get_memory_config", "get_model_preferences", "get_onboarding_preferences",
    "get_revolver_mode_pool", "mark_tutorial_seen", "pull_ollama_model", "reset_all_tutorials",
    "reset_model_to_genesis", "reset_tutorial", "set_autonomous_mode",
    "set_autonomous_mode_pool", "set_model_lock", "set_revolver_mode", "set_revolver_mode_pool",
    "start_ollama", "update_decision_config", "update_local_tts_models", "update_memory_config",
    "update_show_tutorials", "abandon_game", "add_game_chat", "add_skill_xp", "end_game",
    "get_game_state", "get_game_stats", "get_wisp_skills", "make_move", "offer_draw", "request_wisp_move",
    "resign_game", "respond_to_draw", "save_wisp_skills", "start_game", "unlock_skill", "check_heavy_update",
    "cleanup_old_backend", "download_heavy_update", "get_backend_version", "install_heavy_update",
    "is_heavy_bundle", "verify_heavy_update",
};

TEST(CommandTable, HoldsEveryCommandWithItsModeAndNothingElse) {
  commands::Registry registry;
  register_app_commands(registry);
  std::set<std::string> expected;
  for (const auto& row : kTable) {
    expected.insert(row.name);
    const commands::Command* command = registry.find(row.name);
    if (kPending.count(row.name)) {
      EXPECT_EQ(command, nullptr) << row.name << " is registered; take it off the pending list";
      continue;
    }
    ASSERT_NE(command, nullptr) << row.name << " is not registered";
    EXPECT_EQ(command->mode, row.mode) << row.name;
    EXPECT_TRUE(command->body) << row.name;
  }
  EXPECT_EQ(expected.size(), 209u);
  for (const auto& name : registry.names()) EXPECT_TRUE(expected.count(name)) << name << " is not a known command";
  for (const auto& name : kPending) EXPECT_TRUE(expected.count(name)) << name;
}

TEST(CommandTable, NamesThePageCallsButNoBodyHasStayUnknown) {
  commands::Registry registry;
  register_app_commands(registry);
  for (const char* name : {"select_file", "read_file_content", "set_trait_override"})
    EXPECT_EQ(registry.find(name), nullptr) << name;
}

}  // namespace
}  // namespace wisps::shell
