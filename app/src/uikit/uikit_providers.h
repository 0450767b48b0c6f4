// Providers of the design and the symbol images that start-up builds; the container must be created with them.
#pragma once

#include "core/providers/service_container.h"

class TDesign;
class TImageRepository;

inline const TProvider<TDesign> designProvider{"designProvider", {}};
inline const TProvider<TImageRepository> imageRepositoryProvider{"imageRepositoryProvider", {}};
