#include "dispatch/registration.h"

namespace tarnwick {

// Nothing of this area is built yet: its names answer "Command {} not found".
void register_skills_commands(CommandTable& /*table*/) {}

}  // namespace tarnwick
