#include "platform/console.h"

namespace platform {

// A Linux program started from a terminal, a desktop or a service manager already has its
// streams connected to where its user looks for them.
void ensure_console() {}

}  // namespace platform
