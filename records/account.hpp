#pragma once
// Answers of signing in, creating an account, the first-run check, and resetting or deleting
// a wisp.

#include <cstdint>
#include <string>
#include <vector>

#include "records/record.hpp"

namespace wisps::records {

// Signing in. The page signs the user in only with `success` and non-empty `user_id` and
// `data_dir`.
#define WISPS_FIELDS_AuthResponse(F) \
  F(success,  bool,        required) \
  F(user_id,  std::string, optional) \
  F(data_dir, std::string, optional) \
  F(error,    std::string, optional)
WISPS_RECORD(AuthResponse);

// Creating a user account: the same fields under its own name.
#define WISPS_FIELDS_CreateAccountResponse(F) WISPS_FIELDS_AuthResponse(F)
WISPS_RECORD(CreateAccountResponse);

// Whether this is the first run, and the accounts an older installation left behind. Also read
// from one-shot output text. The two legacy fields are left out of the answer when none.
#define WISPS_FIELDS_FirstRunResponse(F)                           \
  F(is_first_run,    bool,                     required)           \
  F(users,           std::vector<std::string>, required)           \
  F(legacy_data_dir, std::string,              omit_if_none)       \
  F(legacy_users,    std::vector<std::string>, omit_if_none)
WISPS_RECORD(FirstRunResponse);

// Resetting or deleting a wisp; `swept_sats` is what was moved out of its wallet first.
#define WISPS_FIELDS_DeleteResponse(F)     \
  F(success,    bool,         required)    \
  F(wisp_id,    std::string,  optional)    \
  F(swept_sats, std::int64_t, optional)    \
  F(error,      std::string,  optional)
WISPS_RECORD(DeleteResponse);

}  // namespace wisps::records
