/*
 * Builds and destroys the state where `Tb0Output` is complete, as its unique_ptr members need.
 */
#include "common/tb0_state.hpp"

#include "common/tb0_output.hpp"

namespace quellix {

Tb0State::Tb0State() = default;
Tb0State::~Tb0State() = default;

}  // namespace quellix
