// The year file reader: one year of hourly rain cut into storms, the storms below the surface
// store's capacity dropped, the storm model run on the others, and each kept storm's rain and runoff
// appended to the month in which it began.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "records/text.h"
#include "rnftest/model/storm.h"
#include "run.h"

namespace rnf {

// Reads the year file of yy on the year files' unit and appends its kept storms, run at Ks = ks, to
// the tables. Closes the control and soil units, as the run asks; the year files' unit stays
// connected to the year file.
void readhill(float sat, float ia, const rec::Text<2>& yy, StormTables& tables, const rec::Text<24>& hill,
              std::int32_t ks, float dul, float avail);

// Tells the warning met when the year file of yy was read, if any, as a fresh reading of it would.
void tell_kept_warning(const rec::Text<24>& hill, const rec::Text<2>& yy, float ia);

// The passes at each Ks of `ks` over the years whose year files this run has read already, as the
// readhill calls of each pass would make them: the storms kept from the files run through the model,
// each pass into its tables (tables[i] for ks[i], appended to), side by side on a few threads.
// Nothing is read or told; the model record is left as the last pass leaves it. False, with nothing
// done, when a year's file was not read yet.
bool replay_passes(float sat, float ia, std::span<const rec::Text<2>> years, const rec::Text<24>& hill,
                   std::span<const std::int32_t> ks, float dul, float avail, std::span<StormTables> tables);

// The model record as the last storm left it.
const model::Profile& readhill_profile();

// Forgets the storms kept from the year files read so far (they are read again on the next call).
void forget_year_files();

}  // namespace rnf
