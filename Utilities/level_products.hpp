// The level products: the dated level file and the two placeholders.
#pragma once

#include <ostream>

#include "Utilities/run_state.hpp"

namespace quellix {

// Writes the dated level file when the output name's type is tb0 (none for
// nc), then level\regl_lvl.tb0 (48 rows) and level\glb_lvl.tb0 (192 rows) of
// the no-data value, and prints the note on the shift. Stops the run on an
// unknown type or a product that cannot be written.
void write_level_products(RunState& state, RunConsole& console);

}  // namespace quellix
