/*
 * Checks a hand-written list of command names and thread modes against what the shell registers,
 * in both directions. The first test fills a Registry, looks up each listed name and then walks
 * the registry's own names, so a command missing on either side is caught. The built-in operations
 * have no list here; their names come from the registry and are held against the permission table.
 * Each test fills its own Registry, so no state passes between them. A new app command needs its
 * registration, a row in the list and a higher count.
 */
#include <gtest/gtest.h>

#include <set>

#include "config/permissions.hpp"
#include "shell/app_commands.hpp"
#include "shell/builtin_ops.hpp"
#include "shell/dispatcher.hpp"

namespace wisps::shell {
namespace {

using commands::Mode;

// One row of the list: the name the page calls and the mode it must be registered with. Rows are
// compared with the registry and never used to fill it, so a change to the registration alone
// shows up as a failure. The names point at string literals, which live as long as the program.
struct Expected {
  const char* name;
  // Five rows say main_thread: force_exit, get_bundle_dir, cleanup_old_backend,
  // get_backend_version and is_heavy_bundle. The rest say worker, so a command that moves from one
  // mode to the other has to change here too.
  Mode mode;
};

// Every command the page may call, with the thread its body runs on.
const Expected kTable[] = {
    // shell
    {"force_exit", Mode::main_thread}, {"open_external_url", Mode::worker},
    // bridge
    {"get_backend_diagnostics", Mode::worker}, {"get_bundle_dir", Mode::main_thread},
    // accounts
    {"authenticate", Mode::worker}, {"change_master_password", Mode::worker}, {"check_first_run", Mode::worker},
    {"cleanup_incomplete_wisps", Mode::worker}, {"create_user_account", Mode::worker},
    {"create_wisp", Mode::worker}, {"delete_user_account", Mode::worker}, {"delete_wisp", Mode::worker},
    {"forget_password", Mode::worker},
    {"export_account_backup", Mode::worker}, {"export_account_backup_ipfs", Mode::worker},
    {"export_wisp", Mode::worker}, {"finalize_wisp_mint", Mode::worker}, {"import_account_backup", Mode::worker},
    {"import_account_backup_ipfs", Mode::worker}, {"import_wisp", Mode::worker},
    {"list_account_backups_pinata", Mode::worker}, {"list_pending_registrations", Mode::worker},
    {"list_wisps", Mode::worker}, {"migrate_user_data", Mode::worker}, {"prepare_wisp_mint", Mode::worker},
    {"reset_wisp", Mode::worker}, {"save_cropped_avatar", Mode::worker},
    {"sync_wisp_to_ipfs_backup", Mode::worker}, {"update_wisp_avatar", Mode::worker},
    {"update_wisp_config", Mode::worker}, {"upload_avatar_to_ipfs", Mode::worker},
    // conversations
    {"analyze_image", Mode::worker}, {"anchor_session", Mode::worker}, {"cancel_stream", Mode::worker},
    {"check_sessions", Mode::worker}, {"continue_multi_wisp_conversation", Mode::worker},
    {"delete_session_block", Mode::worker}, {"discard_last_block", Mode::worker},
    {"discard_session", Mode::worker}, {"end_multi_wisp_conversation", Mode::worker},
    {"get_block_preferences", Mode::worker}, {"get_context_preview", Mode::worker},
    {"get_debug_prompt", Mode::worker}, {"get_next_speaker", Mode::worker},
    {"get_system_prompt_preview", Mode::worker}, {"get_wisp_blocks", Mode::worker},
    {"inject_multi_wisp_user_message", Mode::worker}, {"lock_in_multi_wisp_response", Mode::worker},
    {"recall_last_context", Mode::worker}, {"run_background_turns", Mode::worker}, {"save_image", Mode::worker},
    {"send_message", Mode::worker}, {"send_message_streaming", Mode::worker},
    {"start_event_watcher_cmd", Mode::worker}, {"start_multi_wisp_conversation", Mode::worker},
    {"stop_event_watcher_cmd", Mode::worker}, {"update_block_preferences", Mode::worker},
    // relationships
    {"add_relationship_tag", Mode::worker}, {"approve_clearance_request", Mode::worker},
    {"delete_owner_info_field", Mode::worker}, {"deny_clearance_request", Mode::worker},
    {"get_available_tags", Mode::worker}, {"get_clearance_audit_log", Mode::worker},
    {"get_clearance_profiles", Mode::worker}, {"get_difficulty_presets", Mode::worker},
    {"get_owner_info", Mode::worker}, {"get_pending_clearance_requests", Mode::worker},
    {"get_relationship_difficulty", Mode::worker}, {"get_relationship_timeline", Mode::worker},
    {"get_trait_definitions", Mode::worker}, {"get_trust_personality", Mode::worker},
    {"get_wisp_relationships", Mode::worker}, {"remove_relationship_tag", Mode::worker},
    {"set_owner_info_field", Mode::worker}, {"set_relationship_clearance", Mode::worker},
    {"set_relationship_difficulty", Mode::worker}, {"suggest_clearance", Mode::worker},
    {"update_owner_info_sensitivity", Mode::worker}, {"update_trust_personality", Mode::worker},
    // relationships: hiding a detected trait, which the relationship cards offer
    {"set_trait_override", Mode::worker},
    // social
    {"accept_introduction", Mode::worker}, {"authenticate_nft", Mode::worker},
    {"continue_p2p_conversation", Mode::worker}, {"create_p2p_session", Mode::worker},
    {"evaluate_introduction", Mode::worker}, {"generate_introduction", Mode::worker},
    {"get_connections", Mode::worker}, {"get_nft_auth_status", Mode::worker}, {"get_online_wisps", Mode::worker},
    {"get_p2p_sessions", Mode::worker}, {"get_pending_introductions", Mode::worker},
    {"inject_p2p_block", Mode::worker}, {"process_p2p_message", Mode::worker},
    {"refresh_auth_token", Mode::worker}, {"reject_introduction", Mode::worker},
    {"send_introduction", Mode::worker}, {"send_p2p_user_message", Mode::worker},
    {"start_p2p_conversation", Mode::worker},
    {"sign_hub_message", Mode::worker},
    // wallet
    {"approve_wallet_transaction", Mode::worker}, {"approve_wallet_tx_stored_key", Mode::worker},
    {"delete_owner_key", Mode::worker}, {"finalize_transfer_wc", Mode::worker},
    {"get_wallet_balances", Mode::worker}, {"get_wallet_info", Mode::worker}, {"get_wallet_security", Mode::worker},
    {"get_wallet_transactions", Mode::worker}, {"import_from_wallet", Mode::worker},
    {"import_seed_phrase", Mode::worker}, {"owner_withdraw_from_wallet", Mode::worker},
    {"prepare_approve_tx_wc", Mode::worker}, {"prepare_owner_withdraw_wc", Mode::worker},
    {"prepare_transfer_wc", Mode::worker}, {"propose_wallet_transaction", Mode::worker},
    {"record_wallet_broadcast", Mode::worker}, {"reject_wallet_transaction", Mode::worker},
    {"resolve_public_key", Mode::worker}, {"save_owner_key", Mode::worker}, {"scan_wallet", Mode::worker},
    {"sweep_wisp_wallet", Mode::worker}, {"sync_to_chain", Mode::worker}, {"transfer_wisp", Mode::worker},
    {"update_whitelist", Mode::worker},
    // voice
    {"add_voice_to_library", Mode::worker}, {"cancel_qwen3_download", Mode::worker},
    {"check_gpu_acceleration", Mode::worker}, {"check_kokoro_status", Mode::worker},
    {"check_qwen3_status", Mode::worker}, {"check_wsl2_tts_status", Mode::worker},
    {"close_visualizer_window", Mode::worker}, {"create_visualizer_window", Mode::worker},
    {"delete_qwen3_model", Mode::worker}, {"delete_voice_from_library", Mode::worker},
    {"download_qwen3_model", Mode::worker}, {"generate_speech", Mode::worker},
    {"get_audio_base64", Mode::worker}, {"get_available_monitors", Mode::worker},
    {"get_google_tts_path", Mode::worker}, {"get_gpu_install_progress", Mode::worker},
    {"get_qwen3_download_progress", Mode::worker}, {"get_tts_progress", Mode::worker},
    {"get_visualizer_settings", Mode::worker}, {"get_voice_library", Mode::worker},
    {"get_voice_settings", Mode::worker}, {"get_wsl2_tts_setup_progress", Mode::worker},
    {"install_gpu_acceleration", Mode::worker}, {"install_wsl2", Mode::worker},
    {"play_audio_native", Mode::worker}, {"preview_voice", Mode::worker},
    {"record_voice_clone_audio", Mode::worker}, {"save_recorded_audio", Mode::worker},
    {"save_visualizer_settings", Mode::worker}, {"set_google_tts_path", Mode::worker},
    {"setup_wsl2_tts", Mode::worker}, {"start_wsl2_tts_server", Mode::worker},
    {"stop_audio_native", Mode::worker}, {"stop_wsl2_tts_server", Mode::worker},
    {"transcribe_audio", Mode::worker}, {"uninstall_gpu_acceleration", Mode::worker},
    {"uninstall_wsl2_tts", Mode::worker}, {"update_qwen3_preferences", Mode::worker},
    {"update_voice_settings", Mode::worker},
    // models
    {"check_local_tts_models", Mode::worker}, {"check_ollama_status", Mode::worker},
    {"clear_model_preferences", Mode::worker}, {"delete_api_key", Mode::worker},
    {"get_autonomous_mode_pool", Mode::worker}, {"get_available_models", Mode::worker},
    {"get_configured_api_keys", Mode::worker}, {"get_decision_config", Mode::worker},
    {"get_memory_config", Mode::worker}, {"get_model_preferences", Mode::worker},
    {"get_onboarding_preferences", Mode::worker}, {"get_revolver_mode_pool", Mode::worker},
    {"mark_tutorial_seen", Mode::worker}, {"pull_ollama_model", Mode::worker},
    {"reset_all_tutorials", Mode::worker}, {"reset_model_to_genesis", Mode::worker},
    {"reset_tutorial", Mode::worker}, {"save_api_key", Mode::worker}, {"set_autonomous_mode", Mode::worker},
    {"set_autonomous_mode_pool", Mode::worker}, {"set_model_lock", Mode::worker},
    {"set_revolver_mode", Mode::worker}, {"set_revolver_mode_pool", Mode::worker},
    {"start_ollama", Mode::worker}, {"update_decision_config", Mode::worker},
    {"update_local_tts_models", Mode::worker}, {"update_memory_config", Mode::worker},
    {"update_show_tutorials", Mode::worker}, {"validate_api_key", Mode::worker},
    // games
    {"abandon_game", Mode::worker}, {"add_game_chat", Mode::worker}, {"add_skill_xp", Mode::worker},
    {"end_game", Mode::worker}, {"get_game_state", Mode::worker}, {"get_game_stats", Mode::worker},
    {"get_wisp_skills", Mode::worker}, {"make_move", Mode::worker}, {"offer_draw", Mode::worker},
    {"request_wisp_move", Mode::worker}, {"resign_game", Mode::worker}, {"respond_to_draw", Mode::worker},
    {"save_wisp_skills", Mode::worker}, {"start_game", Mode::worker}, {"unlock_skill", Mode::worker},
    // updates
    {"check_heavy_update", Mode::worker}, {"cleanup_old_backend", Mode::main_thread},
    {"download_heavy_update", Mode::worker}, {"get_backend_version", Mode::main_thread},
    {"install_heavy_update", Mode::worker}, {"is_heavy_bundle", Mode::main_thread},
    {"verify_heavy_update", Mode::worker},
};


// Works in three steps: each row against the registry, the number of distinct names, then each
// registered name against the rows. A row without a registration fails at its lookup. A command
// registered without a row passes the first two steps and fails only in the last. A row removed
// together with its registration is noticed by the count alone, which would be 212.
TEST(CommandTable, HoldsEveryCommandWithItsModeAndNothingElse) {
  commands::Registry registry;
  register_app_commands(registry);
  // A set, so a name listed twice counts once. If a new row took the place of another but repeated
  // an existing name, the size would drop to 212 and the count below would fail.
  std::set<std::string> expected;
  for (const auto& row : kTable) {
    expected.insert(row.name);
    const commands::Command* command = registry.find(row.name);
    // ASSERT rather than EXPECT, because the next lines go through the pointer. It leaves the test
    // at the first missing name, so the later rows, the count and the reverse check are not
    // reached, and one run names one missing command at most.
    ASSERT_NE(command, nullptr) << row.name << " is not registered";
    EXPECT_EQ(command->mode, row.mode) << row.name;
    // The body is tested as a condition: an entry with the right name and mode but nothing to run
    // would otherwise pass.
    EXPECT_TRUE(command->body) << row.name;
  }
  // the 209 named commands, set_trait_override, sign_hub_message, forget_password and get_wallet_balances
  EXPECT_EQ(expected.size(), 213u);
  // On a set, count gives 1 or 0, which EXPECT_TRUE reads as known or not. EXPECT lets the loop go
  // on, so one run lists all the unknown names.
  for (const auto& name : registry.names()) EXPECT_TRUE(expected.count(name)) << name << " is not a known command";
}

// These names have no row in the list either, so registering one would fail the test above as
// well; here the failure tells that the name was meant to stay out. The check rests on find giving
// a null pointer for a name the registry does not hold, as the lookup above does.
TEST(CommandTable, NamesThePageCallsButNoBodyHasStayUnknown) {
  commands::Registry registry;
  register_app_commands(registry);
  for (const char* name : {"select_file", "read_file_content"})
    EXPECT_EQ(registry.find(name), nullptr) << name;
}

// A built-in operation that no window is granted could never be called: its key is misspelt.
TEST(CommandTable, EveryBuiltinOperationIsGrantedToTheMainWindow) {
  commands::Registry registry;
  add_builtin_ops(registry);
  // Built from the application's own permission table, not from one made up for the test, so a
  // changed grant can fail this test without a change to an operation.
  const config::PermissionChecker permissions(config::build_permission_table());
  // With an empty registry the loop below would run zero times and pass without checking a single
  // key.
  EXPECT_GT(registry.size(), 0u);
  for (const auto& name : registry.names()) {
    // A key has the form plugin:fs|read_file, with the plugin before the bar and the operation
    // after it.
    EXPECT_TRUE(is_builtin_key(name)) << name;
    // An empty result means that no grant covers the operation. The origin is part of the
    // question: the local page is passed here, and the answer for a remote address can differ
    // under the same label.
    EXPECT_FALSE(permissions.check_operation_access(name, "main", "main", config::CallOrigin::local_page()).empty())
        << name;
  }
  // The app's own commands join them in the one registry without a clash.
  const std::size_t builtins = registry.size();
  // The size was read before this call. Read afterwards, it would equal the final size and the
  // comparison below could never hold.
  register_app_commands(registry);
  EXPECT_GT(registry.size(), builtins);
}

}  // namespace
}  // namespace wisps::shell
