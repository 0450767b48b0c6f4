// What other features may use of this one: the place field of the horoscope form.
#pragma once

#include "features/google_places/ui/location_textfield.widget.h"
