#pragma once
// Records shared by many commands.

#include "records/record.hpp"

namespace wisps::records {

// The outcome of an operation that only reports success or failure. A `success` of false is a
// normal answer that the page shows, not a failed read.
#define WISPS_FIELDS_GenericSuccessResponse(F) \
  F(success, bool,        required)            \
  F(message, std::string, optional)            \
  F(error,   std::string, optional)
WISPS_RECORD(GenericSuccessResponse);

}  // namespace wisps::records
