#pragma once

// `marquelle-cli stamp`: the batch run for scripts. Its options are in stamp_options.h, what it
// says in stamp_report.h.

#include "cli/stamp_options.h"
#include "stamp/stamp_settings.h"

namespace marquelle::cli {

// Stamps every photo the paths name; returns the exit status: 0 when every photo was stamped
// or skipped as not a JPEG, 1 when any failed or a path gave no photo, 130 when interrupted.
int RunStamp(const StampOptions& options, const StampSettings& settings);

}  // namespace marquelle::cli
