#include "commands/register_all.hpp"

namespace wisps::commands {

void register_all(Registry& /*registry*/) {
  // Areas add their registration calls here as they are built.
}

}  // namespace wisps::commands
