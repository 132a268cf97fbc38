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
void auto_start_ollama(StartedProcesses& started);
bool development_mode();                   // no packaged backend beside the executable
void start_dev_tts_server(StartedProcesses& started);  // development mode only; the app stops it
// Development mode only: the local chain peers on the app's own loopback ports, and the page script that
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

// Where one app's development stand-ins listen and what they serve: loopback ports that were
// free when chosen, and the folders of this app's home. A second app started with another home
// folder gets stand-ins of its own rather than finding the first one's (its chain, its IPFS
// store, its releases). The hub is the exception: owners share it on purpose, on fixed ports.
struct DevStandIns {
  std::string chain_folder;   // ledger, published wisps, IPFS store, test wallet key
  std::string update_folder;  // releases/ and the development signing key
  int electrum_port = 0, explorer_port = 0, ipfs_port = 0, update_port = 0;

  // For the data folder `data_dir` (the user's, in the app), with ports free now.
  static DevStandIns choose(const std::string& data_dir);
  std::string update_endpoint() const;  // its latest.json
};
// The app's own: chosen at first use, for the user's data folder.
const DevStandIns& dev_stand_ins();
// Development mode only: the local update server on the app's own loopback port, publishing what lies
// in the user's wisps-dev-updates/releases folder, signed with a development key that the app
// trusts in this mode. Naming it sets the update settings in the environment (before any thread
// reads them) and says whether to start it: not when the caller named other endpoints.
bool name_dev_update_server();
void start_dev_update_server(StartedProcesses& started, const DevStandIns& at = dev_stand_ins());
// Development mode only: the local network hub (and its registry) on fixed loopback ports, so two
// copies of the app with two data folders can meet; the backend and the page are pointed at it.
void start_dev_hub(StartedProcesses& started);
void name_dev_hub_for_backend();
std::string dev_network_settings_script();

}  // namespace wisps::shell
