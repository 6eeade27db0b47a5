#include "Utilities/run_state.hpp"

namespace quellix {
RunState::RunState() = default;
void DebugFile::write_line(std::string_view) {}
}  // namespace quellix
