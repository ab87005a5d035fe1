// One run of the dialogue, from the banner to the end of the chosen branch.
// The pause and the exit are left to the caller.
#pragma once

namespace quorvane {

class Console;

void run_dialogue(Console& console);

}  // namespace quorvane
