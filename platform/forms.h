// The forms-and-controls model: include this to declare a window.
// forms_core.h tells how windows are declared and how a view attaches.
#pragma once

#include "platform/forms_controls.h"  // IWYU pragma: export
#include "platform/forms_core.h"      // IWYU pragma: export
#include "platform/forms_files.h"     // IWYU pragma: export
#include "platform/forms_tree.h"      // IWYU pragma: export
