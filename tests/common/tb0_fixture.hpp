// The header fields and column tables that the level run gives every tb0 file,
// for tests that write one: UTM zone 17, the run's texts, an hourly time step
// from 2020, `n` columns named 02HB001 in cms, coefficients 0 and value 1, the
// creation date fixed. Tests change what their case is about afterwards.
#pragma once

#include "common/tb0_state.hpp"

namespace quellix::testing {

inline void set_level_header(Tb0State& st, int n) {
  st.clock = [] { return LocalTime{2021, 3, 5, 7, 8, 9, 0}; };
  st.coordsys_temp = "UTM       ";
  st.ellipsoid = "NAD83     ";
  st.zone = 17;
  st.source_file = "ON_nnAAnnn_daily_hydrometric.csv";
  st.written_by = "Quellix = Quellix.exe";
  st.data_name = "WSC provisional flows";
  st.time_step = 1;
  st.start_year = 2020;
  st.coeff_lines = true;
  st.num_columns = n;
  const auto un = static_cast<std::size_t>(n);
  st.column_units.assign(un, "cms       ");
  st.column_type.assign(un, "float     ");
  st.gname.assign(un, "02HB001     ");
  st.xsta.assign(un, 123456.78f);
  st.ysta.assign(un, 4812345.5f);
  st.value1.assign(un, 1.0f);
  for (auto* c : {&st.coeff1, &st.coeff2, &st.coeff3, &st.coeff4}) {
    c->assign(un, 0.0f);
  }
}

}  // namespace quellix::testing
