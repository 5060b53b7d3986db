// Compiles every per-pixel kernel header with the host interface forbidden.
// A kernel that includes the host header, directly or not, fails here.
#include "settings/render_settings.h"
#include "settings/edge_scale.h"
