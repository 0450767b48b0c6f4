// The HTTP data source: a placeholder that start-up builds and the container serves; it has no operations yet.
#pragma once

class THttpDataSource {};
