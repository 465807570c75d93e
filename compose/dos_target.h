// The DOS target as the prompt composition names it: the batch layer's.
#pragma once

#include "batch/dos_target.h"

namespace vorlindex::compose {

using batch::DosRules;
using batch::DosTarget;
using batch::DosTargetFromOption;
using batch::DosTargetHeading;
using batch::DosTargetOptions;
using batch::kDefaultDosTarget;
using batch::kDosTargets;
using batch::Rules;

}  // namespace vorlindex::compose
