#pragma once
// The set-up hook's steps and the main window's tear-down, each owned by another part of the
// app. Each is safe to call on the main thread and returns at once. The backend is not among
// them: the app owns it and starts and stops it itself.

#include <string>

#include "shell/started_processes.hpp"

namespace wisps::shell {

void cleanup_update_leftovers();           // removes leftovers of an earlier update install
// On a thread of its own, probes the model server's address for up to 2 s and, when nothing
// answers there and the address is on this machine, starts one (ended with the app). Outcomes
// are only logged.
void auto_start_model_server(StartedProcesses& started);
bool development_mode();                   // no packaged backend beside the executable
void start_dev_tts_server(StartedProcesses& started);  // development mode only; the app stops it
// Development mode only: the local chain peers on fixed loopback ports, and the page script that
// points the page's chain settings at them (a self-test prelude, run after it, may change them).
void start_dev_chain_peers(StartedProcesses& started);
// Points the backend (started after this) at the development Electrum server and the store of
// published wisps that goes with it.
void name_dev_chain_peers_for_backend();

// Development mode: the loopback IPFS and pinning stand-in, named to the backend (WISPS_PINATA_API,
// WISPS_IPFS_GATEWAY) unless the caller named a service already, and then started with the app.
void name_dev_ipfs_for_backend();
void start_dev_ipfs(StartedProcesses& started);
std::string dev_chain_settings_script();
// Development mode only: hands the page the local test wallet's key (window.__WISPS_TEST_WALLET__,
// in memory, never in the page's storage). The key lives in the development chain's folder
// (test-wallet.key, made on first use), so wisps owned by it stay spendable across starts. A
// bundle never runs this, so it has no test wallet.
std::string dev_test_wallet_script();
// The same for a key file of the caller's choice; a file without a well-formed key gets a new one.
std::string test_wallet_script(const std::string& key_file);
void stop_dev_tts_servers();               // development mode only
// Development mode only: the local update server on a fixed loopback port, publishing what lies
// in the user's wisps-dev-updates/releases folder, signed with a development key that the app
// trusts in this mode. Naming it sets the update settings in the environment (before any thread
// reads them) and says whether to start it: not when the caller named other endpoints.
bool name_dev_update_server();
void start_dev_update_server(StartedProcesses& started);
// Development mode only: the local network hub (and its registry) on fixed loopback ports, so two
// copies of the app with two data folders can meet; the backend and the page are pointed at it.
void start_dev_hub(StartedProcesses& started);
void name_dev_hub_for_backend();
std::string dev_network_settings_script();

}  // namespace wisps::shell
