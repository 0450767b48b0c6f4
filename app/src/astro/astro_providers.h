// Provider of the ephemeris that start-up builds; the container must be created with it.
#pragma once

#include "core/providers/service_container.h"

class TEphemeris;

inline const TProvider<TEphemeris> ephemerisProvider{"ephemerisProvider", {}};
