// The classes wfsecure.dll serves: the add-on object.
#pragma once

#include "com/class_registration.h"

namespace wfsecure {

wfcom::ClassList Classes();

}  // namespace wfsecure
